// Every shipped Windows binary carries the product's version block and the application manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The build passes host paths ('|'-separated); Wine reaches the host's root through the drive Z:.
std::vector<std::wstring> ShippedBinaries() {
  std::vector<std::wstring> paths;
  std::string list = HALVEX_SHIPPED_BINARIES;
  size_t start = 0;
  // The last path has no '|' after it, so its end is the list's size and the next start lies
  // beyond it: in "/out/a.exe|/out/b.dll" (21 characters) the pieces start at 0 and 11, and 22
  // ends the loop. An empty list yields no paths.
  while (start <= list.size()) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(start, end - start);
    if (!path.empty()) {
      if (path[0] == '/') path = "Z:" + path;
      std::wstring wide(path.begin(), path.end());
      // FileName cuts at the last backslash, so the slashes must go: "/out/a.exe" becomes
      // "Z:\out\a.exe", from which FileName gives "a.exe".
      for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
      }
      paths.push_back(wide);
    }
    start = end + 1;
  }
  return paths;
}

// Looks a string up in the US English, Unicode table (040904b0). A missing or empty string comes
// back empty, so the caller's check fails instead of a null pointer being read.
std::wstring StringValue(const std::vector<char>& block, const wchar_t* name) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

std::wstring FileName(const std::wstring& path) {
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // returned.
  return path.substr(path.find_last_of(L'\\') + 1);
}

TEST(WindowsResources, EveryShippedBinaryCarriesItsVersion) {
  auto binaries = ShippedBinaries();
  // Without this an empty list would skip the loop and pass; the other tests here do not check it.
  ASSERT_FALSE(binaries.empty());
  for (const auto& path : binaries) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (7u << 16) | 1u);
    EXPECT_EQ(StringValue(block, L"ProductName"), L"Halvex");
    EXPECT_EQ(StringValue(block, L"FileVersion"), L"1.0.7.1");
    EXPECT_FALSE(StringValue(block, L"FileDescription").empty());
    EXPECT_EQ(_wcsicmp(StringValue(block, L"OriginalFilename").c_str(), FileName(path).c_str()), 0);
  }
}

TEST(WindowsResources, EveryShippedBinaryCarriesTheManifest) {
  for (const auto& path : ShippedBinaries()) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    // Mapped as data: the binary's code does not run, yet its resources can be found.
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    bool is_library = _wcsicmp(path.c_str() + path.size() - 4, L".dll") == 0;
    // Programs carry it as resource 1, libraries as resource 2 (the loader's isolation-aware id).
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(is_library ? 2 : 1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    // The resource need not end in a zero, so its size bounds the text; the copy is made before
    // FreeLibrary unmaps it.
    std::string text(static_cast<const char*>(LockResource(LoadResource(module, found))),
                     SizeofResource(module, found));
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    // The highest rights the user has: an administrator's open the cable's drive for pass-through.
    EXPECT_NE(text.find("level=\"highestAvailable\""), std::string::npos);
    EXPECT_NE(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    FreeLibrary(module);
  }
}

// The shell shows a program's first icon group: the product's icon HALVEX.
TEST(WindowsResources, EveryShippedProgramShowsTheProductIcon) {
  for (const auto& path : ShippedBinaries()) {
    if (_wcsicmp(path.c_str() + path.size() - 4, L".exe") != 0) continue;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    std::string first;
    // The callback returns FALSE to stop after the first name. Without any icon group, first stays
    // empty and the comparison fails; a group numbered 1 would read as "#1".
    EnumResourceNamesA(
        module, MAKEINTRESOURCEA(14),  // RT_GROUP_ICON
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR context) -> BOOL {
          *reinterpret_cast<std::string*>(context) =
              IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
          return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&first));
    EXPECT_EQ(first, "HALVEX");
    HICON icon = static_cast<HICON>(LoadImageA(module, "HALVEX", IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
    FreeLibrary(module);
  }
}

}  // namespace
