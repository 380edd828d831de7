/*
 * Keeps each root as a tree of Key nodes, with the values of a key in a vector. Lookups walk the
 * tree level by level through Find, and keys below the roots come into being only in CreatePath.
 * The Registry methods that write test the rights first and then change the tree, mostly through
 * the unrestricted Seed* and Remove* code, so the order of test and change matters. Denials live
 * apart from the tree as folded paths, so one can be set before its key exists and stays after the
 * key is removed.
 */
#include "platform/inproc/memory_registry.h"

#include <algorithm>

#include "platform/windows_path.h"

namespace platform {

namespace {

// Gives one spelling per key for the denial sets: "Software\App" becomes "\software\app", and the
// root, having no levels, becomes the empty string. Denials must be stored and looked up through
// this form, or a difference in letter case would miss them.
std::string FoldedPath(const std::string& key) {
  std::string path;
  for (const std::string& level : SplitKeyPath(key)) path += "\\" + LowerAscii(level);
  return path;
}

const char* RootName(RootKey root) {
  return root == RootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

[[noreturn]] void Fail(const std::string& what, RootKey root, const std::string& key) {
  throw RegistryError(what + " " + RootName(root) + "\\" + key + ": Access is denied.");
}

// Lowest byte first: 0x00010203 is stored as 03 02 01 00. ReadDword reverses this, so the two must
// change together.
std::string LittleEndian(std::uint32_t number) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

struct InMemoryRegistry::Key {
  std::string name;
  // Held by pointer so that a Key* stays valid while siblings are added and the vector grows.
  std::vector<std::unique_ptr<Key>> children;
  std::vector<StoredValue> values;

  Key* Child(const std::string& child_name) const {
    for (const auto& child : children)
      if (RegistryNamesEqual(child->name, child_name)) return child.get();
    return nullptr;
  }
  // The pointer leads into the values vector, so adding or erasing a value may invalidate it.
  StoredValue* Value(const std::string& value_name) {
    for (StoredValue& value : values)
      if (RegistryNamesEqual(value.name, value_name)) return &value;
    return nullptr;
  }
};

bool IsTextType(std::uint32_t type) {
  return type == reg_type::kString || type == reg_type::kExpandString ||
         type == reg_type::kMultiString;
}

bool RegistryNamesEqual(const std::string& a, const std::string& b) {
  return EqualIgnoringAsciiCase(a, b);
}

InMemoryRegistry::InMemoryRegistry()
    : current_user_(std::make_unique<Key>()), local_machine_(std::make_unique<Key>()) {}

// Defined here because destroying the unique_ptr members needs the complete Key type, which the
// header only declares.
InMemoryRegistry::~InMemoryRegistry() = default;

// Returns null as soon as a level is missing. A path with no levels gives the root itself, which
// always exists.
InMemoryRegistry::Key* InMemoryRegistry::Find(RootKey root, const std::string& key) const {
  Key* node = root == RootKey::CurrentUser ? current_user_.get() : local_machine_.get();
  for (const std::string& level : SplitKeyPath(key)) {
    node = node->Child(level);
    if (node == nullptr) return nullptr;
  }
  return node;
}

// Walks down the path, adding the levels that are missing, and returns the last one. A key that is
// already there is returned unchanged.
InMemoryRegistry::Key* InMemoryRegistry::CreatePath(RootKey root, const std::string& key,
                                                    bool check_rights) {
  // This refuses even a key that exists, while a denial on a single key matters below only when a
  // level has to be created.
  if (check_rights && root == RootKey::LocalMachine && !local_machine_writable_)
    Fail("Cannot create key", root, key);
  const std::vector<std::string> levels = SplitKeyPath(key);
  // Checked before the first level is added, so a path that is too deep leaves the tree as it was.
  if (levels.size() > kMaxKeyDepth) {
    throw RegistryError("Cannot create key " + std::string(RootName(root)) + "\\" +
                        key.substr(0, 100) + "...: it is nested " + std::to_string(levels.size()) +
                        " levels deep, more than the registry's " + std::to_string(kMaxKeyDepth));
  }
  Key* node = root == RootKey::CurrentUser ? current_user_.get() : local_machine_.get();
  std::string path;
  for (const std::string& level : levels) {
    // For "\A\B" the second round has parent "\A" and path "\A\B"; in the first round parent is
    // empty, which is the folded form of the root.
    const std::string parent = path;
    path += "\\" + level;
    Key* child = node->Child(level);
    if (child == nullptr) {
      // A missing level needs the right to create keys in its parent.
      if (check_rights && (WritesDenied(root, path) || WritesDenied(root, parent)))
        Fail("Cannot create key", root, key);
      // Levels added before a later one is refused stay in the tree.
      node->children.push_back(std::make_unique<Key>());
      child = node->children.back().get();
      child->name = level;
    }
    node = child;
  }
  return node;
}

bool InMemoryRegistry::WritesDenied(RootKey root, const std::string& key) const {
  if (root == RootKey::LocalMachine && !local_machine_writable_) return true;
  // Only the exact path is matched, so a denial on "\A" does not by itself cover an existing
  // "\A\B".
  return denied_keys_.count({root, FoldedPath(key)}) != 0;
}

bool InMemoryRegistry::ValueWritesDenied(RootKey root, const std::string& key,
                                         const std::string& name) const {
  // A value is covered by the denial of its key as well as by its own. The line feed in the entry
  // separates key path from value name: value "B" in "\A" is looked up as "\a", line feed, "b".
  return WritesDenied(root, key) ||
         denied_values_.count({root, FoldedPath(key) + "\n" + LowerAscii(name)}) != 0;
}

bool InMemoryRegistry::KeyExists(RootKey root, const std::string& key) {
  return Find(root, key) != nullptr;
}

bool InMemoryRegistry::KeyOpensForWrite(RootKey root, const std::string& key) {
  return Find(root, key) != nullptr && !WritesDenied(root, key);
}

RegistryValue InMemoryRegistry::ReadValue(RootKey root, const std::string& key,
                                          const std::string& name) {
  // A missing key or value returns this result with its kind untouched.
  RegistryValue result;
  Key* node = Find(root, key);
  StoredValue* value = node ? node->Value(name) : nullptr;
  if (value == nullptr) return result;
  // Multi-string values count as not text here, although IsTextType includes them for raw storage.
  if (value->type != reg_type::kString && value->type != reg_type::kExpandString) {
    result.kind = RegistryValue::Kind::NotText;
    return result;
  }
  result.kind = RegistryValue::Kind::Text;
  // Without a zero, find gives npos and substr keeps the whole text; with "ab", a zero and "cd",
  // the result is "ab".
  result.text = value->data.substr(0, value->data.find('\0'));
  return result;
}

std::vector<std::string> InMemoryRegistry::ValueNames(RootKey root, const std::string& key) {
  std::vector<std::string> names;
  for (const StoredValue& value : Values(root, key)) names.push_back(value.name);
  return names;
}

std::vector<std::string> InMemoryRegistry::SubKeyNames(RootKey root, const std::string& key) {
  std::vector<std::string> names;
  if (const Key* node = Find(root, key)) {
    for (const auto& child : node->children) names.push_back(child->name);
  }
  return names;
}

bool InMemoryRegistry::DeleteValue(RootKey root, const std::string& key, const std::string& name) {
  Key* node = Find(root, key);
  // A refused deletion and a missing value look the same to the caller: both return false.
  if (node == nullptr || ValueWritesDenied(root, key, name)) return false;
  auto found = std::find_if(node->values.begin(), node->values.end(),
                            [&](const StoredValue& v) { return RegistryNamesEqual(v.name, name); });
  if (found == node->values.end()) return false;
  node->values.erase(found);
  return true;
}

bool InMemoryRegistry::DeleteEmptyKey(RootKey root, const std::string& key) {
  const Key* node = Find(root, key);
  // Rights have to be tested here because RemoveKeyTree ignores them. The root is turned away too,
  // since it can never be deleted.
  if (node == nullptr || SplitKeyPath(key).empty() || WritesDenied(root, key)) return false;
  if (!node->children.empty() || !node->values.empty()) return false;
  return RemoveKeyTree(root, key);
}

void InMemoryRegistry::CreateKey(RootKey root, const std::string& key) {
  CreatePath(root, key, /*check_rights=*/true);
}

void InMemoryRegistry::WriteString(RootKey root, const std::string& key, const std::string& name,
                                   const std::string& data) {
  Key* node = Find(root, key);
  // SeedValue would create a missing key and ignore denials, so both are ruled out before it is
  // called.
  if (node == nullptr || WritesDenied(root, key)) Fail("Cannot open key", root, key);
  // The key itself is known to be writable by now, so only a denial of this one value can fail
  // here.
  if (ValueWritesDenied(root, key, name)) Fail("Cannot store value \"" + name + "\" in", root, key);
  SeedValue(root, key, StoredValue{name, reg_type::kString, data});
}

std::optional<std::uint32_t> InMemoryRegistry::ReadDword(RootKey root, const std::string& key,
                                                         const std::string& name) {
  Key* node = Find(root, key);
  StoredValue* value = node ? node->Value(name) : nullptr;
  // A value of another type or of a length other than four bytes is reported as absent.
  if (value == nullptr || value->type != reg_type::kDword || value->data.size() != 4) {
    return std::nullopt;
  }
  std::uint32_t data = 0;
  // Starts with the highest byte: 34 12 00 00 yields 0x1234. The cast to an unsigned byte keeps a
  // char above 0x7F from being sign-extended and filling the upper bits with ones.
  for (int i = 3; i >= 0; --i) data = (data << 8) | static_cast<std::uint8_t>(value->data[i]);
  return data;
}

void InMemoryRegistry::WriteDword(RootKey root, const std::string& key, const std::string& name,
                                  std::uint32_t data) {
  Key* node = Find(root, key);
  if (node == nullptr || WritesDenied(root, key)) Fail("Cannot open key", root, key);
  if (ValueWritesDenied(root, key, name)) Fail("Cannot store value \"" + name + "\" in", root, key);
  SeedValue(root, key, StoredValue{name, reg_type::kDword, LittleEndian(data)});
}

std::optional<RawRegistryValue> InMemoryRegistry::ReadRaw(RootKey root, const std::string& key,
                                                          const std::string& name) {
  const std::optional<StoredValue> value = FindValue(root, key, name);
  if (!value) return std::nullopt;
  RawRegistryValue raw{value->type,
                       std::vector<std::uint8_t>(value->data.begin(), value->data.end())};
  // Puts back the one zero that the stored form leaves out, so text "AB" reads as 41 42 00. Other
  // types return their bytes unchanged.
  if (IsTextType(value->type) && value->zero_terminated) raw.bytes.push_back(0);
  return raw;
}

void InMemoryRegistry::WriteRaw(RootKey root, const std::string& key, const std::string& name,
                                const RawRegistryValue& value) {
  Key* node = Find(root, key);
  if (node == nullptr || WritesDenied(root, key)) Fail("Cannot open key", root, key);
  if (ValueWritesDenied(root, key, name)) Fail("Cannot store value \"" + name + "\" in", root, key);
  StoredValue stored{name, value.type, std::string(value.bytes.begin(), value.bytes.end())};
  if (IsTextType(value.type)) {
    // Only one zero is taken off, so the bytes 41 00 00 are stored as 41 00 plus the flag, and
    // ReadRaw returns the original three. Empty data clears the flag and reads back empty.
    stored.zero_terminated = !stored.data.empty() && stored.data.back() == '\0';
    if (stored.zero_terminated) stored.data.pop_back();
  }
  SeedValue(root, key, stored);
}

void InMemoryRegistry::SeedKey(RootKey root, const std::string& key) {
  CreatePath(root, key, /*check_rights=*/false);
}

void InMemoryRegistry::SeedString(RootKey root, const std::string& key, const std::string& name,
                                  const std::string& data) {
  SeedValue(root, key, StoredValue{name, reg_type::kString, data});
}

void InMemoryRegistry::SeedDword(RootKey root, const std::string& key, const std::string& name,
                                 std::uint32_t data) {
  SeedValue(root, key, StoredValue{name, reg_type::kDword, LittleEndian(data)});
}

void InMemoryRegistry::SeedBinary(RootKey root, const std::string& key, const std::string& name,
                                  const std::vector<std::uint8_t>& data) {
  SeedValue(root, key, StoredValue{name, reg_type::kBinary, std::string(data.begin(), data.end())});
}

// The common end of the writing and seeding methods. It checks no rights, but a key nested too
// deep still throws from CreatePath.
void InMemoryRegistry::SeedValue(RootKey root, const std::string& key, const StoredValue& value) {
  Key* node = CreatePath(root, key, /*check_rights=*/false);
  if (StoredValue* existing = node->Value(value.name)) {
    // The stored name keeps its first spelling, as in the real registry.
    existing->type = value.type;
    existing->data = value.data;
    // Copied along with the data, or ReadRaw could add or drop a zero after a value is
    // overwritten.
    existing->zero_terminated = value.zero_terminated;
  } else {
    node->values.push_back(value);
  }
}

bool InMemoryRegistry::RemoveKeyTree(RootKey root, const std::string& key) {
  std::vector<std::string> levels = SplitKeyPath(key);
  Key* top = root == RootKey::CurrentUser ? current_user_.get() : local_machine_.get();
  // The root has no parent to be erased from, so it is emptied in place and the result says
  // whether it held anything.
  if (levels.empty()) {
    const bool had_anything = !top->children.empty() || !top->values.empty();
    top->children.clear();
    top->values.clear();
    return had_anything;
  }
  const std::string last = levels.back();
  levels.pop_back();
  std::string parent_path;
  // Rebuilds the path without its last level: "\A\B\C" gives "\A\B", and a single level gives the
  // empty path, which Find resolves to the root.
  for (const std::string& level : levels) parent_path += "\\" + level;
  Key* parent = Find(root, parent_path);
  if (parent == nullptr) return false;
  auto& children = parent->children;
  auto found = std::find_if(children.begin(), children.end(), [&](const std::unique_ptr<Key>& k) {
    return RegistryNamesEqual(k->name, last);
  });
  if (found == children.end()) return false;
  // Erasing the pointer destroys the key with its values and everything below it, so any Key* into
  // that subtree is dangling afterwards.
  children.erase(found);
  return true;
}

bool InMemoryRegistry::RemoveValue(RootKey root, const std::string& key, const std::string& name) {
  Key* node = Find(root, key);
  if (node == nullptr) return false;
  auto found = std::find_if(node->values.begin(), node->values.end(),
                            [&](const StoredValue& v) { return RegistryNamesEqual(v.name, name); });
  if (found == node->values.end()) return false;
  node->values.erase(found);
  return true;
}

void InMemoryRegistry::DenyWrites(RootKey root, const std::string& key) {
  denied_keys_.insert({root, FoldedPath(key)});
}

void InMemoryRegistry::DenyValueWrites(RootKey root, const std::string& key,
                                       const std::string& name) {
  // Must build the entry exactly as ValueWritesDenied does, or the denial is never found.
  denied_values_.insert({root, FoldedPath(key) + "\n" + LowerAscii(name)});
}

// Lifts or restores only the general refusal for this root; denials set on single keys and values
// keep applying.
void InMemoryRegistry::AllowLocalMachineWrites(bool allow) { local_machine_writable_ = allow; }

std::vector<std::string> InMemoryRegistry::KeyPaths(RootKey root) const {
  std::vector<std::string> paths;
  struct Walker {
    std::vector<std::string>& out;
    void Walk(const Key& node, const std::string& path) {
      // Sorts pointers to the children, so the stored creation order that SubKeyNames reports is
      // not disturbed.
      std::vector<const Key*> sorted;
      for (const auto& child : node.children) sorted.push_back(child.get());
      std::sort(sorted.begin(), sorted.end(), [](const Key* a, const Key* b) {
        return LowerAscii(a->name) < LowerAscii(b->name);
      });
      for (const Key* child : sorted) {
        const std::string child_path = path + "\\" + child->name;
        out.push_back(child_path);
        // Descends before the next sibling: with keys "b", "A" and "A\x" the list is "\A", "\A\x",
        // "\b". The depth limit in CreatePath bounds this recursion.
        Walk(*child, child_path);
      }
    }
  };
  Walker{paths}.Walk(root == RootKey::CurrentUser ? *current_user_ : *local_machine_, "");
  return paths;
}

std::vector<StoredValue> InMemoryRegistry::Values(RootKey root, const std::string& key) const {
  Key* node = Find(root, key);
  return node ? node->values : std::vector<StoredValue>{};
}

std::optional<StoredValue> InMemoryRegistry::FindValue(RootKey root, const std::string& key,
                                                       const std::string& name) const {
  Key* node = Find(root, key);
  StoredValue* value = node ? node->Value(name) : nullptr;
  if (value == nullptr) return std::nullopt;
  // Returns a copy, which stays valid when the registry changes later.
  return *value;
}

bool InMemoryRegistry::Empty() const {
  return current_user_->children.empty() && current_user_->values.empty() &&
         local_machine_->children.empty() && local_machine_->values.empty();
}

}  // namespace platform
