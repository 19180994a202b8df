#include <gtest/gtest.h>

#include <windows.h>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

TEST(Win32Process, NamesTheRunningProgram) {
  auto host = MakeHostPlatform();
  std::string exe = host->process().ExecutablePath();
  EXPECT_NE(exe.find("platform_win32_test.exe"), std::string::npos) << exe;
  EXPECT_EQ(host->process().LibraryModulePath(), exe);  // linked statically into the test program
  EXPECT_FALSE(host->process().WindowsDirectory().empty());
  EXPECT_TRUE(host->process().Version().known);
}

}  // namespace
}  // namespace halvex::platform
