/*
 * Parses registry export text into changes on an InMemoryRegistry and formats a registry back into
 * such text. Loading narrows UTF-16 to bytes first, splits the text into lines and checks the
 * header, then makes one pass in which the latest [key] line decides where the values after it go.
 * Each line's change reaches the registry as soon as the line is parsed, so nothing is rolled back
 * on a failure. Saving walks the two roots key by key and picks a quoted, dword or hex form for
 * each value from its type and data. Bad input and unwritable names end in a RegFileError.
 */
#include "platform/inproc/reg_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/hex_text.h"

namespace platform {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kOldHeader = "REGEDIT4";
constexpr std::size_t kHexBytesPerLine = 25;

struct RootName {
  const char* name;
  RootKey root;
};
// ParseSection tries these in order. SaveRegFile takes entries 0 and 2 by index for the names it
// writes, so the long names must stay at those places.
const RootName kRootNames[] = {{"HKEY_CURRENT_USER", RootKey::CurrentUser},
                               {"HKCU", RootKey::CurrentUser},
                               {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
                               {"HKLM", RootKey::LocalMachine}};

// At most 200 characters of a text from the file, control bytes escaped, for
// a message.
std::string Shown(const std::string& text) {
  // The limit counts bytes before escaping, so the result can be longer: a line feed (10) becomes
  // the four characters \x0a.
  constexpr std::size_t kShown = 200;
  std::string out;
  for (const char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += "\\x";
      AppendHexByte(out, byte, HexLetters::Lower);
    } else {
      out += c;
    }
  }
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return "\"" + out + "\"";
}

// Being noreturn lets functions such as ParseQuoted and ParseData end in a call to it without a
// return value.
[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw RegFileError("registry file, line " + std::to_string(line) + ": " + what);
}

// UTF-16LE with its byte-order mark to 8-bit text; every character must fit.
std::string NarrowUtf16(const std::string& bytes, bool skip_mark) {
  std::string text;
  for (std::size_t i = skip_mark ? 2 : 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 41 00 gives 0x41 and is kept as "A", while AC 20 gives 0x20AC and
    // is refused.
    const unsigned unit =
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit > 0xFF) throw RegFileError("registry file: a character does not fit 8 bits");
    text += static_cast<char>(unit);
  }
  // The loop reads whole pairs only, so a single byte left at the end is caught here.
  if (bytes.size() % 2 != 0) throw RegFileError("registry file: odd UTF-16 length");
  return text;
}

// Breaks at LF and drops one CR before it; a CR elsewhere stays in the line. "a\r\n\r\nb\r\n"
// gives "a", "" and "b": a final line end adds no empty line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string TrimLeft(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first);
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && RegistryNamesEqual(text.substr(0, prefix.size()), prefix);
}

// "[HKEY_CURRENT_USER\Software\X]" -> root and "\Software\X".
void ParseSection(const std::string& inside, std::size_t line, RootKey& root, std::string& key) {
  for (const RootName& candidate : kRootNames) {
    const std::string name = candidate.name;
    // The root name must be followed by a backslash or by nothing, so that "HKCUX\A" is not taken
    // for HKCU.
    if (StartsWithIgnoringCase(inside, name) &&
        (inside.size() == name.size() || inside[name.size()] == '\\')) {
      root = candidate.root;
      // The key keeps its leading backslash: "HKCU\A" gives "\A", and "HKCU" alone gives "", the
      // root itself. SaveRegFile joins root name and key with nothing between them, which relies
      // on this form.
      key = inside.substr(name.size());
      return;
    }
  }
  Fail(line, "unknown root key in [" + Shown(inside) + "]");
}

// A name that the registry file format cannot write back: the key or value
// would load here but could never be saved.
bool HoldsLineBreakOrNul(const std::string& name) {
  // The explicit length keeps the NUL in the search set; without it the string would end before
  // that character.
  return name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Runs before the registry is touched, for keys to be removed as well as for keys to be added. A
// CR or NUL can get this far because SplitLines breaks at LF only.
void CheckKey(const std::string& key, std::size_t line) {
  if (HoldsLineBreakOrNul(key)) {
    Fail(line, "the key name " + Shown(key) + " holds a NUL byte or a line break");
  }
  const std::size_t depth = SplitKeyPath(key).size();
  if (depth > kMaxKeyDepth) {
    Fail(line, "the key is nested " + std::to_string(depth) + " levels deep, more than the " +
                   std::to_string(kMaxKeyDepth) + " the registry allows");
  }
}

// A quoted text from position `at` (on the opening quote); returns the position
// after the closing quote.
std::size_t ParseQuoted(const std::string& text, std::size_t at, std::size_t line,
                        std::string& out) {
  // For "a\"b"=- the output is a"b and the result is 6, the position of the equals sign, from
  // which LoadRegFile reads on.
  out.clear();
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '"') return i + 1;
    if (text[i] == '\\') {
      // A backslash at the very end has nothing to escape; leaving the loop leads to the failure
      // for unterminated text below.
      if (i + 1 >= text.size()) break;
      // \\ and \" are the standard escapes; Wine's reg export adds \r, \n and \0.
      switch (const char escaped = text[++i]) {
        case '\\':
        case '"':
          out += escaped;
          break;
        case 'r':
          out += '\r';
          break;
        case 'n':
          out += '\n';
          break;
        case '0':
          // Appends a real NUL character, which value data may hold. LoadRegFile refuses a name
          // that contains one.
          out += '\0';
          break;
        default:
          Fail(line, "unknown escape \\" + std::string(1, escaped));
      }
    } else {
      out += text[i];
    }
  }
  Fail(line, "unterminated quoted text");
}

// Each byte needs exactly two digits, with blanks allowed around it. An empty list gives no bytes,
// and a comma after the last byte is accepted.
std::string ParseHexBytes(const std::string& list, std::size_t line) {
  std::string bytes;
  std::size_t i = 0;
  const std::string text = TrimRight(list);
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    // A lone last character cannot form a byte; -1 sends it to the failure below without reading
    // past the end.
    const int high = i + 1 < text.size() ? HexDigitValue(text[i]) : -1;
    const int low = high >= 0 ? HexDigitValue(text[i + 1]) : -1;
    if (low < 0) Fail(line, "bad hex byte list");
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] != ',') Fail(line, "bad hex byte list");
    ++i;
  }
  return bytes;
}

std::uint32_t ParseHexNumber(const std::string& digits, std::size_t line, const char* what) {
  // Eight hex digits fill 32 bits exactly, so this limit keeps the sum below from overflowing.
  // Fewer digits will do: "2a" gives 2 * 16 + 10 = 42.
  if (digits.empty() || digits.size() > 8) Fail(line, std::string("bad ") + what);
  std::uint32_t number = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) Fail(line, std::string("bad ") + what);
    number = number * 16 + static_cast<std::uint32_t>(digit);
  }
  return number;
}

// The data after "=": fills `value` (type and data); false for "-" (delete).
bool ParseData(const std::string& data, std::size_t line, bool utf16, StoredValue& value) {
  // The bare minus sign means deletion, whereas a quoted "-" is an ordinary string and is handled
  // by the next case.
  if (data == "-") return false;
  if (!data.empty() && data[0] == '"') {
    std::string text;
    // LoadRegFile has already trimmed the blanks at the line's end, so the closing quote must be
    // the last character.
    if (ParseQuoted(data, 0, line, text) != data.size()) Fail(line, "text after the value");
    value.type = reg_type::kString;
    value.data = text;
    return true;
  }
  if (StartsWithIgnoringCase(data, "dword:")) {
    const std::uint32_t number = ParseHexNumber(data.substr(6), line, "dword");
    value.type = reg_type::kDword;
    value.data.clear();
    // Stored low byte first: 0000002a becomes 2a 00 00 00. FormatValue reads the bytes back in the
    // opposite order.
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return true;
  }
  if (StartsWithIgnoringCase(data, "hex:")) {
    value.type = reg_type::kBinary;
    value.data = ParseHexBytes(data.substr(4), line);
    return true;
  }
  if (StartsWithIgnoringCase(data, "hex(")) {
    // In "hex(2):41,00" the match is at 5, so the type is the one character from position 4 and
    // the list starts at position 7.
    const std::size_t close = data.find("):");
    if (close == std::string::npos) Fail(line, "bad hex(type)");
    value.type = ParseHexNumber(data.substr(4, close - 4), line, "hex(type)");
    value.data = ParseHexBytes(data.substr(close + 2), line);
    // Narrowing must come before the zero is looked for, as a UTF-16 terminator is two bytes. In a
    // UTF-16 file, hex(2):41,00,00,00 narrows to "A" and one zero; the zero is dropped and
    // remembered in zero_terminated. Empty data counts as not terminated.
    if (IsTextType(value.type)) {
      if (utf16) value.data = NarrowUtf16(value.data, false);
      value.zero_terminated = !value.data.empty() && value.data.back() == '\0';
      if (value.zero_terminated) value.data.pop_back();
    }
    return true;
  }
  Fail(line, "unknown value data: " + Shown(data));
}

// Handles only the backslash and the quote; callers use Quotable first to keep line breaks and
// NULs out.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool Quotable(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string HexList(const std::string& prefix, const std::string& bytes) {
  std::string out = prefix;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    AppendHexByte(out, static_cast<std::uint8_t>(bytes[i]), HexLetters::Lower);
    // The last byte gets neither comma nor line break, so 25 bytes stay on one line and 26 put one
    // byte on a second. LoadRegFile joins such lines again.
    if (i + 1 < bytes.size()) {
      out += ',';
      if ((i + 1) % kHexBytesPerLine == 0) out += "\\\r\n  ";
    }
  }
  return out;
}

std::string FormatValue(const StoredValue& value) {
  std::string line = value.name.empty() ? "@" : "\"" + Escape(value.name) + "\"";
  line += "=";
  // Quoted form has no way to show a missing terminator, so a string stored without one goes to
  // the hex form in the last branch.
  if (value.type == reg_type::kString && value.zero_terminated && Quotable(value.data)) {
    line += "\"" + Escape(value.data) + "\"";
  } else if (value.type == reg_type::kDword && value.data.size() == 4) {
    std::uint32_t number = 0;
    // Starts from the highest byte, so 2a 00 00 00 comes out as 0000002a.
    for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(value.data[i]);
    line += "dword:" + HexDigits32(number, HexLetters::Lower);
  } else if (value.type == reg_type::kBinary) {
    line += HexList("hex:", value.data);
  } else {
    std::string data = value.data;
    // Puts back the zero that ParseData took off, so that type 2 data "A" is written as
    // hex(2):41,00.
    if (IsTextType(value.type) && value.zero_terminated) data.push_back('\0');
    // The longest prefix is 14 characters, "hex(" with eight digits and "):", which leaves room
    // for the terminating zero.
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
    line += HexList(type, data);
  }
  return line;
}

}  // namespace

void LoadRegFile(const std::string& contents, InMemoryRegistry& registry) {
  // The mark has to be checked before the text is split, since in UTF-16 a line feed is two bytes.
  const bool utf16 = contents.size() >= 2 && contents[0] == '\xff' && contents[1] == '\xfe';
  std::string text = utf16 ? NarrowUtf16(contents, true) : contents;
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) text.erase(0, 3);  // a UTF-8 mark
  const std::vector<std::string> lines = SplitLines(text);

  std::size_t index = 0;
  while (index < lines.size() && TrimRight(lines[index]).empty()) ++index;
  if (index == lines.size() ||
      (TrimRight(lines[index]) != kHeader && TrimRight(lines[index]) != kOldHeader))
    Fail(index + 1, std::string("the file does not begin with \"") + kHeader + "\"");

  // False until the first [key] line and again after a removed key, so a value can never be
  // applied to a key that was just deleted. It also keeps the initial root below from being used.
  bool in_key = false;
  RootKey root = RootKey::CurrentUser;
  std::string key;
  for (++index; index < lines.size(); ++index) {
    // Taken before a continued hex list moves index on, so that a failure names the line where the
    // value starts.
    const std::size_t number = index + 1;
    std::string line = TrimRight(TrimLeft(lines[index]));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') Fail(number, "unterminated [key]");
      // "[-HKCU\A]" has 9 characters; dropping two in front and one behind leaves the 6 of
      // "HKCU\A".
      const bool remove = line.size() > 2 && line[1] == '-';
      ParseSection(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)), number, root, key);
      CheckKey(key, number);
      if (remove) {
        registry.RemoveKeyTree(root, key);
        in_key = false;
      } else {
        registry.SeedKey(root, key);
        in_key = true;
      }
      continue;
    }
    if (!in_key) Fail(number, "a value outside a [key]");
    StoredValue value;
    std::size_t after_name = 0;
    if (line[0] == '@') {
      // The name stays empty, which is how the key's default value is stored and what FormatValue
      // writes as @.
      after_name = 1;
    } else if (line[0] == '"') {
      after_name = ParseQuoted(line, 0, number, value.name);
    } else {
      Fail(number, "a value name must be quoted or @");
    }
    if (HoldsLineBreakOrNul(value.name)) {
      Fail(number, "the value name " + Shown(value.name) + " holds a NUL byte or a line break");
    }
    const std::string rest = TrimLeft(line.substr(after_name));
    if (rest.empty() || rest[0] != '=') Fail(number, "'=' expected after the value name");
    std::string data = TrimLeft(rest.substr(1));
    // A hex list may go on over lines that end with a backslash.
    while (StartsWithIgnoringCase(data, "hex") && !data.empty() && data.back() == '\\' &&
           index + 1 < lines.size()) {
      // "hex:01,\" followed by "  02" becomes "hex:01,02". A backslash on the file's last line is
      // not removed, and ParseHexBytes then refuses it.
      data.pop_back();
      data += TrimRight(TrimLeft(lines[++index]));
    }
    if (ParseData(data, number, utf16, value)) {
      registry.SeedValue(root, key, value);
    } else {
      registry.RemoveValue(root, key, value.name);
    }
  }
}

std::string SaveRegFile(const InMemoryRegistry& registry, const std::string& comment) {
  std::string out = std::string(kHeader) + "\r\n";
  if (!comment.empty()) {
    out += "\r\n";
    // Trimming turns an empty comment line into ";" with no blank after it.
    for (const std::string& line : SplitLines(comment)) out += TrimRight("; " + line) + "\r\n";
  }
  const RootName roots[] = {kRootNames[0], kRootNames[2]};
  for (const RootName& root : roots) {
    std::vector<std::string> keys = registry.KeyPaths(root.root);
    // The empty path stands for the root itself, which gets a section only when it has values of
    // its own. It goes in front so that it is written before its subkeys.
    if (!registry.Values(root.root, "").empty()) keys.insert(keys.begin(), "");
    for (const std::string& key : keys) {
      out += "\r\n[" + std::string(root.name) + key + "]\r\n";
      for (const StoredValue& value : registry.Values(root.root, key)) {
        // A name with a line break or a NUL cannot be written at all; a text
        // that cannot be quoted goes out as hex(1).
        if (!Quotable(value.name))
          throw RegFileError("the value name " + Shown(value.name) + " in " + Shown(key) +
                             " holds a NUL byte or a line break and cannot be written");
        out += FormatValue(value) + "\r\n";
      }
    }
  }
  return out;
}

}  // namespace platform
