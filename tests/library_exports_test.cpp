// Loads the shared library 8317TR the way a host does, resolves its ten exports by their plain names
// and checks the answers it gives while no cable is plugged in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "8317TR.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

namespace {

class SharedLibrary {
 public:
  SharedLibrary() {
#ifdef _WIN32
    handle_ = LoadLibraryA("8317TR.dll");
#else
    handle_ = dlopen(HALVEX_8317TR_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~SharedLibrary() {
#ifndef _WIN32
    if (handle_) dlclose(handle_);
#endif
  }
  bool loaded() const {
    return handle_ != nullptr;
  }
  template <typename Function>
  Function* Find(const char* name) {
#ifdef _WIN32
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<Function*>(dlsym(handle_, name));
#endif
  }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
};

TEST(LibraryExportsTest, TenExportsGiveTheNoDeviceAnswers) {
#ifndef _WIN32
  // A virtual PC of its own, so attach builds the whole instance (watcher included) and detach takes
  // it down again.
  char root[] = "/tmp/halvex-exports-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  setenv("HALVEX_PC_ROOT", root, 1);
#endif
  {
    SharedLibrary library;
    ASSERT_TRUE(library.loaded());
    auto notify = library.Find<decltype(KlyDll_RegistryDeviceNotify)>("KlyDll_RegistryDeviceNotify");
    auto read_info = library.Find<decltype(KlyDll_ReadDeviceInfo)>("KlyDll_ReadDeviceInfo");
    auto open = library.Find<decltype(KlyDll_Open8317)>("KlyDll_Open8317");
    auto close = library.Find<decltype(KlyDll_Close8317)>("KlyDll_Close8317");
    auto send = library.Find<decltype(KlyDll_SendData)>("KlyDll_SendData");
    auto read = library.Find<decltype(KlyDll_ReadData)>("KlyDll_ReadData");
    auto free_queues = library.Find<decltype(KlyDll_FreeTxRxQueue)>("KlyDll_FreeTxRxQueue");
    auto packet_size = library.Find<decltype(KlyDll_ReadPacketSize)>("KlyDll_ReadPacketSize");
    auto set_packet_size = library.Find<decltype(KlyDll_SetPacketSize)>("KlyDll_SetPacketSize");
    auto set_timeout = library.Find<decltype(KlyDll_SetApTimeOut)>("KlyDll_SetApTimeOut");
    for (void* f : {(void*)notify, (void*)read_info, (void*)open, (void*)close, (void*)send, (void*)read,
                    (void*)free_queues, (void*)packet_size, (void*)set_packet_size, (void*)set_timeout}) {
      ASSERT_NE(f, nullptr);
    }

    EXPECT_EQ(65520, packet_size());
    notify(nullptr, 1030, 1031, 1029);
    char info[256] = "untouched";
    EXPECT_EQ(0, read_info(info, sizeof info));
    EXPECT_STREQ(info, "untouched");
    EXPECT_EQ(0, set_timeout(10000));
    EXPECT_EQ(0, set_packet_size(127));
    EXPECT_EQ(0, open(1));
    unsigned char packet[KLYDLL_PACKET_SIZE] = {};
    EXPECT_EQ(-4, send(1, packet));
    EXPECT_EQ(-4, read(1, packet));
    EXPECT_EQ(-2, read(1, nullptr));
    free_queues(1);
    close(1);
  }  // unloaded here: attach and detach have both run
#ifndef _WIN32
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
#endif
}

}  // namespace
