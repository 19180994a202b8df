// Registry: keys are opened for reading and writing, or for reading alone where writing is not allowed
// (HKEY_LOCAL_MACHINE for a normal user).
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <iterator>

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
    LONG status = RegQueryValueExW(key_, WideFromUtf8(name).c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&number), &size);
    if (status == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof number)) status = ERROR_INVALID_DATA;
    if (status == ERROR_MORE_DATA) status = ERROR_INVALID_DATA;  // bigger than an integer
    if (!Report(status, error)) return false;
    *value = static_cast<int32_t>(number);
    return true;
  }
  bool WriteInteger(const std::string& name, int32_t value, uint32_t* error) override {
    DWORD number = static_cast<DWORD>(value);
    return Report(RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&number), sizeof number),
                  error);
  }
  // The code-page pair is what the ANSI calls did, done with the wide ones: the system keeps every
  // string in UTF-16 and hands the code page's bytes out, a character it lacks as "?".
  bool ReadString(const std::string& name, std::string* value, size_t buffer_size, uint32_t* error) override {
    std::string utf8;
    if (!ReadUnicodeString(name, &utf8, 1 << 15, error)) return false;
    const std::wstring wide = WideFromUtf8(utf8);
    std::string text;
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
    if (length > 0) {
      text.resize(static_cast<size_t>(length));
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
    }
    if (text.size() + 1 > buffer_size) return Report(ERROR_MORE_DATA, error);
    *value = std::move(text);
    return true;
  }
  bool WriteString(const std::string& name, const std::string& value, uint32_t* error) override {
    std::wstring wide;
    int length = MultiByteToWideChar(CP_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0);
    if (length > 0) {
      wide.resize(static_cast<size_t>(length));
      MultiByteToWideChar(CP_ACP, 0, value.data(), static_cast<int>(value.size()), wide.data(), length);
    }
    return WriteWide(name, wide, error);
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
    return WriteWide(name, WideFromUtf8(value), error);
  }
  bool WriteBinary(const std::string& name, const std::vector<uint8_t>& data, uint32_t* error) override {
    return Report(RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, REG_BINARY, data.data(),
                                 static_cast<DWORD>(data.size())),
                  error);
  }
  bool QueryValue(const std::string& name, RegistryValue* value, uint32_t* error) override {
    const std::wstring wide_name = WideFromUtf8(name);
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data;
    // The value may grow between the two calls; ask again until it fits.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
      if (attempt == 8) break;
      data.resize(size);
      status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, data.data(), &size);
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
    return Report(RegDeleteValueW(key_, WideFromUtf8(name).c_str()), error);
  }
  std::vector<std::string> SubkeyNames() override {
    std::vector<std::string> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(std::size(name));
      if (RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.push_back(Utf8FromWide({name, length}));
    }
    return names;
  }
  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    std::vector<wchar_t> name(16384);
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(name.size());
      if (RegEnumValueW(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      names.push_back(Utf8FromWide({name.data(), length}));
    }
    return names;
  }

 private:
  bool WriteWide(const std::string& name, const std::wstring& wide, uint32_t* error) {
    return Report(RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(wide.c_str()),
                                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
                  error);
  }

  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> Win32Registry::OpenKey(RegistryRoot root, const std::string& path, bool create,
                                                    uint32_t* error) {
  const std::wstring clean = WideFromUtf8(CleanPath(path));
  HKEY key = nullptr;
  LONG status;
  if (create) {
    status = RegCreateKeyExW(RootKey(root), clean.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  } else {
    status = RegOpenKeyExW(RootKey(root), clean.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  }
  if (status == ERROR_ACCESS_DENIED) status = RegOpenKeyExW(RootKey(root), clean.c_str(), 0, KEY_READ, &key);
  if (!Report(status, error)) return nullptr;
  return std::make_unique<Win32RegistryKey>(key);
}

bool Win32Registry::KeyExists(RegistryRoot root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootKey(root), WideFromUtf8(CleanPath(path)).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool Win32Registry::DeleteKeyTree(RegistryRoot root, const std::string& path) {
  std::string clean = CleanPath(path);
  if (clean.empty()) return false;  // a root cannot go
  const std::wstring wide = WideFromUtf8(clean);
  if (RegDeleteTreeW(RootKey(root), wide.c_str()) != ERROR_SUCCESS) return false;
  return RegDeleteKeyW(RootKey(root), wide.c_str()) == ERROR_SUCCESS || !KeyExists(root, clean);
}

}  // namespace halvex::platform
