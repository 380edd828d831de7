/*
 * Translates an installation into lines of the diagnostic log. The watch registers itself as the
 * installation's listener; Starting records the target and the directory, and Ended reads the
 * install log and the outcome. Changes are listed in the order they were made, a rollback in the
 * reverse order, and the cause of a failure comes last. The describing functions only build text,
 * and the methods of the watch hand it to the log.
 */
#include "app/install_watch.h"

#include <cstdint>
#include <string>

#include "archive/comp_archive_unit.h"
#include "archive/message_text.h"
#include "archive/overloaded.h"
#include "platform/registry.h"

namespace app {
namespace {

// Keys are appended to this directly, so the result reads as a registry path only when the key
// begins with a backslash.
const std::string kCurrentUser = "HKEY_CURRENT_USER";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A type without a name here is given by its number, so type 11 becomes "type 11".
std::string TypeName(std::uint32_t type) {
  if (type == platform::reg_type::kBinary) return "REG_BINARY";
  if (type == platform::reg_type::kDword) return "REG_DWORD";
  if (type == platform::reg_type::kMultiString) return "REG_MULTI_SZ";
  return "type " + std::to_string(type);
}

// What a value that gave way held, for the log: its text, or for a value
// that holds no text (a number, binary data) its type and size, which an
// empty text would hide.
std::string FormerValue(const ide::PackageChange::Replaced& replaced) {
  // Without raw data the text in `data` is all there is to show, so it is quoted as it stands. A
  // number gives, for example, "a REG_DWORD value of 4 bytes".
  if (!replaced.raw || platform::ValueOf(replaced.raw).IsText()) return Quoted(replaced.data);
  return "a " + TypeName(replaced.raw->type) + " value of " +
         std::to_string(replaced.raw->bytes.size()) + " bytes";
}

// Returns a list because a package change can take several lines; the other kinds of entry give
// one each. The visitor needs a branch for each kind the entry can hold, all with the same return
// type, or the code does not compile.
std::vector<std::string> DescribeEntry(const archive::LogEntry& entry,
                                       const std::string& description) {
  return std::visit(
      archive::Overloaded{
          [](const archive::DirectoryCreated& dir) {
            return std::vector<std::string>{"Directory made: " + dir.path};
          },
          [](const archive::FileWritten& file) {
            // Tested before the kept original, so a failed write is never reported as a
            // replacement.
            if (!file.Written()) {
              return std::vector<std::string>{"File not written (the write failed): " + file.path};
            }
            if (file.KeptAnOriginal()) {
              return std::vector<std::string>{"File replaced: " + file.path +
                                              " (the former file kept as " + file.kept_original +
                                              ")"};
            }
            return std::vector<std::string>{"File written: " + file.path};
          },
          [](const ide::SearchPathChange& change) {
            const std::string where = kCurrentUser + change.key + ": " + Quoted(change.value_name);
            // A change that was not stored ends here, without the new path, so that the log does
            // not suggest the value now holds it.
            if (!change.stored) {
              return std::vector<std::string>{
                  "Registry value not changed (the key does not open "
                  "for writing): " +
                  where};
            }
            // With a former value "a" and a new one "a;b" the line ends in = "a;b" (was "a").
            // Without a former value it begins with "set" and has no "was" part, which keeps a
            // missing value apart from an empty one.
            return std::vector<std::string>{
                "Registry value " + std::string(change.had_value ? "changed: " : "set: ") + where +
                " = " + Quoted(change.new_path) +
                (change.had_value ? " (was " + Quoted(change.old_path) + ")" : "")};
          },
          [&description](const ide::PackageChange& change) {
            // The lines follow a fixed order: keys made, the value replaced, the disabling values
            // deleted, then the package's own value. Two new keys, one replaced value and nothing
            // disabled give 2 + 1 + 0 + 1 = 4 lines.
            std::vector<std::string> lines;
            for (const std::string& key : change.created_keys) {
              lines.push_back("Registry key made: " + kCurrentUser + key);
            }
            if (change.replaced) {
              lines.push_back("Registry value deleted: " + kCurrentUser + change.key + ": " +
                              Quoted(change.replaced->name) + " (was " +
                              FormerValue(*change.replaced) + ")");
            }
            for (const ide::PackageChange::Replaced& disabled : change.disabled) {
              lines.push_back("Registry value deleted: " + kCurrentUser + change.disabled_key +
                              ": " + Quoted(disabled.name) + " (was " + FormerValue(disabled) +
                              "; the package is enabled again)");
            }
            // Added in every case, so the list is never empty. The data shown is the description
            // passed in by the caller, not a field of the change.
            lines.push_back((change.stored ? "Registry value set: " : "Registry value not set: ") +
                            kCurrentUser + change.key + ": " + Quoted(change.value_name) + " = " +
                            Quoted(description));
            return lines;
          },
      },
      entry);
}

// What the rollback did with the log's entry `index`, and what it could not
// undo of it.
std::string DescribeUndo(const archive::LogEntry& entry, std::size_t index,
                         const archive::UndoReport& report) {
  using Result = archive::EntryUndo::Result;
  // The report is looked up by position, so `index` must be the entry's place in the same install
  // log that the report was made for.
  const archive::EntryUndo undo = report.ResultOf(index);
  const archive::StayedItem* stayed = report.StayedOf(index);
  // The detail is optional: without a stayed item the text is just ": stayed", and the null
  // pointer is not read.
  const std::string why = stayed ? ": stayed (" + stayed->detail + ")" : std::string(": stayed");
  return std::visit(
      archive::Overloaded{
          [&](const archive::DirectoryCreated& dir) {
            const std::string where = "  directory " + dir.path;
            if (undo.result == Result::Stayed) return where + why;
            return where + (undo.result == Result::Undone ? ": removed" : ": kept (not empty)");
          },
          [&](const archive::FileWritten& file) {
            const std::string where = "  file " + file.path;
            // Both results mean that the file is still there, so they share the wording and the
            // reason, if one was recorded.
            if (undo.result == Result::Stayed || undo.result == Result::Kept) return where + why;
            if (undo.result != Result::Undone) return where + ": not there";
            // Whether the original was put back matters only once the undo has succeeded, which
            // the two tests above have settled.
            return where +
                   (undo.original_put_back ? ": deleted, the former file put back" : ": deleted");
          },
          [&](const ide::SearchPathChange& change) {
            const std::string where =
                "  registry " + kCurrentUser + change.key + " " + Quoted(change.value_name);
            if (undo.result == Result::Stayed) return where + why;
            return where + (undo.result == Result::Undone
                                ? ": put back to " + Quoted(change.old_path)
                                : ": unchanged");
          },
          [&](const ide::PackageChange& change) {
            const std::string where =
                "  registry " + kCurrentUser + change.key + " " + Quoted(change.value_name);
            if (undo.result == Result::Stayed) return where + why;
            return where + ": removed" +
                   (change.replaced ? ", " + Quoted(change.replaced->name) + " put back" : "");
          },
      },
      entry);
}

// The damaged entry (or listing) and both checksums, from the typed mismatch.
std::string DescribeDamage(const archive::ChecksumMismatch& damage) {
  // Line number 0 marks damage to the listing as a whole, where there is no single line to quote.
  const std::string where = damage.line_number == 0
                                ? std::string("the listing block")
                                : "listing line " + std::to_string(damage.line_number) + " " +
                                      archive::QuoteForMessage(damage.line);
  return "Damaged data: " + where + ": checksum expected " +
         archive::ChecksumText(damage.expected) + ", found " + archive::ChecksumText(damage.found);
}

}  // namespace

InstallWatch::InstallWatch(Installation& installation, DiagnosticLog& log)
    : installation_(installation), log_(log) {
  // The installation now holds a pointer to this object, so the watch must not move while it is
  // registered.
  installation_.SetListener(this);
}

// Takes the pointer back before the watch is gone. The installation is held by reference and must
// therefore still exist here.
InstallWatch::~InstallWatch() { installation_.SetListener(nullptr); }

// The wizard makes the install directory itself once the user agrees to it:
// a change of the machine that the install log does not hold.
void InstallWatch::DirectoryMade(const std::string& directory) {
  log_.Write("Directory made: " + directory + " (the install directory)");
}

void InstallWatch::Starting(const InstallationChoice& choice) {
  const ide::TargetIde& target = choice.target;
  log_.Write({"Target IDE: product \"" + target.product_key + "\", version \"" +
                  target.version_key + "\", root directory \"" + target.ide_root_dir + "\"",
              "Install directory: " + choice.directory});
}

// Gathers everything first and writes once, because each Write rewrites the whole file. The
// install log and the outcome are read from the installation passed in, so both must be final by
// now.
void InstallWatch::Ended(const Installation& installation) {
  const archive::InstallLog& install_log = installation.Log();
  std::vector<std::string> lines;
  lines.push_back(std::string("Packages entered into the IDE: ") +
                  (installation.RegisterPackages() ? "yes" : "no"));
  for (std::string& line :
       DescribeChanges(install_log, installation.Settings().package_description)) {
    lines.push_back(std::move(line));
  }
  const InstallationOutcome& outcome = installation.Outcome();
  // At most one of the two pointers is set. When both are null, the log gets the changes alone,
  // with no rollback section.
  const auto* failed = std::get_if<outcome::Failed>(&outcome);
  const auto* cancelled = std::get_if<outcome::Cancelled>(&outcome);
  if (failed != nullptr || cancelled != nullptr) {
    lines.push_back(failed != nullptr ? "The installation failed; rollback:"
                                      : "The installation was cancelled; rollback:");
    // When `failed` is null, the condition around this guarantees that `cancelled` is not.
    const archive::UndoReport& rollback =
        failed != nullptr ? failed->error.rollback() : cancelled->rollback;
    for (std::string& line : DescribeRollback(install_log, rollback)) {
      lines.push_back(std::move(line));
    }
  }
  if (failed != nullptr) {
    const archive::InstallationError& error = failed->error;
    // A failure need not belong to a listing line or a checksum, so each is reported only if
    // present, while the cause is always given.
    if (const auto& line = error.line()) {
      lines.push_back("Failed entry: listing line " + std::to_string(line->number) + ": " +
                      line->text);
    }
    if (error.checksum()) lines.push_back(DescribeDamage(*error.checksum()));
    lines.push_back("Cause: " + error.cause());
  }
  log_.Write(lines);
}

std::vector<std::string> DescribeChanges(const archive::InstallLog& install_log,
                                         const std::string& package_description) {
  std::vector<std::string> lines;
  for (const archive::LogEntry& entry : install_log.Entries()) {
    for (std::string& line : DescribeEntry(entry, package_description)) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::vector<std::string> DescribeRollback(const archive::InstallLog& install_log,
                                          const archive::UndoReport& report) {
  std::vector<std::string> lines;
  const auto& entries = install_log.Entries();
  // The index is unsigned, so it is tested before it is lowered: three entries give 2, 1, 0, and
  // an empty log skips the body. A condition such as i >= 0 would never end the loop.
  for (std::size_t i = entries.size(); i-- > 0;) {
    lines.push_back(DescribeUndo(entries[i], i, report));
  }
  // An empty install log still gets a line, so the rollback heading written by Ended is never left
  // with nothing under it.
  if (lines.empty()) lines.push_back("  nothing to undo");
  return lines;
}

}  // namespace app
