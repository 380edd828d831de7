#include "app/install_watch.h"

#include <exception>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "ide/registry_updates.h"

namespace app {
namespace {

const char* const kCurrentUser = "HKEY_CURRENT_USER";

}  // namespace

InstallWatch::InstallWatch(Tfrm_wizard& wizard, platform::FileSystem& files,
                           platform::Registry& registry, DiagnosticLog& log)
    : wizard_(wizard), files_(files), registry_(registry), log_(log) {
  std::function<void()> next = wizard_.btn_next.on_click;
  wizard_.btn_next.on_click = [this, next] { Next(next); };
}

bool InstallWatch::OnProductPage() const {
  const auto& pages = wizard_.Pages();
  const int index = wizard_.PageIndex();
  return index >= 0 && index < static_cast<int>(pages.size()) &&
         pages[index] == &wizard_.pnl_product;
}

bool InstallWatch::OnDirectoryPage() const {
  const auto& pages = wizard_.Pages();
  const int index = wizard_.PageIndex();
  return index >= 0 && index < static_cast<int>(pages.size()) &&
         pages[index] == &wizard_.pnl_install_dir;
}

// The wizard makes the install directory itself once the user agrees to it:
// a change of the machine that the install log does not hold.
void InstallWatch::NextOnDirectoryPage(const std::function<void()>& next) {
  const std::string typed = wizard_.de_install_dir.Text();
  const bool existed = files_.DirectoryExists(typed);
  next();
  const std::string directory = wizard_.de_install_dir.Text();
  if (!existed && !OnDirectoryPage() && files_.DirectoryExists(directory)) {
    log_.Write("Directory made: " + directory + " (the install directory)");
  }
}

bool InstallWatch::OnLastPage() const {
  return wizard_.PageIndex() == static_cast<int>(wizard_.Pages().size()) - 1;
}

void InstallWatch::Next(const std::function<void()>& next) {
  if (OnDirectoryPage()) {
    NextOnDirectoryPage(next);
    return;
  }
  const bool may_install = OnProductPage();
  if (may_install) BeforeRun();
  try {
    next();
  } catch (const archive::InstallationError& error) {
    outcome_.ran = true;
    outcome_.failed = true;
    outcome_.cause = error.cause();
    AfterRun();
    throw;  // the toolkit shows it, as without the watch
  }
  if (may_install && OnLastPage()) {
    outcome_.ran = true;
    outcome_.cancelled = wizard_.CancelFlag().set;
    AfterRun();
  }
}

void InstallWatch::BeforeRun() {
  const ide::TargetIde target = wizard_.TargetIde();
  log_.Write({"Target IDE: product \"" + target.product_key + "\", version \"" +
                  target.version_key + "\", root directory \"" + target.ide_root_dir + "\"",
              "Install directory: " + wizard_.de_install_dir.Text()});
  packages_key_ = ide::KnownPackagesKey(target.product_key, target.version_key);
  packages_before_ = KeyValues(registry_, platform::RootKey::CurrentUser, packages_key_);
}

void InstallWatch::AfterRun() {
  std::vector<std::string> lines;
  lines.push_back(std::string("Packages entered into the IDE: ") +
                  (wizard_.RegisterPackages() ? "yes" : "no"));
  for (std::string& line : DescribeChanges(wizard_.InstallLog())) lines.push_back(std::move(line));
  for (std::string& line :
       DescribeValueChanges(std::string(kCurrentUser) + packages_key_, packages_before_,
                            KeyValues(registry_, platform::RootKey::CurrentUser, packages_key_))) {
    lines.push_back(std::move(line));
  }
  if (outcome_.failed || outcome_.cancelled) {
    lines.push_back(outcome_.failed ? "The installation failed; rollback:"
                                    : "The installation was cancelled; rollback:");
    for (std::string& line : DescribeRollback(wizard_.InstallLog(), files_)) {
      lines.push_back(std::move(line));
    }
  }
  if (outcome_.failed) {
    const std::string entry = ListingLineOfCause(outcome_.cause, files_, wizard_.DataFilePath());
    if (!entry.empty()) lines.push_back("Failed entry: " + entry);
    lines.push_back("Cause: " + outcome_.cause);
  }
  log_.Write(lines);
}

std::vector<std::string> DescribeChanges(const archive::InstallLog& install_log) {
  std::vector<std::string> lines;
  for (const std::string& entry : install_log.Lines()) {
    const std::string kind = archive::LogLineKind(entry);
    const std::string path = archive::LogLinePath(entry);
    if (kind == "dir") {
      lines.push_back("Directory made: " + path);
    } else if (kind == "file") {
      lines.push_back("File written: " + path);
    } else if (kind == "registry") {
      lines.push_back("Registry changed (search path): " + path);
    } else {
      lines.push_back("Install log: " + entry);
    }
  }
  return lines;
}

std::vector<std::string> DescribeRollback(const archive::InstallLog& install_log,
                                          platform::FileSystem& files) {
  std::vector<std::string> lines;
  const std::vector<std::string> logged = install_log.Lines();
  for (auto entry = logged.rbegin(); entry != logged.rend(); ++entry) {
    const std::string kind = archive::LogLineKind(*entry);
    const std::string path = archive::LogLinePath(*entry);
    if (kind == "file") {
      lines.push_back(files.FileExists(path)
                          ? "  file " + path + ": its former contents put back, or not deletable"
                          : "  file " + path + ": deleted");
    } else if (kind == "dir") {
      lines.push_back(files.DirectoryExists(path)
                          ? "  directory " + path + ": kept (not empty, or not removable)"
                          : "  directory " + path + ": removed");
    } else {
      lines.push_back("  " + *entry + ": its entry taken out of the search path again");
    }
  }
  if (lines.empty()) lines.push_back("  nothing to undo");
  return lines;
}

std::map<std::string, std::string> KeyValues(platform::Registry& registry, platform::RootKey root,
                                             const std::string& key) {
  std::map<std::string, std::string> values;
  try {
    for (const std::string& name : registry.ValueNames(root, key)) {
      values[name] = registry.ReadValue(root, key, name).text;
    }
  } catch (const std::exception&) {
    // A key that cannot be read shows no values; the log is a diagnosis only.
  }
  return values;
}

std::vector<std::string> DescribeValueChanges(const std::string& key,
                                              const std::map<std::string, std::string>& before,
                                              const std::map<std::string, std::string>& after) {
  std::vector<std::string> lines;
  for (const auto& [name, text] : after) {
    const auto old = before.find(name);
    if (old == before.end()) {
      lines.push_back("Registry value set: " + key + ": \"" + name + "\" = \"" + text + "\"");
    } else if (old->second != text) {
      lines.push_back("Registry value changed: " + key + ": \"" + name + "\" = \"" + text +
                      "\" (was \"" + old->second + "\")");
    }
  }
  for (const auto& [name, text] : before) {
    if (after.count(name) == 0) {
      lines.push_back("Registry value deleted: " + key + ": \"" + name + "\" (was \"" + text +
                      "\")");
    }
  }
  return lines;
}

std::string ListingLineOfCause(const std::string& cause, platform::FileSystem& files,
                               const std::string& data_file_path) {
  const std::string label = "listing line ";
  if (cause.compare(0, label.size(), label) != 0) return {};
  std::size_t number = 0;
  std::size_t i = label.size();
  for (; i < cause.size() && cause[i] >= '0' && cause[i] <= '9' && number < 100000000; ++i) {
    number = number * 10 + static_cast<std::size_t>(cause[i] - '0');
  }
  if (number == 0) return {};
  try {
    const std::vector<std::uint8_t> data = files.LoadFile(data_file_path);
    archive::DataFileReader reader(data);
    const std::vector<std::string> listing = reader.ReadListing();
    if (number > listing.size()) return {};
    return "listing line " + std::to_string(number) + ": " + listing[number - 1];
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace app
