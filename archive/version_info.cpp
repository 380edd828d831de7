/*
 * Reads and rewrites the version resource inside the bytes of a Windows program. Reading finds the
 * resource through the PE layout, parses its tree of nodes with ReadNode and collects the version
 * numbers and strings. Writing builds a tree of Node values, serializes it with Emit into a
 * separate buffer, copies that into the reserved space and redirects the resource's data entry.
 * Strings are UTF-8 outside and UTF-16 little-endian in the resource. ParseVersionNumbers stands
 * apart and turns dotted text into numbers.
 */
#include "archive/version_info.h"

#include <cstring>
#include <stdexcept>

#include "archive/pe_file.h"

namespace archive {
namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::size_t kFixedSize = 52;
constexpr char kStringTableKey[] = "040904E4";  // U.S. English, Windows Latin 1
// Stored little-endian, this yields the 16-bit words 0x0409 and 0x04E4, the two halves of
// kStringTableKey. The two constants must change together.
constexpr std::uint32_t kTranslation = 0x04E40409;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Decodes by the lead byte, which tells the length of the sequence: E2 82 AC becomes the single
// unit 0x20AC. The i + n tests keep the reads inside the text.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    std::size_t length = 1;
    if (c >= 0xF0 && i + 3 < text.size()) {
      code = (c & 7u) << 18 | (text[i + 1] & 0x3Fu) << 12 | (text[i + 2] & 0x3Fu) << 6 |
             (text[i + 3] & 0x3Fu);
      length = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      code = (c & 0xFu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      code = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu);
      length = 2;
    }
    // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which splits into
    // D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// One node of the resource's tree: a header (length, value length, type), a
// key, the value and the children, each aligned to 4 bytes from the start.
struct Node {
  std::u16string key;
  std::vector<std::uint8_t> value;
  std::uint16_t value_length = 0;  // in the unit the node's kind counts
  bool text = false;
  std::vector<Node> children;
};

void Pad(std::vector<std::uint8_t>& out) { out.resize(Align4(out.size()), 0); }

// Appends a node and, recursively, its children. Padding is measured from the start of the buffer,
// so the root must be emitted into an empty one; the children then begin on multiples of 4.
void Emit(const Node& node, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  // Reserves the six header bytes. The length in the first two is known only after the children
  // are written, so it is filled in last.
  out.resize(start + 6, 0);
  WriteLe16(&out[start + 2], node.value_length);
  WriteLe16(&out[start + 4], node.text ? 1 : 0);
  for (const char16_t c : node.key + u'\0') {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  Pad(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) {
    Pad(out);
    Emit(child, out);
  }
  // Padding before a following sibling is added by the parent, so it counts in the parent's length
  // and not in this one.
  WriteLe16(&out[start], static_cast<std::uint16_t>(out.size() - start));
}

Node StringNode(const std::string& key, const std::string& value) {
  Node node{Utf16(key), {}, 0, true, {}};
  const std::u16string text = Utf16(value) + u'\0';
  for (const char16_t c : text) {
    node.value.push_back(static_cast<std::uint8_t>(c));
    node.value.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // Counts UTF-16 units including the terminating zero, not bytes: "5.0" gives 4 for 8 bytes of
  // value. ReadNode doubles it again when text_values is set.
  node.value_length = static_cast<std::uint16_t>(text.size());
  return node;
}

// Reads a node at block[0, size): its key, value bytes and children's spans.
struct RawNode {
  std::u16string key;
  const std::uint8_t* value = nullptr;
  std::size_t value_bytes = 0;
  std::vector<std::pair<const std::uint8_t*, std::size_t>> children;
};

// Returns nullopt as soon as a length does not fit. The value and children point into block, so
// the block must outlive the node and stay unmoved. Children are only located here; the caller
// reads them with further calls.
std::optional<RawNode> ReadNode(const std::uint8_t* block, std::size_t size, bool text_values) {
  if (size < 6) return std::nullopt;
  const std::size_t length = ReadLe16(block);
  const std::size_t value_length = ReadLe16(block + 2);
  // Once length is known to lie within size, the checks below need to compare with length alone.
  if (length < 6 || length > size) return std::nullopt;
  RawNode node;
  std::size_t at = 6;
  for (;; at += 2) {
    if (at + 2 > length) return std::nullopt;
    const char16_t c = ReadLe16(block + at);
    if (c == 0) break;
    node.key += c;
  }
  at = Align4(at + 2);
  const bool text = ReadLe16(block + 4) == 1;
  // Only a text node read with text_values counts its value in 2-byte units; otherwise the length
  // is taken as bytes.
  node.value_bytes = text && text_values ? value_length * 2 : value_length;
  if (at + node.value_bytes > length) return std::nullopt;
  node.value = block + at;
  at = Align4(at + node.value_bytes);
  // Fewer than six bytes left cannot hold a header and are ignored. A child length below 6 is
  // refused, which also guarantees that the loop advances.
  while (at + 6 <= length) {
    const std::size_t child = ReadLe16(block + at);
    if (child < 6 || at + child > length) return std::nullopt;
    node.children.emplace_back(block + at, child);
    at = Align4(at + child);
  }
  return node;
}

std::string TextValue(const RawNode& node) {
  std::u16string text;
  // Stops at the first zero or at the end of the value, so a string without a terminator still
  // reads; an odd last byte is left out.
  for (std::size_t i = 0; i + 1 < node.value_bytes; i += 2) {
    const char16_t c = ReadLe16(node.value + i);
    if (c == 0) break;
    text += c;
  }
  return Utf8(text);
}

void ReadVersions(const std::uint8_t* fixed, std::uint16_t* out, std::size_t at) {
  const std::uint32_t ms = ReadLe32(fixed + at);
  const std::uint32_t ls = ReadLe32(fixed + at + 4);
  out[0] = static_cast<std::uint16_t>(ms >> 16);
  out[1] = static_cast<std::uint16_t>(ms);
  out[2] = static_cast<std::uint16_t>(ls >> 16);
  out[3] = static_cast<std::uint16_t>(ls);
}

void WriteVersions(std::uint8_t* fixed, const std::uint16_t* in, std::size_t at) {
  WriteLe32(fixed + at, static_cast<std::uint32_t>(in[0]) << 16 | in[1]);
  WriteLe32(fixed + at + 4, static_cast<std::uint32_t>(in[2]) << 16 | in[3]);
}

// The fixed part of a version resource's bytes; nullopt when it is not one.
std::optional<std::vector<std::uint8_t>> FixedPart(const std::uint8_t* block, std::size_t size) {
  const auto root = ReadNode(block, size, false);
  // The size test comes before the signature is read and the bytes are copied, so both stay inside
  // the value.
  if (!root || root->key != u"VS_VERSION_INFO" || root->value_bytes != kFixedSize ||
      ReadLe32(root->value) != kFixedSignature)
    return std::nullopt;
  return std::vector<std::uint8_t>(root->value, root->value + kFixedSize);
}

}  // namespace

std::optional<VersionInfo> ReadVersionInfo(const std::vector<std::uint8_t>& program) {
  const auto layout = ReadPeLayout(program.data(), program.size());
  if (!layout) return std::nullopt;
  const auto resource = FindPeResource(program, *layout, kResourceTypeVersion, 1);
  if (!resource) return std::nullopt;
  const std::uint8_t* block = program.data() + resource->data_offset;
  // The root is read here as well because FixedPart returns just a copy of the fixed bytes, while
  // the loop below needs the children.
  const auto root = ReadNode(block, resource->size, false);
  const auto fixed = FixedPart(block, resource->size);
  if (!root || !fixed) return std::nullopt;
  VersionInfo info;
  ReadVersions(fixed->data(), info.file_version, 8);
  ReadVersions(fixed->data(), info.product_version, 16);
  for (const auto& [data, size] : root->children) {
    const auto file_info = ReadNode(data, size, false);
    // Other children, such as the VarFileInfo that WriteVersionInfo adds, hold no strings and are
    // passed over.
    if (!file_info || file_info->key != u"StringFileInfo") continue;
    for (const auto& [table_data, table_size] : file_info->children) {
      const auto table = ReadNode(table_data, table_size, false);
      if (!table) return std::nullopt;
      for (const auto& [string_data, string_size] : table->children) {
        const auto value = ReadNode(string_data, string_size, true);
        if (!value) return std::nullopt;
        // Strings from several tables share one map, so a key that occurs again takes the later
        // value.
        info.strings[Utf8(value->key)] = TextValue(*value);
      }
    }
  }
  return info;
}

// The checks that throw come before the first write to program, so a refused rewrite leaves it
// unchanged.
void WriteVersionInfo(std::vector<std::uint8_t>& program, const VersionInfo& info) {
  const auto layout = ReadPeLayout(program.data(), program.size());
  if (!layout) throw std::invalid_argument("it is not a Windows program");
  const auto version = FindPeResource(program, *layout, kResourceTypeVersion, 1);
  const auto space = FindPeResource(program, *layout, kResourceTypeRcData, kVersionSpaceId);
  if (!version) throw std::invalid_argument("it has no version resource");
  if (!space || space->size < kVersionSpaceSize)
    throw std::invalid_argument("it has no space for a version resource of the vendor's own");
  // This must be a copy: after an earlier rewrite the current version resource lies in the very
  // space that is cleared below. Starting from it preserves the fields other than the version
  // numbers.
  auto fixed = FixedPart(program.data() + version->data_offset, version->size);
  if (!fixed) throw std::invalid_argument("its version resource cannot be read");
  WriteVersions(fixed->data(), info.file_version, 8);
  WriteVersions(fixed->data(), info.product_version, 16);

  Node table{Utf16(kStringTableKey), {}, 0, true, {}};
  for (const auto& [key, value] : info.strings) table.children.push_back(StringNode(key, value));
  Node translation{u"Translation", {}, 4, false, {}};
  translation.value.resize(4);
  WriteLe32(translation.value.data(), kTranslation);
  Node root{u"VS_VERSION_INFO", *fixed, static_cast<std::uint16_t>(kFixedSize), false, {}};
  root.children.push_back({u"StringFileInfo", {}, 0, true, {std::move(table)}});
  root.children.push_back({u"VarFileInfo", {}, 0, true, {std::move(translation)}});
  std::vector<std::uint8_t> block;
  Emit(root, block);
  if (block.size() > space->size)
    throw std::invalid_argument("the texts are too long for the version resource (" +
                                std::to_string(block.size()) + " bytes of at most " +
                                std::to_string(space->size) + ")");
  // Clears the whole space first, so that no tail of a longer earlier block remains behind a
  // shorter new one.
  std::memset(&program[space->data_offset], 0, space->size);
  std::memcpy(&program[space->data_offset], block.data(), block.size());
  // The data entry begins with the RVA, followed by the size. It takes the block's size, not that
  // of the whole space.
  WriteLe32(&program[version->entry_offset], space->rva);
  WriteLe32(&program[version->entry_offset + 4], static_cast<std::uint32_t>(block.size()));
}

std::optional<std::vector<std::uint16_t>> ParseVersionNumbers(const std::string& text) {
  std::vector<std::uint16_t> parts;
  std::size_t at = 0;
  while (parts.size() < 4) {
    std::size_t end = at;
    std::uint32_t value = 0;
    // Five digits at most keep the value far from overflowing. A sixth digit then fails the dot
    // test below, and 70000 fails the range test.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 5) {
      value = value * 10 + static_cast<std::uint32_t>(text[end] - '0');
      ++end;
    }
    // No digits means an empty part, so "", "1..2" and "2." are refused.
    if (end == at || value > 0xFFFF) return std::nullopt;
    parts.push_back(static_cast<std::uint16_t>(value));
    if (end == text.size()) return parts;
    if (text[end] != '.') return std::nullopt;
    at = end + 1;
  }
  // Reached when a dot follows the fourth part, as in "1.2.3.4.5".
  return std::nullopt;
}

}  // namespace archive
