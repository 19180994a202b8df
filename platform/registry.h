// Registry facet: keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE with typed values.
// Contract for every backend:
//  - Key paths use backslashes ("SOFTWARE\\Halvex\\"); a trailing backslash is ignored. Key and value
//    names are UTF-8, matched without regard to case and keep the case they were created with.
//  - Strings are in the system code page, as the ANSI registry calls give them; the Unicode pair
//    (ReadUnicodeString, WriteUnicodeString) keeps every character, in UTF-8, as the wide calls do.
//  - Failures return false (or null) and store the Windows error (win_error::, ERROR_MORE_DATA 234 when a
//    value does not fit the caller's buffer) in *error when given.
//  - Values written are visible to every later reader at once; the virtual PC keeps them in a file under
//    its root, so they survive a restart of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvex::platform {

enum class RegistryRoot : uint8_t { kCurrentUser, kLocalMachine };

// Value types (the Windows REG_ numbers).
enum class RegistryType : uint32_t { kNone = 0, kString = 1, kExpandString = 2, kBinary = 3, kDword = 4 };

namespace win_error {
inline constexpr uint32_t kMoreData = 234;
}  // namespace win_error

struct RegistryValue {
  RegistryType type = RegistryType::kNone;
  std::vector<uint8_t> data;  // as stored: a string includes its terminating zero
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Fails when the value is missing or is not a 32-bit integer.
  virtual bool ReadInteger(const std::string& name, int32_t* value, uint32_t* error = nullptr) = 0;
  virtual bool WriteInteger(const std::string& name, int32_t value, uint32_t* error = nullptr) = 0;
  // Reads a string value the way a query into a buffer of `buffer_size` bytes does: fails with
  // kMoreData when the string and its terminator do not fit. Fails when the value is no string.
  virtual bool ReadString(const std::string& name, std::string* value, size_t buffer_size = 1 << 16,
                          uint32_t* error = nullptr) = 0;
  virtual bool WriteString(const std::string& name, const std::string& value, uint32_t* error = nullptr) = 0;
  // The same through the wide calls, in UTF-8: a buffer of `buffer_units` UTF-16 units.
  virtual bool ReadUnicodeString(const std::string& name, std::string* value, size_t buffer_units = 1 << 15,
                                 uint32_t* error = nullptr) = 0;
  virtual bool WriteUnicodeString(const std::string& name, const std::string& value,
                                  uint32_t* error = nullptr) = 0;
  virtual bool WriteBinary(const std::string& name, const std::vector<uint8_t>& data,
                           uint32_t* error = nullptr) = 0;
  // Any value, raw.
  virtual bool QueryValue(const std::string& name, RegistryValue* value, uint32_t* error = nullptr) = 0;
  virtual bool DeleteValue(const std::string& name, uint32_t* error = nullptr) = 0;
  virtual std::vector<std::string> SubkeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens a key for reading and writing; with `create`, creates it and its missing parents.
  virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path, bool create,
                                               uint32_t* error = nullptr) = 0;
  virtual bool KeyExists(RegistryRoot root, const std::string& path) = 0;
  // Deletes a key with everything below it.
  virtual bool DeleteKeyTree(RegistryRoot root, const std::string& path) = 0;
};

}  // namespace halvex::platform
