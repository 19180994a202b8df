/*
 * Opens the first candidate that is a regular file with the host's loader and ties it to one
 * virtual PC. The module's optional attach function receives the PC right after loading, and its
 * optional detach function runs just before unloading.
 */
#include "platform/virtual/pc/virtual_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <system_error>

#include "platform/files.h"

namespace halvex::platform {
namespace {

// The host's own loader: dlopen, or LoadLibrary when the virtual PC runs inside a Windows test.
class HostModule {
 public:
  static std::unique_ptr<HostModule> Open(const std::filesystem::path& path) {
#ifdef _WIN32
    void* handle = LoadLibraryExW(path.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
#else
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // module's symbols from resolving those of modules loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::fprintf(stderr, "virtual PC: %s\n", dlerror());
#endif
    return handle ? std::unique_ptr<HostModule>(new HostModule(handle)) : nullptr;
  }
  ~HostModule() {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
  }
  void* Symbol(const std::string& name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
    return dlsym(handle_, name.c_str());
#endif
  }

 private:
  explicit HostModule(void* handle) : handle_(handle) {}
  void* handle_;
};

class VirtualLoadedLibrary : public LoadedLibrary {
 public:
  explicit VirtualLoadedLibrary(std::unique_ptr<HostModule> module) : module_(std::move(module)) {}
  // Detach must run in this body: module_ is destroyed after it, which releases the code that
  // detach lives in.
  ~VirtualLoadedLibrary() override {
    if (auto detach = reinterpret_cast<VirtualModuleDetach>(module_->Symbol(kVirtualModuleDetachSymbol)))
      detach();
  }
  void* Symbol(const std::string& name) override { return module_->Symbol(name); }

 private:
  std::unique_ptr<HostModule> module_;
};

}  // namespace

std::unique_ptr<LoadedLibrary> OpenVirtualLibrary(Platform& pc,
                                                  const std::vector<std::filesystem::path>& candidates,
                                                  uint32_t* error) {
  for (const auto& path : candidates) {
    std::error_code ec;
    // Empty paths, missing files and directories are skipped; the error_code overload keeps a
    // failed check from throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) continue;
    auto module = HostModule::Open(path);
    // A file that exists but does not load ends the search: with a broken first candidate and a
    // good second one, the result is kBadExeFormat and the second is not tried.
    if (!module) {
      if (error) *error = win_error::kBadExeFormat;
      return nullptr;
    }
    if (auto attach = reinterpret_cast<VirtualModuleAttach>(module->Symbol(kVirtualModuleAttachSymbol)))
      attach(&pc);
    return std::make_unique<VirtualLoadedLibrary>(std::move(module));
  }
  if (error) *error = win_error::kModuleNotFound;
  return nullptr;
}

}  // namespace halvex::platform
