// A registry held in memory, for native tests and for staging registry files.
//
// It behaves as the installer sees the Windows registry: key and value names
// compare without regard to letter case (ASCII letters) but keep the case they
// were created with; values enumerate in the order they were first stored, and
// storing over an existing value keeps its place. HKEY_LOCAL_MACHINE is
// read-only through the Registry interface, as for a user without rights there;
// tests fill it with the Seed* methods, which bypass every write restriction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace platform {

// One value as stored: its name (empty for the default value), its type and
// its raw data. For the text types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) the
// data is the text without one terminating zero, which `zero_terminated` says
// was there (false only for a value stored raw without it); reading text stops
// at the first zero inside it.
struct StoredValue {
  std::string name;
  std::uint32_t type = reg_type::kString;
  std::string data;
  bool zero_terminated = true;
};

// Whether the type is one of the text types above.
bool IsTextType(std::uint32_t type);

// The deepest a key may be nested, counted in levels below its root: the
// Windows registry's own limit. Deeper keys are refused when they are created,
// which also keeps every walk over the tree shallow.
inline constexpr std::size_t kMaxKeyDepth = 512;

class InMemoryRegistry : public Registry {
 public:
  InMemoryRegistry();
  ~InMemoryRegistry() override;
  InMemoryRegistry(const InMemoryRegistry&) = delete;
  InMemoryRegistry& operator=(const InMemoryRegistry&) = delete;

  // Registry
  bool KeyExists(RootKey root, const std::string& key) override;
  bool KeyOpensForWrite(RootKey root, const std::string& key) override;
  RegistryValue ReadValue(RootKey root, const std::string& key, const std::string& name) override;
  std::vector<std::string> ValueNames(RootKey root, const std::string& key) override;
  std::vector<std::string> SubKeyNames(RootKey root, const std::string& key) override;
  bool DeleteValue(RootKey root, const std::string& key, const std::string& name) override;
  bool DeleteEmptyKey(RootKey root, const std::string& key) override;
  void CreateKey(RootKey root, const std::string& key) override;
  void WriteString(RootKey root, const std::string& key, const std::string& name,
                   const std::string& data) override;
  std::optional<std::uint32_t> ReadDword(RootKey root, const std::string& key,
                                         const std::string& name) override;
  void WriteDword(RootKey root, const std::string& key, const std::string& name,
                  std::uint32_t data) override;
  std::optional<RawRegistryValue> ReadRaw(RootKey root, const std::string& key,
                                          const std::string& name) override;
  void WriteRaw(RootKey root, const std::string& key, const std::string& name,
                const RawRegistryValue& value) override;

  // Seeding, for tests and for loading registry files: creates the key with its
  // parents and stores the value, on either root, whatever is denied. A key
  // deeper than kMaxKeyDepth throws RegistryError, here as in CreateKey.
  void SeedKey(RootKey root, const std::string& key);
  void SeedString(RootKey root, const std::string& key, const std::string& name,
                  const std::string& data);
  void SeedDword(RootKey root, const std::string& key, const std::string& name, std::uint32_t data);
  void SeedBinary(RootKey root, const std::string& key, const std::string& name,
                  const std::vector<std::uint8_t>& data);
  void SeedValue(RootKey root, const std::string& key, const StoredValue& value);
  // Removal past every restriction; false when there was nothing to remove.
  // The root itself ("" or "\") loses its keys and values but stays.
  bool RemoveKeyTree(RootKey root, const std::string& key);
  bool RemoveValue(RootKey root, const std::string& key, const std::string& name);

  // Makes writes to the key fail: it opens read-only only, values in it cannot
  // be stored or deleted, no key can be created in it and, while it does not
  // exist, it cannot be created. Existing keys below it are not affected.
  void DenyWrites(RootKey root, const std::string& key);
  // Makes storing or deleting this one value fail.
  void DenyValueWrites(RootKey root, const std::string& key, const std::string& name);
  // Lets HKEY_LOCAL_MACHINE be written through the Registry interface, as an
  // administrator could (off by default).
  void AllowLocalMachineWrites(bool allow);

  // Inspection. Every key of the root, parents before children, siblings in
  // case-insensitive name order; written with a leading backslash and the case
  // each level was created with. The root itself is not listed.
  std::vector<std::string> KeyPaths(RootKey root) const;
  // The key's values in enumeration order; empty when the key does not exist.
  std::vector<StoredValue> Values(RootKey root, const std::string& key) const;
  std::optional<StoredValue> FindValue(RootKey root, const std::string& key,
                                       const std::string& name) const;
  // True when neither root holds a key or a value.
  bool Empty() const;

 private:
  struct Key;
  Key* Find(RootKey root, const std::string& key) const;
  Key* CreatePath(RootKey root, const std::string& key, bool check_rights);
  bool WritesDenied(RootKey root, const std::string& key) const;
  bool ValueWritesDenied(RootKey root, const std::string& key, const std::string& name) const;

  std::unique_ptr<Key> current_user_;
  std::unique_ptr<Key> local_machine_;
  std::set<std::pair<RootKey, std::string>> denied_keys_;    // folded paths
  std::set<std::pair<RootKey, std::string>> denied_values_;  // folded path + '\n' + name
  bool local_machine_writable_ = false;
};

// Compares names as the registry does: ASCII letters without regard to case.
bool RegistryNamesEqual(const std::string& a, const std::string& b);

}  // namespace platform
