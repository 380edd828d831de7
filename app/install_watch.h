// Watches the installation that the wizard runs, for a run with switches: in
// the diagnostic log, the install directory the wizard made, the target, the
// directory, every change the run made, every step of a rollback and the
// cause of a failure, which the user-facing message leaves out. It reads the
// installation's typed outcome and the install log the engine leaves behind.
#pragma once

#include <string>
#include <vector>

#include "app/diagnostic_log.h"
#include "app/installation.h"
#include "archive/install_log.h"
#include "archive/rollback.h"

namespace app {

class InstallWatch : public InstallationListener {
 public:
  // Listens to `installation` until the watch goes.
  InstallWatch(Installation& installation, DiagnosticLog& log);
  ~InstallWatch() override;
  InstallWatch(const InstallWatch&) = delete;
  InstallWatch& operator=(const InstallWatch&) = delete;

  void DirectoryMade(const std::string& directory) override;
  void Starting(const InstallationChoice& choice) override;
  void Ended(const Installation& installation) override;

 private:
  Installation& installation_;
  DiagnosticLog& log_;
};

// The log's lines for the changes of an install log, in their order: each
// directory made, file written or replaced, registry value set, changed or
// replaced. `package_description` is the text packages are entered under.
std::vector<std::string> DescribeChanges(const archive::InstallLog& install_log,
                                         const std::string& package_description);

// The log's lines for the rollback's walk over an install log, newest change
// first, with what the rollback's report says of each.
std::vector<std::string> DescribeRollback(const archive::InstallLog& install_log,
                                          const archive::UndoReport& report);

}  // namespace app
