// Registry: keys are opened for reading and writing, or for reading alone where writing is not allowed
// (HKEY_LOCAL_MACHINE for a normal user).
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The system takes no empty names between backslashes, nor a trailing one.
std::string CleanPath(const std::string& path) {
  std::string clean;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && (clean.empty() || clean.back() == '\\')) continue;
    clean += path[i];
  }
  while (!clean.empty() && clean.back() == '\\') clean.pop_back();
  return clean;
}

bool Report(LONG status, uint32_t* error) {
  if (error) *error = static_cast<uint32_t>(status);
  return status == ERROR_SUCCESS;
}

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  bool ReadInteger(const std::string& name, int32_t* value, uint32_t* error) override {
    DWORD type = 0, number = 0, size = sizeof number;
    LONG status =
        RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof number)) status = ERROR_INVALID_DATA;
    if (status == ERROR_MORE_DATA) status = ERROR_INVALID_DATA;  // bigger than an integer
    if (!Report(status, error)) return false;
    *value = static_cast<int32_t>(number);
    return true;
  }
  bool WriteInteger(const std::string& name, int32_t value, uint32_t* error) override {
    DWORD number = static_cast<DWORD>(value);
    return Report(RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                 sizeof number),
                  error);
  }
  bool ReadString(const std::string& name, std::string* value, size_t buffer_size, uint32_t* error) override {
    std::string buffer(buffer_size, '\0');
    DWORD type = 0, size = static_cast<DWORD>(buffer_size);
    LONG status =
        RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
    // A stored string without its terminator needs one more byte than it occupies.
    if (status == ERROR_SUCCESS && (size == 0 || buffer[size - 1] != '\0') && size >= buffer_size) {
      status = ERROR_MORE_DATA;
    }
    if (!Report(status, error)) return false;
    buffer.resize(size);
    *value = buffer.substr(0, buffer.find('\0'));
    return true;
  }
  bool WriteString(const std::string& name, const std::string& value, uint32_t* error) override {
    return Report(RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  error);
  }
  bool ReadUnicodeString(const std::string& name, std::string* value, size_t buffer_units,
                         uint32_t* error) override {
    std::wstring buffer(buffer_units, L'\0');
    DWORD type = 0, size = static_cast<DWORD>(buffer_units * sizeof(wchar_t));
    LONG status = RegQueryValueExW(key_, WideFromUtf8(name).c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
    const size_t units = size / sizeof(wchar_t);
    if (status == ERROR_SUCCESS && (units == 0 || buffer[units - 1] != L'\0') && units >= buffer_units)
      status = ERROR_MORE_DATA;
    if (!Report(status, error)) return false;
    buffer.resize(units);
    *value = Utf8FromWide(buffer.substr(0, buffer.find(L'\0')));
    return true;
  }
  bool WriteUnicodeString(const std::string& name, const std::string& value, uint32_t* error) override {
    std::wstring wide = WideFromUtf8(value);
    return Report(RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(wide.c_str()),
                                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
                  error);
  }
  bool WriteBinary(const std::string& name, const std::vector<uint8_t>& data, uint32_t* error) override {
    return Report(
        RegSetValueExA(key_, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
        error);
  }
  bool QueryValue(const std::string& name, RegistryValue* value, uint32_t* error) override {
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data;
    // The value may grow between the two calls; ask again until it fits.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
      if (attempt == 8) break;
      data.resize(size);
      status = RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_SUCCESS) {
        data.resize(size);
        value->type = static_cast<RegistryType>(type);
        value->data = std::move(data);
        return Report(status, error);
      }
    }
    return Report(status, error);
  }
  bool DeleteValue(const std::string& name, uint32_t* error) override {
    return Report(RegDeleteValueA(key_, name.c_str()), error);
  }
  std::vector<std::string> SubkeyNames() override {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, length);
    }
    return names;
  }
  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    char name[16384];
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumValueA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, length);
    }
    return names;
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> Win32Registry::OpenKey(RegistryRoot root, const std::string& path, bool create,
                                                    uint32_t* error) {
  std::string clean = CleanPath(path);
  HKEY key = nullptr;
  LONG status;
  if (create) {
    status = RegCreateKeyExA(RootKey(root), clean.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  } else {
    status = RegOpenKeyExA(RootKey(root), clean.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  }
  if (status == ERROR_ACCESS_DENIED) status = RegOpenKeyExA(RootKey(root), clean.c_str(), 0, KEY_READ, &key);
  if (!Report(status, error)) return nullptr;
  return std::make_unique<Win32RegistryKey>(key);
}

bool Win32Registry::KeyExists(RegistryRoot root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKey(root), CleanPath(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool Win32Registry::DeleteKeyTree(RegistryRoot root, const std::string& path) {
  std::string clean = CleanPath(path);
  if (clean.empty()) return false;  // a root cannot go
  if (RegDeleteTreeA(RootKey(root), clean.c_str()) != ERROR_SUCCESS) return false;
  return RegDeleteKeyA(RootKey(root), clean.c_str()) == ERROR_SUCCESS || !KeyExists(root, clean);
}

}  // namespace halvex::platform
