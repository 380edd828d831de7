// Registry writes that the Registry interface does not offer, for tests and
// for seeding: values of any type, HKEY_LOCAL_MACHINE, whole trees deleted. All
// in the 32-bit view, where Win32Registry looks. Windows-only.
//
// RegistrySandbox gives a test two private stand-ins for HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE: fresh keys under a key of its own, the real
// HKEY_CURRENT_USER\Software\KVL Test Sandbox <process>-<tick>-<count>,
// deleted with everything in it when the sandbox ends. A Win32Registry made
// with the sandbox's Roots() takes every key from them, so tests that run at the same
// time never meet, and nothing outlives a test (unless it crashes; each Wine
// run starts from a fresh prefix).
#pragma once

#include <string>

#include "platform/inproc/memory_registry.h"
#include "platform/registry.h"
#include "platform/win32/win32_registry.h"

namespace platform {

// On the real roots. Both throw RegistryError.
void SeedRegistryKey(RootKey root, const std::string& key);
void SeedRegistryValue(RootKey root, const std::string& key, const StoredValue& value);
// Deletes the key and everything below it; false when it was not there or
// could not be deleted.
bool DeleteRegistryTree(RootKey root, const std::string& key);
// Whether the key exists in the 64-bit view (where a 64-bit program looks).
bool KeyExistsIn64BitView(RootKey root, const std::string& key);

class RegistrySandbox {
 public:
  RegistrySandbox();  // throws RegistryError
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  void SeedKey(RootKey root, const std::string& key);
  void SeedValue(RootKey root, const std::string& key, const StoredValue& value);

  // Where the sandbox lives, under the real HKEY_CURRENT_USER.
  const std::string& Location() const { return location_; }
  // The open key that stands in for the root (an HKEY).
  void* RootHandle(RootKey root) const {
    return root == RootKey::CurrentUser ? current_user_ : local_machine_;
  }
  // Both stand-ins, for a Win32Registry that works inside the sandbox.
  RegistryRoots Roots() const { return {current_user_, local_machine_}; }

 private:
  std::string location_;
  void* current_user_ = nullptr;
  void* local_machine_ = nullptr;
};

}  // namespace platform
