/*
 * Reads, writes, lists and deletes registry keys and values below one of two root handles that are
 * fixed at construction. Each operation opens the key afresh through a local RegKey, with the
 * rights it needs and kView added, so no key stays open between calls and the roots are the only
 * state. When a key cannot be opened, reads, listings and deletions answer with nothing or false,
 * whatever the cause, while the write calls throw RegistryError through Fail. Only CreateKey makes
 * a key: the write calls need it to exist already.
 */
#include "platform/win32/win32_registry.h"

#include "platform/win32/newer_windows.h"

#include "platform/win32/reg_key.h"
#include "platform/win32/system_message.h"

namespace platform {

namespace {

// Never returns, so callers go on after it as if the result were success. The path is shown in the
// same relative form that was opened.
[[noreturn]] void Fail(const std::string& what, RootKey root, const std::string& key, LONG error) {
  throw RegistryError(what + " " + RootName(root) + "\\" + RelativeKeyPath(key) + ": " +
                      SystemMessage(static_cast<std::uint32_t>(error)));
}

}  // namespace

Win32Registry::Win32Registry()
    : roots_{RootHandle(RootKey::CurrentUser), RootHandle(RootKey::LocalMachine)} {}

void* Win32Registry::Root(RootKey root) const {
  return root == RootKey::CurrentUser ? roots_.current_user : roots_.local_machine;
}

// Hands back the system's result code instead of throwing, so each caller decides whether a failed
// open is an ordinary answer or an error. Adding kView here keeps all callers in one view;
// CreateKey and DeleteEmptyKey do not delete or create through this method and must pass kView
// themselves.
long Win32Registry::OpenKey(RegKey& key, RootKey root, const std::string& path,
                            unsigned long access) const {
  return key.Open(static_cast<HKEY>(Root(root)), RelativeKeyPath(path), access | kView);
}

bool Win32Registry::KeyExists(RootKey root, const std::string& key) {
  RegKey opened;
  return OpenKey(opened, root, key, KEY_READ) == ERROR_SUCCESS;
}

// Creates nothing. False covers a missing key as well as one that exists but refuses full access
// to this user.
bool Win32Registry::KeyOpensForWrite(RootKey root, const std::string& key) {
  RegKey opened;
  return OpenKey(opened, root, key, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

RegistryValue Win32Registry::ReadValue(RootKey root, const std::string& key,
                                       const std::string& name) {
  return ValueOf(ReadRaw(root, key, name));
}

// A missing key or value gives nullopt; a value that exists but cannot be read throws.
std::optional<RawRegistryValue> Win32Registry::ReadRaw(RootKey root, const std::string& key,
                                                       const std::string& name) {
  RegKey opened;
  if (OpenKey(opened, root, key, KEY_READ) != ERROR_SUCCESS) return std::nullopt;

  // The value may change size between the two calls: ask again until it fits.
  // The buffer has a byte to spare, for the zero the system may add to text
  // that was stored without one (it is not counted in the size).
  RawRegistryValue value;
  DWORD type = REG_NONE;
  // Starts as ERROR_MORE_DATA only to enter the loop. If the value still outgrows the buffer on
  // the eighth try, this code remains and ends in Fail.
  LONG result = ERROR_MORE_DATA;
  for (int attempt = 0; attempt < 8 && result == ERROR_MORE_DATA; ++attempt) {
    DWORD size = 0;
    result = RegQueryValueExA(opened.Handle(), name.c_str(), nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) break;
    // The extra byte also keeps the pointer from being null for an empty value, which would turn
    // the read into a mere size query. Five stored bytes give a buffer of six, cut back to five
    // after the read.
    value.bytes.assign(size + 1, 0);
    result =
        RegQueryValueExA(opened.Handle(), name.c_str(), nullptr, &type, value.bytes.data(), &size);
    if (result == ERROR_SUCCESS) value.bytes.resize(size);
  }
  if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (result != ERROR_SUCCESS) Fail("Cannot read value \"" + name + "\" of", root, key, result);
  value.type = type;
  return value;
}

std::vector<std::string> Win32Registry::ValueNames(RootKey root, const std::string& key) {
  std::vector<std::string> names;
  RegKey opened;
  if (OpenKey(opened, root, key, KEY_READ) != ERROR_SUCCESS) return names;

  DWORD longest = 0;
  RegQueryInfoKeyA(opened.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &longest, nullptr, nullptr, nullptr);
  // The longest length leaves out the terminating zero, hence the added one. If the query fails,
  // the buffer starts at 1 byte and the loop grows it to 258, then 772.
  std::string buffer(longest + 1, '\0');
  for (DWORD index = 0;;) {
    // Set anew each round: the call takes the buffer's size here and overwrites it with the name's
    // length, without the zero.
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG result = RegEnumValueA(opened.Handle(), index, &buffer[0], &length, nullptr, nullptr,
                                      nullptr, nullptr);
    if (result == ERROR_MORE_DATA && buffer.size() < 65536) {  // a longer name came meanwhile
      buffer.assign(buffer.size() * 2 + 256, '\0');
      // The index stays put, so the name that did not fit is asked for again.
      continue;
    }
    if (result != ERROR_SUCCESS) break;  // ERROR_NO_MORE_ITEMS at the end
    names.emplace_back(buffer.data(), length);
    ++index;
  }
  return names;
}

std::vector<std::string> Win32Registry::SubKeyNames(RootKey root, const std::string& key) {
  std::vector<std::string> names;
  RegKey opened;
  if (OpenKey(opened, root, key, KEY_READ) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    char name[256];  // a key name is at most 255 characters
    // Reset for each key, since the call replaces the capacity with the length of the name it
    // returned.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(opened.Handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;  // ERROR_NO_MORE_ITEMS at the end
    }
    names.emplace_back(name, length);
  }
  return names;
}

// True only when a value was really deleted; a value that does not exist gives false too.
bool Win32Registry::DeleteValue(RootKey root, const std::string& key, const std::string& name) {
  RegKey opened;
  if (OpenKey(opened, root, key, KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
  return RegDeleteValueA(opened.Handle(), name.c_str()) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteEmptyKey(RootKey root, const std::string& key) {
  // An empty relative path would mean the root itself, which is never deleted.
  if (RelativeKeyPath(key).empty()) return false;
  {
    // The inner block closes this handle before the deletion, since Windows keeps a deleted key
    // until its last handle is closed. Values must be counted here because deleting a key takes
    // its values along without complaint.
    RegKey opened;
    if (OpenKey(opened, root, key, KEY_READ) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyA(opened.Handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                         &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0 || values != 0) {
      return false;
    }
  }
  return DeleteRegistryKey(static_cast<HKEY>(Root(root)), RelativeKeyPath(key).c_str(), kView) ==
         ERROR_SUCCESS;
}

void Win32Registry::CreateKey(RootKey root, const std::string& key) {
  RegKey created;
  const LONG result =
      created.Create(static_cast<HKEY>(Root(root)), RelativeKeyPath(key), KEY_ALL_ACCESS | kView);
  if (result != ERROR_SUCCESS) Fail("Cannot create key", root, key, result);
}

void Win32Registry::WriteString(RootKey root, const std::string& key, const std::string& name,
                                const std::string& data) {
  RegKey opened;
  LONG result = OpenKey(opened, root, key, KEY_ALL_ACCESS);
  if (result != ERROR_SUCCESS) Fail("Cannot open key", root, key, result);
  // The stored size counts the terminating zero, as REG_SZ data should.
  result = RegSetValueExA(opened.Handle(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>(data.size() + 1));
  if (result != ERROR_SUCCESS) Fail("Cannot store value \"" + name + "\" in", root, key, result);
}

// Strict about the form: four bytes stored as REG_BINARY, or a REG_DWORD of two bytes, give
// nullopt. Longer data does not fit and fails in the call itself, with the same answer.
std::optional<std::uint32_t> Win32Registry::ReadDword(RootKey root, const std::string& key,
                                                      const std::string& name) {
  RegKey opened;
  if (OpenKey(opened, root, key, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExA(opened.Handle(), name.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&data), &size);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return std::nullopt;
  return data;
}

void Win32Registry::WriteDword(RootKey root, const std::string& key, const std::string& name,
                               std::uint32_t data) {
  RegKey opened;
  LONG result = OpenKey(opened, root, key, KEY_ALL_ACCESS);
  if (result != ERROR_SUCCESS) Fail("Cannot open key", root, key, result);
  const DWORD value = data;
  result = RegSetValueExA(opened.Handle(), name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (result != ERROR_SUCCESS) Fail("Cannot store value \"" + name + "\" in", root, key, result);
}

void Win32Registry::WriteRaw(RootKey root, const std::string& key, const std::string& name,
                             const RawRegistryValue& value) {
  RegKey opened;
  LONG result = OpenKey(opened, root, key, KEY_ALL_ACCESS);
  if (result != ERROR_SUCCESS) Fail("Cannot open key", root, key, result);
  // RegSetValueExA counts a zero that follows text stored without one, as if
  // the caller had forgotten it: a byte after the data that is not zero keeps
  // the value as given. The buffer is never null, also for no bytes at all.
  std::vector<std::uint8_t> data = value.bytes;
  // For the three bytes "abc" the buffer holds four, but the size passed below stays three, so the
  // 0xFF is never stored.
  data.push_back(0xFF);
  result = RegSetValueExA(opened.Handle(), name.c_str(), 0, value.type, data.data(),
                          static_cast<DWORD>(value.bytes.size()));
  if (result != ERROR_SUCCESS) Fail("Cannot store value \"" + name + "\" in", root, key, result);
}

}  // namespace platform
