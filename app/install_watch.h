// Watches the installation that the wizard runs from its Next button, for a
// run with switches: what became of it (the exit code follows from that) and,
// in the diagnostic log, the target, the directory, every change the run made,
// every step of a rollback and the cause of a failure, which the user-facing
// message leaves out. It reads what the engine leaves behind (the install log,
// the installation error with its listing line); the engine itself is not touched.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/InstWizardForm.h"
#include "app/diagnostic_log.h"
#include "archive/checksums.h"
#include "archive/comp_archive_unit.h"
#include "archive/install_log.h"
#include "archive/rollback.h"
#include "platform/file_system.h"

namespace app {

struct InstallOutcome {
  bool ran = false;        // the wizard left the product page and called the engine
  bool failed = false;     // the engine raised the installation error, after its rollback
  bool cancelled = false;  // cancelled during the run (rolled back)
  std::string cause;       // failed: the underlying failure
  std::optional<archive::ChecksumMismatch> checksum;  // failed on a damaged entry or listing
  std::optional<archive::FailedLine> failed_line;     // failed: the listing line it happened at
  archive::UndoReport rollback;  // failed or cancelled: what the rollback did not undo
};

class InstallWatch {
 public:
  // Wraps the wizard's Next handler; the watch must outlive the wizard's use.
  InstallWatch(Tfrm_wizard& wizard, platform::FileSystem& files, DiagnosticLog& log);
  InstallWatch(const InstallWatch&) = delete;
  InstallWatch& operator=(const InstallWatch&) = delete;

  const InstallOutcome& Outcome() const { return outcome_; }

 private:
  void Next(const std::function<void()>& next);
  void NextOnDirectoryPage(const std::function<void()>& next);
  void BeforeRun();
  void AfterRun();
  bool OnLastPage() const;

  Tfrm_wizard& wizard_;
  platform::FileSystem& files_;
  DiagnosticLog& log_;
  InstallOutcome outcome_;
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
