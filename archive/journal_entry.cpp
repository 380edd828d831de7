/*
 * Turns journal entries into checked, TAB-separated lines and reads them back. Writing goes from
 * the variant through FieldsOf to a list of plain fields, which JournalLineText escapes, joins and
 * seals with a CRC. Reading runs the same path backwards: JournalEntries cuts the text at CR LF,
 * ParseJournalLine verifies the CRC and unescapes, and EntryOf picks the type by kind and field
 * count. Both directions must change together, since FieldsOf and the two readers each spell out
 * the kind words and field order.
 */
#include "archive/journal_entry.h"

#include <charconv>
#include <cstdio>

#include "archive/crc32.h"
#include "archive/field_escape.h"
#include "archive/overloaded.h"
#include "platform/hex_text.h"

namespace archive {
namespace {

using platform::RootKey;
using Fields = std::vector<std::string>;

// The check is compared as text when read back, so the digits have to stay upper-case on both
// sides.
std::string CheckOf(std::string_view text) {
  return platform::HexDigits32(
      Crc32Of(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      platform::HexLetters::Upper);
}

std::string RootName(RootKey root) { return root == RootKey::CurrentUser ? "HKCU" : "HKLM"; }

std::optional<RootKey> RootOf(const std::string& name) {
  if (name == "HKCU") return RootKey::CurrentUser;
  if (name == "HKLM") return RootKey::LocalMachine;
  return std::nullopt;
}

// A whole decimal number, nothing before or after it.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops quietly at the first character that is no digit, so "12x" would pass as 12
  // without the test of the end. A number too large for the type comes back as an error, and an
  // unsigned type takes no minus sign.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// "-" when there is none, "s<text>" when WriteString stores it again byte for
// byte, else "r<type>:<bytes>".
std::string OldValueField(const std::optional<platform::RawRegistryValue>& old) {
  // The leading letter keeps the forms apart: a stored text "-" becomes "s-", which can't be taken
  // for the bare "-" of a missing value.
  if (!old) return "-";
  if (platform::IsPlainText(*old)) return "s" + platform::ValueOf(old).text;
  return "r" + std::to_string(old->type) + ":" + std::string(old->bytes.begin(), old->bytes.end());
}

// The field back to the value it names: nullopt inside for "-", nullopt
// outside for a damaged field.
std::optional<std::optional<platform::RawRegistryValue>> OldValueOf(const std::string& field) {
  using Old = std::optional<platform::RawRegistryValue>;
  // Old() is an empty inner optional inside a filled outer one, so the caller sees a good field
  // that says there was no value. Returning nullopt here would mark the field as damaged.
  if (field == "-") return Old();
  if (field.empty()) return std::nullopt;
  const std::string_view rest = std::string_view(field).substr(1);
  switch (field[0]) {
    case 's':
      return Old(platform::PlainTextValue(std::string(rest)));
    case 'r': {
      // Only the first colon separates. The type is all digits, so later colons belong to the
      // bytes: "r3:a:b" gives type 3 and the bytes "a:b", and "r3:" gives type 3 with no bytes.
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const std::optional<std::uint32_t> type = NumberOf<std::uint32_t>(rest.substr(0, colon));
      if (!type) return std::nullopt;
      const std::string_view bytes = rest.substr(colon + 1);
      return Old(platform::RawRegistryValue{*type, {bytes.begin(), bytes.end()}});
    }
    case 'd': {
      // The form before raw values: a REG_DWORD as a decimal number.
      const std::optional<std::uint32_t> number = NumberOf<std::uint32_t>(rest);
      if (!number) return std::nullopt;
      std::vector<std::uint8_t> bytes;
      // Lowest byte first, as a REG_DWORD is stored: 258 becomes 02 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(*number >> shift));
      }
      return Old(platform::RawRegistryValue{platform::reg_type::kDword, std::move(bytes)});
    }
    default:
      return std::nullopt;
  }
}

// Kind word first, then the fields in the order the readers index them. The visitor has one
// handler a kind, so a type added to the variant doesn't compile until it has one here.
Fields FieldsOf(const JournalEntry& entry) {
  return std::visit(
      Overloaded{
          [](const MakingDirectory& e) {
            return Fields{"mkdir", e.path};
          },
          [](const WritingNewFile& e) {
            // Tested before the content, so an entry in pieces is written with two dashes even if
            // a content is set. The dashes keep it distinct from the two-field form, which reads
            // back with in_pieces false.
            if (e.in_pieces) return Fields{"new", e.path, "-", "-"};
            if (!e.content) return Fields{"new", e.path};
            return Fields{"new", e.path, std::to_string(e.content->size), e.content->sha256};
          },
          [](const WroteFile& e) {
            return Fields{"wrote", e.path, std::to_string(e.content.size), e.content.sha256};
          },
          [](const CopiedAside& e) {
            return Fields{"saved", e.path, e.copy};
          },
          [](const Renaming& e) {
            return Fields{"move", e.from, e.to};
          },
          [](const MakingKey& e) {
            return Fields{"key", RootName(e.root), e.key};
          },
          [](const SettingValue& e) {
            return Fields{"value", RootName(e.root), e.key, e.name, OldValueField(e.old)};
          },
          [](const DroppingKey& e) {
            return Fields{"dropkey", RootName(e.root), e.key};
          },
          [](const UnreadableLine& e) { return e.fields; },
      },
      entry);
}

// Reads the kinds that concern files. The field count is checked along with the word before any
// field is indexed; f[0] needs no check because ParseJournalLine delivers at least one field. The
// result nullopt means "not mine or not fitting", and EntryOf then tries the registry kinds.
std::optional<JournalEntry> FileEntryOf(const Fields& f) {
  const std::string& kind = f[0];
  if (kind == "mkdir" && f.size() == 2) return MakingDirectory{f[1]};
  if (kind == "new" && f.size() == 2) return WritingNewFile{f[1], std::nullopt};
  // Has to come before the sized form below, which also has four fields: there "-" would fail as a
  // number and the line would end up unreadable.
  if (kind == "new" && f.size() == 4 && f[2] == "-" && f[3] == "-") {
    return WritingNewFile{f[1], std::nullopt, true};
  }
  if ((kind == "new" || kind == "wrote") && f.size() == 4) {
    const std::optional<std::uint64_t> size = NumberOf<std::uint64_t>(f[2]);
    if (!size) return std::nullopt;
    const NewFileContent content{*size, f[3]};
    if (kind == "wrote") return WroteFile{f[1], content};
    return WritingNewFile{f[1], content};
  }
  if (kind == "saved" && f.size() == 3) return CopiedAside{f[1], f[2]};
  if (kind == "move" && f.size() == 3) return Renaming{f[1], f[2]};
  return std::nullopt;
}

std::optional<JournalEntry> RegistryEntryOf(const Fields& f) {
  const std::string& kind = f[0];
  // The size test guards f[1], and every registry kind has at least three fields. A file kind that
  // did not fit ends here too, unless its second field happens to be a root name, and then no kind
  // word matches.
  const std::optional<RootKey> root = f.size() >= 3 ? RootOf(f[1]) : std::nullopt;
  if (!root) return std::nullopt;
  if (kind == "key" && f.size() == 3) return MakingKey{*root, f[2]};
  if (kind == "dropkey" && f.size() == 3) return DroppingKey{*root, f[2]};
  if (kind == "value" && f.size() == 5) {
    auto old = OldValueOf(f[4]);
    if (!old) return std::nullopt;
    // *old is the inner optional and may itself be empty, which records that the value did not
    // exist before.
    return SettingValue{*root, f[2], f[3], std::move(*old)};
  }
  return std::nullopt;
}

// The readers take the fields by reference and leave them intact, so they can still be moved into
// the UnreadableLine when both decline. FieldsOf gives those fields back unchanged.
JournalEntry EntryOf(Fields fields) {
  if (std::optional<JournalEntry> entry = FileEntryOf(fields)) return *entry;
  if (std::optional<JournalEntry> entry = RegistryEntryOf(fields)) return *entry;
  return UnreadableLine{std::move(fields)};
}

}  // namespace

std::string JournalLineText(const JournalEntry& entry) {
  std::string line;
  // The TAB goes behind each field, the last included, so the CRC covers the final TAB as well.
  // ParseJournalLine relies on this when it takes everything up to and including the last TAB as
  // the checked text.
  for (const std::string& field : FieldsOf(entry)) line += EscapeField(field) + '\t';
  return line + CheckOf(line) + "\r\n";
}

std::optional<JournalEntry> ParseJournalLine(std::string_view line) {
  const std::size_t last_tab = line.rfind('\t');
  if (last_tab == std::string_view::npos ||
      line.substr(last_tab + 1) != CheckOf(line.substr(0, last_tab + 1))) {
    return std::nullopt;
  }
  // Every field ends with a TAB, an empty last one too.
  const std::string_view body = line.substr(0, last_tab);
  Fields fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = body.find('\t', start);
    // Without a further TAB, tab is npos and the huge count is clamped to the end of the body.
    // Fields are split before they are unescaped, so a TAB that an escape stands for doesn't split
    // a field. A body "key\tHKCU\t" yields three fields, the last one empty.
    const std::optional<std::string> field = UnescapeField(body.substr(start, tab - start));
    if (!field) return std::nullopt;
    fields.push_back(*field);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return EntryOf(std::move(fields));
}

std::vector<JournalEntry> JournalEntries(const std::vector<std::uint8_t>& text) {
  std::vector<JournalEntry> entries;
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find("\r\n", start);
    if (end == std::string_view::npos) break;  // cut off: the change was never made
    const std::optional<JournalEntry> entry = ParseJournalLine(all.substr(start, end - start));
    // A line that fails its check ends the reading, even if whole lines follow. A line that is
    // whole but not understood is no failure: it arrives as an UnreadableLine and the loop goes
    // on.
    if (!entry) break;
    entries.push_back(*entry);
    start = end + 2;
  }
  return entries;
}

std::string JournalEntrySubject(const JournalEntry& entry) {
  return std::visit(Overloaded{
                        [](const MakingDirectory& e) { return e.path; },
                        [](const WritingNewFile& e) { return e.path; },
                        [](const WroteFile& e) { return e.path; },
                        [](const CopiedAside& e) { return e.path; },
                        [](const Renaming& e) { return e.from; },
                        [](const MakingKey& e) { return e.key; },
                        [](const SettingValue& e) { return e.key + "\\" + e.name; },
                        [](const DroppingKey& e) { return e.key; },
                        [](const UnreadableLine& e) {
                          // The second field is the path or root in the known kinds and says more
                          // than the kind word. front() needs a non-empty list, which
                          // ParseJournalLine guarantees.
                          return e.fields.size() > 1 ? e.fields[1] : e.fields.front();
                        },
                    },
                    entry);
}

}  // namespace archive
