/*
 * Checks how Windows paths map to host paths, that two virtual PCs share neither files nor debug
 * output, and how a settings file is read. The path test calls the mapping function directly,
 * while the others use a fixture with its own folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_paths.h"

namespace halvex::platform {
namespace {

using testing::VirtualPcFixture;

TEST(VirtualPaths, MapsDriveLettersAndRelativePathsUnderTheRoot) {
  std::filesystem::path root = "/r";
  const std::string cwd = "C:\\Program Files\\Halvex";
  EXPECT_EQ(MapWindowsPath(root, cwd, "C:\\XMLErrorLog.txt"), root / "C" / "XMLErrorLog.txt");
  EXPECT_EQ(MapWindowsPath(root, cwd, "e:/Open.bin"), root / "E" / "Open.bin");
  EXPECT_EQ(MapWindowsPath(root, cwd, ".\\Halvex_UG.ini"),
            root / "C" / "Program Files" / "Halvex" / "Halvex_UG.ini");
  EXPECT_EQ(MapWindowsPath(root, cwd, "\\Windows\\x"), root / "C" / "Windows" / "x");
  EXPECT_EQ(MapWindowsPath(root, cwd, "C:\\a\\..\\b"), root / "C" / "b");
  // Names that are no files on the PC's drives.
  EXPECT_TRUE(MapWindowsPath(root, cwd, "\\\\.\\E:").empty());
  // Climbing above the top of the drive gives an empty path, whereas the earlier a\..\b stays
  // inside the drive and becomes C/b.
  EXPECT_TRUE(MapWindowsPath(root, cwd, "C:\\..\\..\\etc\\passwd").empty());
  EXPECT_TRUE(MapWindowsPath(root, cwd, "C:\\a\\D:\\b").empty());
  EXPECT_TRUE(MapWindowsPath(root, cwd, "").empty());
}

TEST(VirtualPc, TwoPcsSideBySideKeepTheirOwnFilesAndDebugOutput) {
  VirtualPcFixture a("a"), b("b");
  ASSERT_TRUE(a.pc->files().Open("C:\\only-a.txt", OpenMode::kCreateAlways));
  EXPECT_TRUE(a.pc->files().Exists("C:\\only-a.txt"));
  EXPECT_FALSE(b.pc->files().Exists("C:\\only-a.txt"));
  a.pc->process().DebugOutput("UM::Open Success");
  EXPECT_EQ(a.pc->DebugLines(), std::vector<std::string>{"UM::Open Success"});
  EXPECT_TRUE(b.pc->DebugLines().empty());
  EXPECT_EQ(a.pc->process().ExecutablePath(), "C:\\Program Files\\Halvex\\Halvex.exe");
}

TEST(VirtualPcConfig, ReadsSettingsFile) {
  VirtualPcFixture f;
  {
    // The inner block closes the stream, so the text is on disk before LoadFile reads it.
    std::ofstream conf(f.folder.path() / "pc.conf");
    // The version is platform, major and minor: 1 is the Windows 95 and 98 family, and 4.10 is
    // Windows 98. The unknown key does not undo the settings read before it.
    conf << "# a Windows 98 PC\nversion = 1.4.10\nlibrary = D:\\lib\\8317TR.dll\nbogus = 1\n";
  }
  VirtualPcConfig config;
  config.LoadFile(f.folder.path() / "pc.conf");
  EXPECT_EQ(config.version.platform_id, 1u);
  EXPECT_EQ(config.version.major, 4u);
  EXPECT_EQ(config.library_path, "D:\\lib\\8317TR.dll");
}

}  // namespace
}  // namespace halvex::platform
