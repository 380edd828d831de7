// The Windows registry as the installer uses it.
//
// Key paths are written as the installer writes them: with a leading backslash,
// relative to the root key named with them ("\Software\Borland\Delphi\5.0").
// Names compare without regard to letter case, as in the real registry.
// HKEY_LOCAL_MACHINE is only read; HKEY_CURRENT_USER is read and written.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

enum class RootKey { CurrentUser, LocalMachine };

// Registry value types, numbered as the Windows registry numbers them.
namespace reg_type {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kString = 1;        // REG_SZ
inline constexpr std::uint32_t kExpandString = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kBinary = 3;        // REG_BINARY
inline constexpr std::uint32_t kDword = 4;         // REG_DWORD (little-endian)
inline constexpr std::uint32_t kMultiString = 7;   // REG_MULTI_SZ
}  // namespace reg_type

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What reading a value found. A value that exists but holds no text (a number,
// binary data) is NotText: detection treats it as not found, the search-path
// update as an error.
struct RegistryValue {
  enum class Kind { Missing, Text, NotText };
  Kind kind = Kind::Missing;
  std::string text;  // Text only: the data up to its first zero character

  bool IsText() const { return kind == Kind::Text; }
};

// A value exactly as the registry holds it: its type (any number, not only
// those above) and its data byte for byte. Text data is 8-bit, as the ANSI
// functions give it, with the terminating zero(s) it was stored with: the text
// "abc" stored by WriteString is REG_SZ 61 62 63 00.
struct RawRegistryValue {
  std::uint32_t type = reg_type::kNone;
  std::vector<std::uint8_t> bytes;

  bool operator==(const RawRegistryValue& other) const {
    return type == other.type && bytes == other.bytes;
  }
  bool operator!=(const RawRegistryValue& other) const { return !(*this == other); }
};

// The text as WriteString stores it: REG_SZ, the text and one zero.
RawRegistryValue PlainTextValue(const std::string& text);
// Whether the value is exactly what WriteString stores for some text without
// a zero in it, so that the text alone says everything about it.
bool IsPlainText(const RawRegistryValue& value);
// What ReadValue tells of a value read raw: text for REG_SZ and REG_EXPAND_SZ
// (up to the first zero), NotText for any other type, Missing for none.
RegistryValue ValueOf(const std::optional<RawRegistryValue>& raw);

class Registry {
 public:
  virtual ~Registry() = default;

  // Whether the key exists and opens read-only.
  virtual bool KeyExists(RootKey root, const std::string& key) = 0;
  // Whether the key exists and opens for full access (read and write).
  virtual bool KeyOpensForWrite(RootKey root, const std::string& key) = 0;
  // The value as stored, without expanding references; Missing when the key or
  // the value does not exist.
  virtual RegistryValue ReadValue(RootKey root, const std::string& key,
                                  const std::string& name) = 0;
  // The names of the key's values in the order the registry enumerates them;
  // empty when the key does not exist.
  virtual std::vector<std::string> ValueNames(RootKey root, const std::string& key) = 0;
  // The names of the key's subkeys; empty when the key does not exist.
  virtual std::vector<std::string> SubKeyNames(RootKey root, const std::string& key) = 0;
  // Deletes one value; false when it was not there or could not be deleted.
  virtual bool DeleteValue(RootKey root, const std::string& key, const std::string& name) = 0;
  // Deletes a key that holds neither values nor keys; false when it is missing,
  // not empty or cannot be deleted.
  virtual bool DeleteEmptyKey(RootKey root, const std::string& key) = 0;
  // Creates the key with every missing parent; an existing key is left as it is.
  // Throws RegistryError when it cannot be created.
  virtual void CreateKey(RootKey root, const std::string& key) = 0;
  // Stores a REG_SZ value in an existing key, replacing a value of that name
  // whatever its type. Throws RegistryError when the key does not open for
  // writing or the value cannot be stored.
  virtual void WriteString(RootKey root, const std::string& key, const std::string& name,
                           const std::string& data) = 0;
  // A REG_DWORD value: nullopt when the key or the value is missing or the
  // value is of another type.
  virtual std::optional<std::uint32_t> ReadDword(RootKey root, const std::string& key,
                                                 const std::string& name) = 0;
  // Stores a REG_DWORD value in an existing key, replacing a value of that name
  // whatever its type. Throws RegistryError as WriteString does.
  virtual void WriteDword(RootKey root, const std::string& key, const std::string& name,
                          std::uint32_t data) = 0;
  // The value as stored, type and bytes; nullopt when the key or the value is
  // missing. Throws RegistryError when an existing value cannot be read.
  virtual std::optional<RawRegistryValue> ReadRaw(RootKey root, const std::string& key,
                                                  const std::string& name) = 0;
  // Stores the value with exactly this type and these bytes in an existing
  // key, replacing a value of that name whatever its type, so that ReadRaw
  // gives it back unchanged. Throws RegistryError as WriteString does.
  virtual void WriteRaw(RootKey root, const std::string& key, const std::string& name,
                        const RawRegistryValue& value) = 0;
};

// A registry that passes every call on to another: a wrapper derives from it
// and overrides only what it changes.
class ForwardingRegistry : public Registry {
 public:
  explicit ForwardingRegistry(Registry& inner) : inner_(inner) {}

  bool KeyExists(RootKey root, const std::string& key) override {
    return inner_.KeyExists(root, key);
  }
  bool KeyOpensForWrite(RootKey root, const std::string& key) override {
    return inner_.KeyOpensForWrite(root, key);
  }
  RegistryValue ReadValue(RootKey root, const std::string& key, const std::string& name) override {
    return inner_.ReadValue(root, key, name);
  }
  std::vector<std::string> ValueNames(RootKey root, const std::string& key) override {
    return inner_.ValueNames(root, key);
  }
  std::vector<std::string> SubKeyNames(RootKey root, const std::string& key) override {
    return inner_.SubKeyNames(root, key);
  }
  bool DeleteValue(RootKey root, const std::string& key, const std::string& name) override {
    return inner_.DeleteValue(root, key, name);
  }
  bool DeleteEmptyKey(RootKey root, const std::string& key) override {
    return inner_.DeleteEmptyKey(root, key);
  }
  void CreateKey(RootKey root, const std::string& key) override { inner_.CreateKey(root, key); }
  void WriteString(RootKey root, const std::string& key, const std::string& name,
                   const std::string& data) override {
    inner_.WriteString(root, key, name, data);
  }
  std::optional<std::uint32_t> ReadDword(RootKey root, const std::string& key,
                                         const std::string& name) override {
    return inner_.ReadDword(root, key, name);
  }
  void WriteDword(RootKey root, const std::string& key, const std::string& name,
                  std::uint32_t data) override {
    inner_.WriteDword(root, key, name, data);
  }
  std::optional<RawRegistryValue> ReadRaw(RootKey root, const std::string& key,
                                          const std::string& name) override {
    return inner_.ReadRaw(root, key, name);
  }
  void WriteRaw(RootKey root, const std::string& key, const std::string& name,
                const RawRegistryValue& value) override {
    inner_.WriteRaw(root, key, name, value);
  }

 protected:
  Registry& inner() const { return inner_; }

 private:
  Registry& inner_;
};

// Splits "\Software\Borland\Delphi" into its levels; empty levels (a leading,
// trailing or doubled backslash) are skipped. Both registries walk keys so.
inline std::vector<std::string> SplitKeyPath(const std::string& key) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    if (end > start) levels.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

}  // namespace platform
