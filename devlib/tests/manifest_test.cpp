/*
 * Checks how the disc image's path is chosen: from the manifest beside the library where it is
 * usable, otherwise beside the host program. The tests build a ManifestPc, write files into its
 * virtual drives by Windows path, and put a ManifestReader from Reader() through LoadManifest,
 * ReadManifestSettings or ResolveIsoPath. ResolveIsoPath needs no earlier load, because it reads
 * the manifest itself. The host program and the library sit in different folders, so an expected
 * path shows which of the two it was built from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devlib/manifest.h"
#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::devlib {
namespace {

using platform::VirtualPc;
using platform::VirtualPcConfig;
using platform::testing::TempFolder;

// A virtual PC whose library sits in its own folder, away from the host program.
struct ManifestPc {
  ManifestPc() : folder("manifest") {
    VirtualPcConfig config;
    config.root = folder.path();
    config.executable_path = "C:\\Apps\\Host\\Host.exe";
    config.library_path = "C:\\Vendor\\Lib\\8317TR.dll";
    pc = std::make_unique<VirtualPc>(config);
    // Made here so that the library's folder exists even in a test that writes no file.
    std::filesystem::create_directories(pc->HostPath("C:\\Vendor\\Lib"));
  }
  void Write(const std::string& windows_path, const std::string& content) {
    std::filesystem::path host = pc->HostPath(windows_path);
    // An output stream does not create missing folders, so the parents are made first.
    std::filesystem::create_directories(host.parent_path());
    // Binary mode keeps \r\n as given on every host, and the temporary stream closes at the end of
    // the statement, so the content is on disk before a reader looks.
    std::ofstream(host, std::ios::binary) << content;
  }
  void WriteManifest(const std::string& content) { Write("C:\\Vendor\\Lib\\QuboManifest.xml", content); }
  ManifestReader Reader() { return ManifestReader(pc->files(), pc->process(), errors); }

  // Must stay above pc: members are destroyed in reverse order, so the virtual PC goes before the
  // folder it lives in.
  TempFolder folder;
  std::unique_ptr<VirtualPc> pc;
  XmlErrorState errors;
};

TEST(Manifest, ModuleFolder) {
  struct Case {
    const char* module;
    const char* folder;
  };
  // The edges of the rule: a trailing backslash does not count as the separator, so "C:\Vendor\"
  // gives "C:"; a name without a backslash comes back whole; one with only a leading backslash
  // gives an empty folder.
  const Case cases[] = {
      {"C:\\Vendor\\Lib\\8317TR.dll", "C:\\Vendor\\Lib"},
      {"C:\\Vendor\\", "C:"},
      {"8317TR.dll", "8317TR.dll"},
      {"\\8317TR.dll", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleFolder(c.module), c.folder) << c.module;
}

TEST(Manifest, WithoutManifestTheImageIsBesideTheHostProgram) {
  ManifestPc pc;
  auto reader = pc.Reader();
  EXPECT_EQ(reader.LoadManifest(), 0);
  EXPECT_FALSE(reader.ReadManifestSettings().usable);
  // No Tavrin.ISO was written, so the fallback path is returned without the file having to exist.
  EXPECT_EQ(reader.ResolveIsoPath(), "C:\\Apps\\Host\\Tavrin.ISO");
}

TEST(Manifest, RelativePathsAreJoinedToTheLibraryFolder) {
  ManifestPc pc;
  // The image has to exist: a manifest path whose file is missing comes back empty.
  pc.Write("C:\\Vendor\\Lib\\Images\\R&D disc.iso", "iso");
  // Windows layout with CRLF and tabs, and an entity in the value.
  pc.WriteManifest(
      "<?xml version=\"1.0\"?>\r\n<CustomSetup>\r\n\t<ClientISOFilePath>Images\\R&amp;D disc.iso"
      "</ClientISOFilePath>\r\n</CustomSetup>\r\n");
  auto reader = pc.Reader();
  EXPECT_EQ(reader.LoadManifest(), 1);
  ManifestSettings settings = reader.ReadManifestSettings();
  EXPECT_TRUE(settings.usable);
  EXPECT_EQ(settings.host_app_path, "");
  EXPECT_EQ(settings.iso_path, "C:\\Vendor\\Lib\\Images\\R&D disc.iso");
  EXPECT_EQ(reader.ResolveIsoPath(), "C:\\Vendor\\Lib\\Images\\R&D disc.iso");
}

TEST(Manifest, AbsolutePathsAreTakenAsTheyAre) {
  ManifestPc pc;
  pc.Write("D:\\Media\\disc.iso", "iso");
  pc.Write("C:\\Apps\\Setup\\run.exe", "exe");
  pc.WriteManifest(
      "<CustomSetup><HostAutoStartedApp>C:\\Apps\\Setup\\run.exe</HostAutoStartedApp>"
      "<ClientISOFilePath>d:\\media\\DISC.iso</ClientISOFilePath></CustomSetup>");
  // No LoadManifest call comes first, so reading the settings loads the manifest by itself.
  ManifestSettings settings = pc.Reader().ReadManifestSettings();
  EXPECT_TRUE(settings.usable);
  EXPECT_EQ(settings.host_app_path, "C:\\Apps\\Setup\\run.exe");
  // The file was written as D:\Media\disc.iso: the lookup ignores case, and the manifest's own
  // spelling is returned.
  EXPECT_EQ(settings.iso_path, "d:\\media\\DISC.iso");
}

TEST(Manifest, MissingImageWithAnExistingHostAppGivesNoImage) {
  ManifestPc pc;
  pc.Write("C:\\Vendor\\Lib\\run.exe", "exe");
  // The fallback exists here, so the empty result below cannot come from its absence.
  pc.Write("C:\\Apps\\Host\\Tavrin.ISO", "fallback");
  pc.WriteManifest(
      "<CustomSetup><HostAutoStartedApp>run.exe</HostAutoStartedApp>"
      "<ClientISOFilePath>missing.iso</ClientISOFilePath></CustomSetup>");
  auto reader = pc.Reader();
  ManifestSettings settings = reader.ReadManifestSettings();
  EXPECT_TRUE(settings.usable);
  EXPECT_EQ(settings.host_app_path, "C:\\Vendor\\Lib\\run.exe");
  EXPECT_EQ(settings.iso_path, "");
  // The fallback beside the host program is not used: the device gets zero sectors.
  EXPECT_EQ(reader.ResolveIsoPath(), "");
}

TEST(Manifest, UnusableManifestsFallBackBesideTheHostProgram) {
  struct Case {
    const char* manifest;
    int loaded;
  };
  const Case cases[] = {
      // Another top element: loaded, but both values are empty.
      {"<Setup><ClientISOFilePath>disc.iso</ClientISOFilePath></Setup>", 1},
      // Leading spaces before a drive letter: absolute, kept with its spaces, and so not found.
      {"<CustomSetup><ClientISOFilePath>  C:\\Vendor\\Lib\\disc.iso</ClientISOFilePath></CustomSetup>", 1},
      {"", 0},
      {"not xml at all", 0},
  };
  for (const auto& c : cases) {
    ManifestPc pc;
    // The image exists in each case, so a rejection comes from the manifest's text.
    pc.Write("C:\\Vendor\\Lib\\disc.iso", "iso");
    pc.WriteManifest(c.manifest);
    auto reader = pc.Reader();
    EXPECT_EQ(reader.LoadManifest(), c.loaded) << c.manifest;
    ManifestSettings settings = reader.ReadManifestSettings();
    EXPECT_FALSE(settings.usable) << c.manifest;
    EXPECT_EQ(settings.iso_path, "") << c.manifest;
    EXPECT_EQ(reader.ResolveIsoPath(), "C:\\Apps\\Host\\Tavrin.ISO") << c.manifest;
  }
}

TEST(Manifest, EachCallReadsTheManifestAfresh) {
  ManifestPc pc;
  pc.Write("C:\\Vendor\\Lib\\one.iso", "iso");
  pc.WriteManifest("<CustomSetup><ClientISOFilePath>one.iso</ClientISOFilePath></CustomSetup>");
  auto reader = pc.Reader();
  EXPECT_EQ(reader.ResolveIsoPath(), "C:\\Vendor\\Lib\\one.iso");
  // The same reader is asked again, so a path kept from the first call would show here.
  std::filesystem::remove(pc.pc->HostPath("C:\\Vendor\\Lib\\QuboManifest.xml"));
  EXPECT_EQ(reader.ResolveIsoPath(), "C:\\Apps\\Host\\Tavrin.ISO");
}

}  // namespace
}  // namespace halvex::devlib
