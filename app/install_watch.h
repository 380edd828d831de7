// Watches the installation that the wizard runs from its Next button, for a
// run with switches: what became of it (the exit code follows from that) and,
// in the diagnostic log, the target, the directory, every change the run made,
// every step of a rollback and the cause of a failure, which the user-facing
// message leaves out. It reads what the engine leaves behind (the install log,
// the installation error); the engine itself is not touched.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/InstWizardForm.h"
#include "app/diagnostic_log.h"
#include "archive/install_log.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace app {

struct InstallOutcome {
  bool ran = false;        // the wizard left the product page and called the engine
  bool failed = false;     // the engine raised the installation error, after its rollback
  bool cancelled = false;  // cancelled during the run (rolled back)
  std::string cause;       // failed: the underlying failure
};

class InstallWatch {
 public:
  // Wraps the wizard's Next handler; the watch must outlive the wizard's use.
  InstallWatch(Tfrm_wizard& wizard, platform::FileSystem& files, platform::Registry& registry,
               DiagnosticLog& log);
  InstallWatch(const InstallWatch&) = delete;
  InstallWatch& operator=(const InstallWatch&) = delete;

  const InstallOutcome& Outcome() const { return outcome_; }

 private:
  void Next(const std::function<void()>& next);
  void BeforeRun();
  void AfterRun();
  void NextOnDirectoryPage(const std::function<void()>& next);
  bool OnDirectoryPage() const;
  bool OnProductPage() const;
  bool OnLastPage() const;

  Tfrm_wizard& wizard_;
  platform::FileSystem& files_;
  platform::Registry& registry_;
  DiagnosticLog& log_;
  InstallOutcome outcome_;
  std::string packages_key_;
  std::map<std::string, std::string> packages_before_;
};

// The log's lines for the changes an install log records: each directory
// made, file written and registry change.
std::vector<std::string> DescribeChanges(const archive::InstallLog& install_log);

// The log's lines for the rollback's walk over an install log, newest change
// first, with what the file system shows afterwards.
std::vector<std::string> DescribeRollback(const archive::InstallLog& install_log,
                                          platform::FileSystem& files);

// The values of a registry key, name to text.
std::map<std::string, std::string> KeyValues(platform::Registry& registry, platform::RootKey root,
                                             const std::string& key);

// The log's lines for what changed among a key's values.
std::vector<std::string> DescribeValueChanges(const std::string& key,
                                              const std::map<std::string, std::string>& before,
                                              const std::map<std::string, std::string>& after);

// The listing line a failure names ("listing line 12: ..."), read again from
// the data file, so that the log can name the entry; empty when the cause
// names no line or the listing cannot be read.
std::string ListingLineOfCause(const std::string& cause, platform::FileSystem& files,
                               const std::string& data_file_path);

}  // namespace app
