/*
 * Keeps the registry as a tree in memory and writes the whole tree to one file after a change.
 * OpenKey hands out key objects that hold a root and a path instead of a pointer into the tree;
 * each call on them finds the key again under the registry's mutex. Strings are stored as UTF-8
 * bytes with a closing zero, and the ANSI calls convert on the way in and out. The constructor
 * loads the file, or sets up a new PC when there is none.
 */
#include "platform/virtual/pc/virtual_registry.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/utf8.h"

namespace halvex::platform {
namespace {

constexpr uint32_t kInvalidData = 13;  // ERROR_INVALID_DATA: the value has another type
// ERROR_KEY_DELETED: the key object is still open but its key has left the tree.
constexpr uint32_t kKeyDeleted = 1018;

void SetError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
}

}  // namespace

// An open key. DeleteKeyTree may free the key's node at any time, so the object keeps the path and
// looks it up on each call; a deleted key then gives kKeyDeleted instead of a dangling pointer. If
// the same path is created again, the old object works on the new key.
class VirtualRegistryKey : public RegistryKey {
 public:
  VirtualRegistryKey(VirtualRegistry& registry, RegistryRoot root, std::vector<std::string> names)
      : registry_(registry), root_(root), names_(std::move(names)) {}

  bool ReadInteger(const std::string& name, int32_t* value, uint32_t* error) override {
    RegistryValue raw;
    if (!QueryValue(name, &raw, error)) return false;
    // The four bytes are little-endian: 2c 01 00 00 reads as 300. On failure *value is left as it
    // was.
    if (raw.type != RegistryType::kDword || raw.data.size() != 4) return Fail(error, kInvalidData);
    *value = static_cast<int32_t>(raw.data[0] | raw.data[1] << 8 | raw.data[2] << 16 |
                                  static_cast<uint32_t>(raw.data[3]) << 24);
    return true;
  }
  bool WriteInteger(const std::string& name, int32_t value, uint32_t* error) override {
    uint32_t bits = static_cast<uint32_t>(value);
    return Write(name,
                 {RegistryType::kDword,
                  {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                   static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)}},
                 error);
  }
  bool ReadString(const std::string& name, std::string* value, size_t buffer_size, uint32_t* error) override {
    std::string text;
    if (!ReadStored(name, &text, error)) return false;
    text = registry_.code_page_.FromUtf8(text);
    // Measured after the conversion, in code page bytes with the terminator: a text of 5 bytes
    // needs a buffer of 6.
    if (text.size() + 1 > buffer_size) return Fail(error, win_error::kMoreData);
    *value = text;
    return true;
  }
  // Goes through the Unicode write, so both kinds of call share one stored form.
  bool WriteString(const std::string& name, const std::string& value, uint32_t* error) override {
    return WriteUnicodeString(name, registry_.code_page_.ToUtf8(value), error);
  }
  bool ReadUnicodeString(const std::string& name, std::string* value, size_t buffer_units,
                         uint32_t* error) override {
    std::string text;
    if (!ReadStored(name, &text, error)) return false;
    // Counted in UTF-16 units, not in stored bytes: one character outside the basic plane takes 4
    // bytes in UTF-8 but 2 units, so it needs a buffer of 3.
    if (Utf16FromUtf8(text).size() + 1 > buffer_units) return Fail(error, win_error::kMoreData);
    *value = text;
    return true;
  }
  bool WriteUnicodeString(const std::string& name, const std::string& value, uint32_t* error) override {
    RegistryValue raw{RegistryType::kString, {value.begin(), value.end()}};
    // The terminator is part of the stored data, as Windows programs write it; ReadStored cuts it
    // off again.
    raw.data.push_back(0);
    return Write(name, std::move(raw), error);
  }
  bool WriteBinary(const std::string& name, const std::vector<uint8_t>& data, uint32_t* error) override {
    return Write(name, {RegistryType::kBinary, data}, error);
  }
  // Copies the value out under the lock, so the typed reads above can check and convert it without
  // holding the mutex. A missing key and a missing value give different errors.
  bool QueryValue(const std::string& name, RegistryValue* value, uint32_t* error) override {
    std::lock_guard lock(registry_.mutex_);
    RegistryTreeKey* key = registry_.Find(root_, names_, false);
    if (!key) return Fail(error, kKeyDeleted);
    RegistryValue* found = key->FindValue(name);
    if (!found) return Fail(error, win_error::kFileNotFound);
    *value = *found;
    return true;
  }
  bool DeleteValue(const std::string& name, uint32_t* error) override {
    std::lock_guard lock(registry_.mutex_);
    RegistryTreeKey* key = registry_.Find(root_, names_, false);
    if (!key) return Fail(error, kKeyDeleted);
    if (!key->DeleteValue(name)) return Fail(error, win_error::kFileNotFound);
    registry_.Save();
    return true;
  }
  std::vector<std::string> SubkeyNames() override {
    std::lock_guard lock(registry_.mutex_);
    std::vector<std::string> names;
    // A deleted key gives an empty list, just like a key without subkeys. The map is ordered by
    // lower-case name; the child holds the name to show.
    if (RegistryTreeKey* key = registry_.Find(root_, names_, false)) {
      for (const auto& [lower, child] : key->subkeys) names.push_back(child->name);
    }
    return names;
  }
  std::vector<std::string> ValueNames() override {
    std::lock_guard lock(registry_.mutex_);
    std::vector<std::string> names;
    if (RegistryTreeKey* key = registry_.Find(root_, names_, false)) {
      for (const auto& [name, value] : key->values) names.push_back(name);
    }
    return names;
  }

 private:
  static bool Fail(uint32_t* error, uint32_t code) {
    SetError(error, code);
    return false;
  }
  // A string value as kept: UTF-8, up to its first terminator (the system adds a missing one).
  bool ReadStored(const std::string& name, std::string* text, uint32_t* error) {
    // QueryValue takes the mutex itself, and std::mutex is not recursive, so this must not be
    // called with it held.
    RegistryValue raw;
    if (!QueryValue(name, &raw, error)) return false;
    if (raw.type != RegistryType::kString && raw.type != RegistryType::kExpandString) {
      return Fail(error, kInvalidData);
    }
    text->assign(raw.data.begin(), raw.data.end());
    // Without a zero, find returns npos and min keeps the full length; "ab\0cd" becomes "ab".
    text->resize(std::min(text->size(), text->find('\0')));
    return true;
  }
  // The one path for all value writes. It does not create a missing key, and it saves before the
  // lock is released, so files are written in the order of the changes.
  bool Write(const std::string& name, RegistryValue value, uint32_t* error) {
    std::lock_guard lock(registry_.mutex_);
    RegistryTreeKey* key = registry_.Find(root_, names_, false);
    if (!key) return Fail(error, kKeyDeleted);
    key->SetValue(name, std::move(value));
    registry_.Save();
    return true;
  }

  // A plain reference: the registry must outlive its open keys.
  VirtualRegistry& registry_;
  const RegistryRoot root_;
  // Lower-cased by OpenKey; empty for the root itself.
  const std::vector<std::string> names_;
};

VirtualRegistry::VirtualRegistry(std::filesystem::path file, uint32_t locale_id)
    : file_(std::move(file)), code_page_(locale_id) {
  std::ifstream in(file_, std::ios::binary);
  // A file that opens is taken as it is, and the defaults below are not added to it.
  if (in) {
    std::stringstream content;
    content << in.rdbuf();
    ParseRegistry(content.str(), &tree_);
    return;
  }
  // A fresh PC: what Windows itself keeps and the programs read.
  RegistryTreeKey* shell_folders =
      Find(RegistryRoot::kCurrentUser,
           SplitKeyPath("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"), true);
  std::string desktop = "C:\\Users\\User\\Desktop";
  RegistryValue value{RegistryType::kString, {desktop.begin(), desktop.end()}};
  value.data.push_back(0);
  shell_folders->SetValue("Desktop", std::move(value));
  // Find and Save run without the mutex here, as no other thread can reach the object before the
  // constructor ends.
  Save();
}

std::unique_ptr<RegistryKey> VirtualRegistry::OpenKey(RegistryRoot root, const std::string& path, bool create,
                                                      uint32_t* error) {
  std::vector<std::string> names = SplitKeyPath(path);
  std::lock_guard lock(mutex_);
  // Looked up before the creating Find, so that merely opening an existing key does not rewrite
  // the file.
  bool existed = Find(root, names, false) != nullptr;
  if (!Find(root, names, create)) {
    SetError(error, win_error::kFileNotFound);
    return nullptr;
  }
  if (!existed) Save();
  // Done only now, because Find above needs the caller's spelling for the keys it creates.
  for (auto& name : names) name = LowerAscii(name);
  return std::make_unique<VirtualRegistryKey>(*this, root, std::move(names));
}

bool VirtualRegistry::KeyExists(RegistryRoot root, const std::string& path) {
  std::lock_guard lock(mutex_);
  return Find(root, SplitKeyPath(path), false) != nullptr;
}

bool VirtualRegistry::DeleteKeyTree(RegistryRoot root, const std::string& path) {
  std::vector<std::string> names = SplitKeyPath(path);
  if (names.empty()) return false;  // a root cannot go
  std::lock_guard lock(mutex_);
  std::string last = names.back();
  names.pop_back();
  RegistryTreeKey* parent = Find(root, names, false);
  // Subkeys are filed under their lower-case names. For Software\A\B the parent is Software\A and
  // the entry "b" goes, with everything below it.
  if (!parent || parent->subkeys.erase(LowerAscii(last)) == 0) return false;
  Save();
  return true;
}

// Goes down one level per name. No names at all gives the root; with create, missing levels are
// added on the way.
RegistryTreeKey* VirtualRegistry::Find(RegistryRoot root, const std::vector<std::string>& names,
                                       bool create) {
  RegistryTreeKey* key = &tree_.Root(root);
  for (const auto& name : names) {
    key = key->Child(name, create);
    if (!key) return nullptr;
  }
  return key;
}

void VirtualRegistry::Save() {
  // Written beside and renamed over, so a crash mid-write leaves the previous file whole.
  std::filesystem::path temporary = file_;
  // The same folder keeps the rename within one file system.
  temporary += ".new";
  {
    // The inner block closes the stream before the rename, which Windows would refuse for a file
    // still open.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << SerializeRegistry(tree_);
    // After a failed write the old file stays in place. The change lives on in memory, and the
    // next Save writes the whole tree again.
    if (!out.flush()) return;
  }
  std::error_code ec;
  // The error_code form does not throw, so a failed rename leaves the old file too.
  std::filesystem::rename(temporary, file_, ec);
}

}  // namespace halvex::platform
