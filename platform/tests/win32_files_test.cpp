/*
 * Checks the file and process facets against the real system: one test takes a temporary file from
 * absent through written and read back to deleted, the other compares what the process facet
 * reports with this test program.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

TEST(Win32Files, WriteReadAppendDeleteOnTheRealFileSystem) {
  auto host = MakeHostPlatform();
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  std::string path =
      std::string(temp) + "halvex-win32-files-test-" + std::to_string(GetCurrentProcessId()) + ".bin";
  Files& files = host->files();
  // A file left by an earlier process with the same id would make the next open succeed.
  files.Delete(path);
  uint32_t error = 0;
  EXPECT_EQ(files.Open(path, OpenMode::kReadExisting, &error), nullptr);
  EXPECT_EQ(error, win_error::kFileNotFound);
  {
    auto file = files.Open(path, OpenMode::kCreateAlways);
    ASSERT_NE(file, nullptr);
    // Writing at 4 first leaves bytes 0 to 3 to be filled by the second write; Append then lands
    // at 4 + 5 = 9, giving 10 bytes.
    ASSERT_TRUE(file->WriteAt(4, "world", 5));
    ASSERT_TRUE(file->WriteAt(0, "helo", 4));
    ASSERT_TRUE(file->Append("!", 1));
    EXPECT_EQ(file->Size(), 10u);
  }
  std::string content;
  ASSERT_TRUE(ReadWholeFile(files, path, &content));
  EXPECT_EQ(content, "heloworld!");
  EXPECT_TRUE(files.Delete(path));
  EXPECT_FALSE(files.Exists(path));
}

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
