/*
 * Converts installations and their log entries to the record's text and back. Writing runs from
 * FieldsOf, which flattens an entry into strings, to AppendLine, which escapes and joins them;
 * reading runs from SplitLines through SplitFields to ParseEntry. The two directions agree only by
 * field position, so a change to one needs its match in the other. Damage found while reading is
 * thrown as RecordDamaged and becomes a status or nullopt at the public functions. Loading takes
 * the digest from the same bytes it parses.
 */
#include "archive/install_record.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <variant>

#include "archive/field_escape.h"
#include "archive/overloaded.h"
#include "archive/sha256.h"

namespace archive {
namespace {

constexpr const char* kHeader = "KVL install record";
constexpr const char* kOlderVersion = "1";  // one installation, no installation line
constexpr const char* kVersion = "2";

std::string Flag(bool set) { return set ? "1" : "0"; }

// A kept value's flag and data fields: "1" and its text, or, for a value kept
// raw, "r" with its type and its bytes as they are.
std::pair<std::string, std::string> KeptValueFields(
    const std::string& text, const std::optional<platform::RawRegistryValue>& raw) {
  if (!raw) return {"1", text};
  // Building the string from a byte range keeps zero bytes in it; the escaping in AppendLine makes
  // them fit for a line.
  return {"r" + std::to_string(raw->type), std::string(raw->bytes.begin(), raw->bytes.end())};
}

// A created key's field begins with a backslash, so this one cannot be one.
constexpr const char* kDisabledMark = "disabled";

// The entries the change took out of the IDE's disabled packages, after the
// created keys: the mark, the list's key, then each entry's flag, name, data.
void AppendDisabledFields(std::vector<std::string>& fields, const ide::PackageChange& change) {
  // With no mark written, ParseEntry's search for it runs to the end of the line and the list
  // reads back empty.
  if (change.disabled.empty()) return;
  fields.push_back(kDisabledMark);
  fields.push_back(change.disabled_key);
  for (const ide::PackageChange::Replaced& entry : change.disabled) {
    const auto [flag, data] = KeptValueFields(entry.data, entry.raw);
    fields.insert(fields.end(), {flag, entry.name, data});
  }
}

// The first field is the kind that ParseEntry chooses by. A new alternative in LogEntry does not
// compile until it has a branch here, but nothing forces the matching branch in ParseEntry.
std::vector<std::string> FieldsOf(const LogEntry& entry) {
  return std::visit(
      Overloaded{
          [](const DirectoryCreated& dir) {
            return std::vector<std::string>{"dir", dir.path};
          },
          [](const FileWritten& file) {
            // The stamp is read without a check, so the entry must carry one.
            return std::vector<std::string>{"file",
                                            file.path,
                                            std::to_string(file.stamp->size),
                                            std::to_string(file.stamp->write_time),
                                            file.kept_original,
                                            file.original_path};
          },
          [](const ide::SearchPathChange& change) {
            // The old path is written even under flag "0", and ParseKeptValue brings it back as
            // text.
            const auto [had, old] = change.had_value
                                        ? KeptValueFields(change.old_path, change.old_raw)
                                        : std::pair<std::string, std::string>{"0", change.old_path};
            return std::vector<std::string>{
                "searchpath", change.key,      change.value_name, had,
                old,          change.new_path, change.directory,  Flag(change.stored)};
          },
          [](const ide::PackageChange& change) {
            // A change that replaced nothing still writes its flag, name and data, the last two
            // empty, so that the created keys begin at index 7 in either case.
            const auto [replaced, data] =
                change.replaced ? KeptValueFields(change.replaced->data, change.replaced->raw)
                                : std::pair<std::string, std::string>{"0", ""};
            std::vector<std::string> fields{"package",
                                            change.key,
                                            change.value_name,
                                            Flag(change.stored),
                                            replaced,
                                            change.replaced ? change.replaced->name : "",
                                            data};
            fields.insert(fields.end(), change.created_keys.begin(), change.created_keys.end());
            AppendDisabledFields(fields, change);
            return fields;
          },
      },
      entry);
}

void AppendLine(std::vector<std::uint8_t>& text, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The TAB goes between fields and not after the last, where it would read back as one more,
    // empty field.
    if (i > 0) text.push_back('\t');
    const std::string escaped = EscapeField(fields[i]);
    text.insert(text.end(), escaped.begin(), escaped.end());
  }
  text.push_back('\r');
  text.push_back('\n');
}

// Carries the wording of the damage from any depth of the parse; ParseInstallRecord puts it into
// `problem`, ParseEntryLineText drops it.
class RecordDamaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole field must be the number: "12x" stops at the x and is refused, as are an empty field
// and a value too large for Number, such as "4294967296" for a 32-bit type. A minus sign passes
// for signed types only.
template <typename Number>
Number ParseNumber(const std::string& field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    throw RecordDamaged("\"" + field + "\" is no number");
  }
  return value;
}

bool ParseFlag(const std::string& field) {
  if (field == "0") return false;
  if (field == "1") return true;
  throw RecordDamaged("\"" + field + "\" is neither 0 nor 1");
}

// A kept value's flag and data fields, as KeptValueFields writes them: not
// kept ("0"), kept as text ("1"), or kept raw ("r<type>"), whose text is what
// reading it as text gives.
struct KeptValue {
  bool kept = false;
  std::string text;
  // Set for an "r" flag only; `kept` is then true as well.
  std::optional<platform::RawRegistryValue> raw;
};

KeptValue ParseKeptValue(const std::string& flag, const std::string& data) {
  // A lone "r" is too short to name a type, so it goes to ParseFlag and is refused there. "r2"
  // passes on and gives type 2.
  if (flag.size() < 2 || flag[0] != 'r') return KeptValue{ParseFlag(flag), data, std::nullopt};
  const platform::RawRegistryValue raw{ParseNumber<std::uint32_t>(flag.substr(1)),
                                       std::vector<std::uint8_t>(data.begin(), data.end())};
  return KeptValue{true, platform::ValueOf(raw).text, raw};
}

// The count includes the kind itself. ParseEntry calls this before it indexes into the fields, so
// a short line is damage and not a read past the end.
void ExpectFields(const std::vector<std::string>& fields, std::size_t count) {
  if (fields.size() != count) {
    throw RecordDamaged("a " + fields[0] + " line has " + std::to_string(fields.size()) +
                        " fields, not " + std::to_string(count));
  }
}

void ParseDisabledFields(std::vector<std::string>::const_iterator mark,
                         std::vector<std::string>::const_iterator end, ide::PackageChange& change) {
  if (mark == end) return;
  const auto count = static_cast<std::size_t>(end - mark);
  // The count takes in the mark and the list's key, then three fields an entry, so 5, 8 and 11 are
  // good and 7 is not. The loop below relies on this to land exactly on `end`.
  if (count < 5 || (count - 2) % 3 != 0) {
    throw RecordDamaged("a package line's disabled entries have " + std::to_string(count - 1) +
                        " fields");
  }
  change.disabled_key = mark[1];
  for (auto entry = mark + 2; entry != end; entry += 3) {
    const KeptValue kept = ParseKeptValue(entry[0], entry[2]);
    if (!kept.kept) throw RecordDamaged("a disabled entry that was not kept");
    change.disabled.push_back(ide::PackageChange::Replaced{entry[1], kept.text, kept.raw});
  }
}

LogEntry ParseEntry(const std::vector<std::string>& fields) {
  const std::string& kind = fields[0];
  if (kind == "dir") {
    ExpectFields(fields, 2);
    return DirectoryCreated{fields[1]};
  }
  if (kind == "file") {
    ExpectFields(fields, 6);
    // The line holds size and write time before the two kept paths, while FileWritten takes its
    // stamp last, hence the order 1, 4, 5, 2, 3.
    return FileWritten{
        fields[1], fields[4], fields[5],
        FileStamp{ParseNumber<std::uint64_t>(fields[2]), ParseNumber<std::int64_t>(fields[3])}};
  }
  if (kind == "searchpath") {
    ExpectFields(fields, 8);
    const KeptValue old = ParseKeptValue(fields[3], fields[4]);
    return ide::SearchPathChange{
        fields[1], fields[2], old.kept, old.text, fields[5], fields[6], ParseFlag(fields[7]),
        old.raw};
  }
  if (kind == "package") {
    // Seven is the least, not the exact count, as created keys and disabled entries may follow.
    // Called on a shorter line, ExpectFields throws without fail.
    if (fields.size() < 7) ExpectFields(fields, 7);
    ide::PackageChange change;
    change.key = fields[1];
    change.value_name = fields[2];
    change.stored = ParseFlag(fields[3]);
    const KeptValue replaced = ParseKeptValue(fields[4], fields[6]);
    if (replaced.kept) {
      change.replaced = ide::PackageChange::Replaced{fields[5], replaced.text, replaced.raw};
    }
    // The search starts after the fixed fields, so a value named "disabled" is not taken for the
    // mark. In a line of 13 fields with one created key, the mark is at index 8 and five fields go
    // to ParseDisabledFields.
    const auto mark = std::find(fields.begin() + 7, fields.end(), kDisabledMark);
    change.created_keys.assign(fields.begin() + 7, mark);
    ParseDisabledFields(mark, fields.end(), change);
    return change;
  }
  throw RecordDamaged("unknown kind \"" + kind + "\"");
}

// The lines without their CR LF; a last line without one is damage.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the pair ends a line. A CR or LF on its own stays in the line, and SplitFields then
    // refuses it as a control byte.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += static_cast<char>(text[i]);
    }
  }
  if (!line.empty()) throw RecordDamaged("the last line is cut off");
  return lines;
}

std::vector<std::string> SplitFields(const std::string& line) {
  for (const char c : line) {
    // Where char is signed, bytes from 128 up would be negative and count as below 32 without this
    // cast.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t') || byte == 127) throw RecordDamaged("a raw control byte");
  }
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // The line is split before it is unescaped, so a TAB that was escaped within a field cannot
    // divide it. There is at least one field in the result, even for an empty line, which is why
    // callers may read fields[0].
    const std::optional<std::string> field = UnescapeField(
        std::string_view(line).substr(start, tab == std::string::npos ? tab : tab - start));
    if (!field) throw RecordDamaged("a bad % escape");
    fields.push_back(*field);
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

// An empty list gives the header alone, which ParseInstallRecord reports as damaged.
std::vector<std::uint8_t> InstallRecordText(const Installations& installations) {
  std::vector<std::uint8_t> text;
  AppendLine(text, {kHeader, kVersion});
  for (const Installation& installation : installations) {
    AppendLine(text, {"installation", installation.ide, installation.title});
    std::size_t count = 0;
    for (const LogEntry& entry : installation.log.Entries()) {
      const auto* file = std::get_if<FileWritten>(&entry);
      if (file != nullptr && !file->Written()) continue;
      AppendLine(text, FieldsOf(entry));
      // Counts the lines written, not the log's entries: with three entries, one of them an
      // unwritten file, the end line says 2, which is what the reader's log will hold.
      ++count;
    }
    AppendLine(text, {"end", std::to_string(count)});
  }
  return text;
}

void SaveInstallRecord(const Installations& installations, const std::string& install_dir,
                       platform::FileSystem& files) {
  files.WriteFile(install_dir + kInstallRecordFileName, InstallRecordText(installations));
}

LoadedRecord ParseInstallRecord(const std::vector<std::uint8_t>& text) {
  LoadedRecord loaded;
  // Stays 0 while the text is split and the header read, so that damage found there is reported
  // without a line number.
  std::size_t line_number = 0;
  try {
    const std::vector<std::string> lines = SplitLines(text);
    const std::vector<std::string> header =
        lines.empty() ? std::vector<std::string>{} : SplitFields(lines[0]);
    const bool older_form = header == std::vector<std::string>{kHeader, kOlderVersion};
    if (!older_form && header != std::vector<std::string>{kHeader, kVersion}) {
      throw RecordDamaged("it does not begin with \"" + std::string(kHeader) + "\" version " +
                          kVersion + " or " + kOlderVersion);
    }
    // The older form's one installation is open from the start.
    if (older_form) loaded.installations.emplace_back();
    bool open = older_form;
    for (line_number = 2; line_number <= lines.size(); ++line_number) {
      const std::vector<std::string> fields = SplitFields(lines[line_number - 1]);
      if (!open) {
        // The older form is opened once, before the loop, so its end line must be the last line.
        if (older_form) throw RecordDamaged("text after the end line");
        if (fields[0] != "installation") throw RecordDamaged("an entry outside an installation");
        ExpectFields(fields, 3);
        loaded.installations.push_back(Installation{fields[1], fields[2], {}});
        open = true;
        continue;
      }
      // Fetched anew for each line, since adding an installation can move the earlier ones in
      // memory.
      InstallLog& log = loaded.installations.back().log;
      if (fields[0] == "end") {
        ExpectFields(fields, 2);
        if (ParseNumber<std::size_t>(fields[1]) != log.size()) {
          throw RecordDamaged("the end line counts " + fields[1] + " entries, not " +
                              std::to_string(log.size()));
        }
        open = false;
        continue;
      }
      // An "installation" line before the end line of the one in progress also comes here, and is
      // refused as an unknown kind.
      log.Append(ParseEntry(fields));
    }
    if (open || loaded.installations.empty()) {
      // The loop has left this one past the last line; the damage concerns the whole text, so no
      // line is named.
      line_number = 0;
      throw RecordDamaged(open ? "the end line is missing" : "it holds no installation");
    }
  } catch (const RecordDamaged& damage) {
    loaded.status = LoadedRecord::Status::Damaged;
    loaded.problem = line_number > 0 ? "line " + std::to_string(line_number) + ": " + damage.what()
                                     : damage.what();
    // Installations read before the damage are dropped too, so a caller does not get part of a
    // record.
    loaded.installations.clear();
    return loaded;
  }
  loaded.status = LoadedRecord::Status::Loaded;
  return loaded;
}

std::string EntryLineText(const LogEntry& entry) {
  std::vector<std::uint8_t> text;
  AppendLine(text, FieldsOf(entry));
  return std::string(text.begin(), text.end() - 2);  // without its CR LF
}

std::optional<LogEntry> ParseEntryLineText(const std::string& line) {
  try {
    // Takes entry lines only: a header, "installation" or "end" line is an unknown kind here and
    // gives nullopt.
    return ParseEntry(SplitFields(line));
  } catch (const RecordDamaged&) {
    return std::nullopt;
  }
}

LoadedRecord LoadInstallRecord(const std::string& install_dir, platform::FileSystem& files) {
  const std::string path = install_dir + kInstallRecordFileName;
  if (!files.FileExists(path)) return LoadedRecord{};
  LoadedRecord loaded;
  try {
    const std::optional<platform::FileStatus> status = files.StatFile(path);
    // Checked before LoadFile, so that an oversized file is not read into memory.
    if (status && status->size > kMaxInstallRecordSize) {
      loaded.status = LoadedRecord::Status::Damaged;
      loaded.problem = path + ": it is larger than " + std::to_string(kMaxInstallRecordSize) +
                       " bytes, more than any installation writes";
      return loaded;
    }
    const std::vector<std::uint8_t> text = files.LoadFile(path);
    loaded = ParseInstallRecord(text);
    // Set after the parse, whose result replaces all of `loaded`. A file that was read but is
    // damaged has its digest too.
    loaded.digest = Sha256TextOf(text);
  } catch (const platform::FileError& error) {
    loaded.status = LoadedRecord::Status::Damaged;
    loaded.problem = error.what();
    return loaded;
  }
  if (loaded.status == LoadedRecord::Status::Damaged) loaded.problem = path + ": " + loaded.problem;
  return loaded;
}

}  // namespace archive
