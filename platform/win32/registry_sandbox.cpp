#include "platform/win32/registry_sandbox.h"

#include <atomic>

#include "platform/win32/reg_key.h"
#include "platform/win32/system_message.h"

namespace platform {

namespace {

// Each sandbox is a key of its own right under Software, with no parent
// shared between sandboxes: ending one deletes only its own tree, and so can
// never delete a key that another test is creating its sandbox under.
constexpr const char* kSandboxStem = "Software\\KVL Test Sandbox ";

[[noreturn]] void Fail(const std::string& what, const std::string& key, LONG error) {
  throw RegistryError(what + " " + key + ": " + SystemMessage(static_cast<std::uint32_t>(error)));
}

void SeedKeyUnder(HKEY base, const std::string& key) {
  RegKey created;
  const LONG result = created.Create(base, RelativeKeyPath(key), KEY_ALL_ACCESS | kView);
  if (result != ERROR_SUCCESS) Fail("Cannot create key", key, result);
}

// Creates the key when it is missing, so a value can be seeded without seeding its key first.
void SeedValueUnder(HKEY base, const std::string& key, const StoredValue& value) {
  RegKey created;
  LONG result = created.Create(base, RelativeKeyPath(key), KEY_ALL_ACCESS | kView);
  if (result != ERROR_SUCCESS) Fail("Cannot create key", key, result);
  // A copy, because a zero may be appended: the text "abc" with zero_terminated set is stored as 4
  // bytes.
  std::string data = value.data;
  // Text types are stored with their terminating zero, as the system stores them.
  if (IsTextType(value.type) && value.zero_terminated) data.push_back('\0');
  result =
      RegSetValueExA(created.Handle(), value.name.c_str(), 0, value.type,
                     reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  if (result != ERROR_SUCCESS) Fail("Cannot store value \"" + value.name + "\" in", key, result);
}

bool DeleteTreeUnder(HKEY base, const std::string& key) {
  const std::string path = RelativeKeyPath(key);
  {
    RegKey opened;
    if (opened.Open(base, path, KEY_ALL_ACCESS | kView) != ERROR_SUCCESS) return false;
    // With a null subkey this empties the opened key but leaves the key itself, which is deleted
    // by name below.
    if (RegDeleteTreeA(opened.Handle(), nullptr) != ERROR_SUCCESS) return false;
  }
  // The block above has closed its handle by now; Windows only marks a key for deletion while
  // handles to it are open.
  return RegDeleteKeyExA(base, path.c_str(), kView, 0) == ERROR_SUCCESS;
}

}  // namespace

void SeedRegistryKey(RootKey root, const std::string& key) {
  SeedKeyUnder(platform::RootHandle(root), key);
}

void SeedRegistryValue(RootKey root, const std::string& key, const StoredValue& value) {
  SeedValueUnder(platform::RootHandle(root), key, value);
}

bool DeleteRegistryTree(RootKey root, const std::string& key) {
  return DeleteTreeUnder(platform::RootHandle(root), key);
}

// False also covers a key that exists but cannot be opened for reading.
bool KeyExistsIn64BitView(RootKey root, const std::string& key) {
  RegKey opened;
  return opened.Open(platform::RootHandle(root), RelativeKeyPath(key),
                     KEY_READ | KEY_WOW64_64KEY) == ERROR_SUCCESS;
}

RegistrySandbox::RegistrySandbox() {
  static std::atomic<unsigned> counter{0};
  // The counter separates sandboxes made within one tick: process 1234 at tick 5000 gets
  // "1234-5000-0", then "1234-5000-1".
  location_ = std::string(kSandboxStem) + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
  // RegKey holds the handles until both keys exist, so a throw below closes whichever was opened.
  RegKey user, machine;
  LONG result = user.Create(HKEY_CURRENT_USER, location_ + "\\CurrentUser", KEY_ALL_ACCESS | kView);
  if (result == ERROR_SUCCESS)
    result =
        machine.Create(HKEY_CURRENT_USER, location_ + "\\LocalMachine", KEY_ALL_ACCESS | kView);
  if (result != ERROR_SUCCESS) {
    DeleteTreeUnder(HKEY_CURRENT_USER, location_);
    Fail("Cannot create the registry sandbox", location_, result);
  }
  // The sandbox owns the handles from here on.
  current_user_ = user.Release();
  local_machine_ = machine.Release();
}

RegistrySandbox::~RegistrySandbox() {
  RegCloseKey(static_cast<HKEY>(current_user_));
  RegCloseKey(static_cast<HKEY>(local_machine_));
  DeleteTreeUnder(HKEY_CURRENT_USER, location_);
}

void RegistrySandbox::SeedKey(RootKey root, const std::string& key) {
  SeedKeyUnder(static_cast<HKEY>(RootHandle(root)), key);
}

void RegistrySandbox::SeedValue(RootKey root, const std::string& key, const StoredValue& value) {
  SeedValueUnder(static_cast<HKEY>(RootHandle(root)), key, value);
}

}  // namespace platform
