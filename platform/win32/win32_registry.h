// The Windows registry through the ANSI functions, in the 32-bit view. Each call
// opens the keys it needs and closes them before it returns.
//   read-only   = KEY_READ          (KeyExists, ReadValue, ValueNames)
//   full access = KEY_ALL_ACCESS    (KeyOpensForWrite, CreateKey, WriteString)
// Text values (REG_SZ, REG_EXPAND_SZ) are read as stored, without expanding
// references, up to the first zero; any other type is NotText. Raw values are
// read and written as the ANSI functions give them: text types in 8-bit text.
#pragma once

#include "platform/registry.h"

namespace platform {

class RegKey;

// The open keys (HKEYs) that a Win32Registry takes HKEY_CURRENT_USER's and
// HKEY_LOCAL_MACHINE's keys from.
struct RegistryRoots {
  void* current_user;
  void* local_machine;
};

class Win32Registry : public Registry {
 public:
  // On the real roots.
  Win32Registry();
  // On stand-ins for the roots (a test's private keys), which must stay open
  // as long as this object lives.
  explicit Win32Registry(const RegistryRoots& roots) : roots_(roots) {}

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

 private:
  void* Root(RootKey root) const;  // the HKEY that keys are taken from
  // RegOpenKeyExA below the root, in the 32-bit view; its result code.
  long OpenKey(RegKey& key, RootKey root, const std::string& path, unsigned long access) const;
  RegistryRoots roots_;
};

}  // namespace platform
