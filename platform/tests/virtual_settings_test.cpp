// The registry and the INI files of a virtual PC.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ini_text.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/registry_file.h"

namespace halvex::platform {
namespace {

using testing::TempFolder;

// Calling this twice with the same root models a restart, as the second PC gets nothing from the
// first but the folder.
std::unique_ptr<VirtualPc> PcAt(const std::filesystem::path& root) {
  VirtualPcConfig config;
  config.root = root;
  return std::make_unique<VirtualPc>(config);
}

// Read as binary, so that line ends arrive just as they were written.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VirtualRegistry, SettingsSurviveARestartOfThePc) {
  TempFolder root("registry");
  {
    // The block destroys the first PC before the second is made, so the values read later can only
    // come from the folder.
    auto pc = PcAt(root.path());
    EXPECT_FALSE(pc->registry().KeyExists(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\"));
    // The last argument says whether to create a missing key. With false, a missing key gives null
    // and stays missing.
    EXPECT_EQ(pc->registry().OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", false), nullptr);
    auto key = pc->registry().OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", true);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->WriteString("CopyRight", "Morvane"));
    EXPECT_TRUE(key->WriteInteger("Mode", 0));
    EXPECT_TRUE(key->WriteInteger("PIPX", -480));
    EXPECT_TRUE(key->WriteInteger("mode", 2));  // names match without regard to case
    EXPECT_TRUE(key->WriteBinary("Blob", {0, 1, 0xFF}));
  }
  auto pc = PcAt(root.path());
  // Other case and no final backslash, yet the same key as the one created above.
  auto key = pc->registry().OpenKey(RegistryRoot::kCurrentUser, "software\\HALVEX", false);
  ASSERT_NE(key, nullptr);
  int32_t mode = 0, pipx = 0;
  EXPECT_TRUE(key->ReadInteger("Mode", &mode));
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(key->ReadInteger("PIPX", &pipx));
  EXPECT_EQ(pipx, -480);
  std::string copyright;
  EXPECT_TRUE(key->ReadString("copyright", &copyright));
  EXPECT_EQ(copyright, "Morvane");
  RegistryValue blob;
  EXPECT_TRUE(key->QueryValue("Blob", &blob));
  EXPECT_EQ(blob.type, RegistryType::kBinary);
  EXPECT_EQ(blob.data, (std::vector<uint8_t>{0, 1, 0xFF}));
  // Names come in the order they were first written. Writing "mode" replaced the value of "Mode"
  // and added no fifth name, and the first spelling stayed.
  EXPECT_EQ(key->ValueNames(), (std::vector<std::string>{"CopyRight", "Mode", "PIPX", "Blob"}));
  // The roots are separate trees: a key of the current user does not appear under the local
  // machine.
  EXPECT_EQ(pc->registry().OpenKey(RegistryRoot::kLocalMachine, "SOFTWARE\\Halvex", false), nullptr);
}

// The Desktop folder every PC names, which the program reads into a 258-byte buffer.
TEST(VirtualRegistry, EveryPcNamesItsDesktopFolder) {
  testing::VirtualPcFixture fixture;
  auto shell = fixture.pc->registry().OpenKey(
      RegistryRoot::kCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      false);
  ASSERT_NE(shell, nullptr);
  std::string desktop;
  // The value is a path on the virtual PC, so HostPath has to turn it into one of the host before
  // the file system can look for it.
  ASSERT_TRUE(shell->ReadString("Desktop", &desktop, 258));
  EXPECT_TRUE(std::filesystem::is_directory(fixture.pc->HostPath(desktop))) << desktop;
}

// Strings are kept whole; the ANSI calls see them in the PC's code page, as on Windows: "José" is
// "Jos\xe9" in Windows-1252 and "Jos?" on a Japanese PC (modelled as ASCII), the wide calls see it whole.
TEST(VirtualRegistry, TheAnsiCallsSeeTheCodePageTheWideOnesEveryCharacter) {
  for (uint32_t locale : {0x0409u, 0x0411u}) {
    TempFolder root("registry-code-page");
    VirtualPcConfig config;
    config.root = root.path();
    config.locale_id = locale;
    VirtualPc pc(config);
    auto key = pc.registry().OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\HalvexTest", true);
    // The text goes in as UTF-8. Its last character is in neither code page, so the ANSI read
    // gives "?" for it under both locales.
    ASSERT_TRUE(key->WriteUnicodeString("Name", "Jos\xc3\xa9 \xe6\x97\xa5"));
    std::string text;
    ASSERT_TRUE(key->ReadString("Name", &text));
    EXPECT_EQ(text, locale == 0x0409 ? "Jos\xe9 ?" : "Jos? ?");
    // The size counts characters with the terminator, not the nine bytes of UTF-8. With 6 there is
    // no room for the terminator, and the read fails instead of cutting the text.
    ASSERT_TRUE(key->ReadUnicodeString("Name", &text, 7));  // six characters and the terminator
    EXPECT_EQ(text, "Jos\xc3\xa9 \xe6\x97\xa5");
    EXPECT_FALSE(key->ReadUnicodeString("Name", &text, 6));
    // An ANSI write is decoded with the PC's code page: in Windows-1252 byte 0x80 is the euro sign
    // and 0xE9 is "é", while the ASCII model knows neither and stores "?" for both.
    ASSERT_TRUE(key->WriteString("Ansi", "\x80\xe9"));
    ASSERT_TRUE(key->ReadUnicodeString("Ansi", &text));
    EXPECT_EQ(text, locale == 0x0409 ? "\xe2\x82\xac\xc3\xa9" : "??");
  }
}

TEST(RegistryFile, GoldenText) {
  RegistryTree tree;
  RegistryTreeKey* halvex = tree.current_user.Child("SOFTWARE", true)->Child("Halvex", true);
  std::string copyright = "Mor\"va\\ne\n";
  halvex->SetValue("CopyRight", {RegistryType::kString, {copyright.begin(), copyright.end()}});
  // The data of a string value includes its terminating zero, and only then is it written as
  // quoted text. values.back() is the value just set, so this line has to follow it directly.
  halvex->values.back().second.data.push_back(0);
  // The bytes are little-endian: 2, 0, 0, 0 is written as 00000002.
  halvex->SetValue("Mode", {RegistryType::kDword, {2, 0, 0, 0}});
  halvex->SetValue("Blob", {RegistryType::kBinary, {0x01, 0xFF}});
  halvex->SetValue("Odd", {RegistryType::kString, {'a'}});  // no terminator: kept raw
  tree.local_machine.Child("Empty", true);
  // Quotes and backslashes get a backslash and the newline becomes \x0A, so a value always fits on
  // one line. Each key has its own heading, even with no values in it, or the empty key would be
  // lost on reading.
  const std::string golden =
      "Halvex virtual registry 1\n"
      "\n[HKEY_CURRENT_USER]\n"
      "\n[HKEY_CURRENT_USER\\SOFTWARE]\n"
      "\n[HKEY_CURRENT_USER\\SOFTWARE\\Halvex]\n"
      "\"CopyRight\"=\"Mor\\\"va\\\\ne\\x0A\"\n"
      "\"Mode\"=dword:00000002\n"
      "\"Blob\"=hex:01,ff\n"
      "\"Odd\"=hex(1):61\n"
      "\n[HKEY_LOCAL_MACHINE]\n"
      "\n[HKEY_LOCAL_MACHINE\\Empty]\n";
  EXPECT_EQ(SerializeRegistry(tree), golden);
  RegistryTree again;
  // Parsing the text and writing it again must give the same text, which covers the reader with
  // the same golden string, raw and empty entries included.
  ParseRegistry(golden, &again);
  EXPECT_EQ(SerializeRegistry(again), golden);
}

TEST(RegistryFile, ADamagedFileLosesOnlyItsBadLines) {
  RegistryTree tree;
  // "Orphan" stands before any heading, "Short" has one digit instead of eight, and "BadHex" has a
  // letter that is no hex digit. "Elsewhere" and "AlsoGood" are well formed but go with their
  // headings, an unsupported root and one without its closing bracket. They must not fall into the
  // key that was open before. The carriage return after "Good" does no harm.
  ParseRegistry(
      "garbage\n"
      "\"Orphan\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "\"Good\"=dword:0000000a\r\n"
      "\"Short\"=dword:1\n"
      "\"BadHex\"=hex:0g\n"
      "\"Unclosed=\"x\"\n"
      "\"Str\"=\"unterminated\n"
      "[HKEY_USERS\\B]\n"
      "\"Elsewhere\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\A\n"
      "\"AlsoGood\"=hex(7):\n",
      &tree);
  RegistryTreeKey* a = tree.current_user.Child("a", false);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->values.size(), 1u);
  EXPECT_EQ(a->values[0].first, "Good");
  EXPECT_EQ(a->values[0].second.data, (std::vector<uint8_t>{10, 0, 0, 0}));
  // A value without a heading must not end up in the root key either.
  EXPECT_TRUE(tree.current_user.values.empty());
}

TEST(VirtualRegistry, ReadsTheFileItLeft) {
  TempFolder root("registry-file");
  // The PC is a temporary that ends with this statement, so the file is read only after the PC is
  // gone.
  PcAt(root.path())
      ->registry()
      .OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex", true)
      ->WriteInteger("Mode", 1);
  std::string text = FileText(root.path() / "registry.txt");
  // "Software" keeps the case it was created with, by the PC's own Shell Folders key.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Halvex]\n\"Mode\"=dword:00000001\n"), std::string::npos)
      << text;
}

// An absent key is expected as nullopt, which is not the same as a key with an empty value.
struct IniCase {
  const char* content;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniText, FindsValuesAsTheProfileCallDoes) {
  // The value starts after the first "=", so "A=b=c" gives "b=c". "A=" is found and empty, while a
  // line without "=" is no key at all. Blanks inside the section brackets do not count.
  const IniCase cases[] = {
      {"[Menu]\nKVM PIP=0\n", "Menu", "KVM PIP", "0"},
      {"[menu]\r\nkvm pip = yes \r\n", "Menu", "KVM PIP", "yes"},  // case-insensitive names, blanks trimmed
      {"[Menu]\nKVM PIP=\" 1 \"\n", "Menu", "KVM PIP", " 1 "},     // one pair of quotes comes off
      {"[Menu]\nKVM PIP='1\n", "Menu", "KVM PIP", "'1"},           // unmatched quote stays
      {"[Menu]\nKVM PIP=1\nKVM PIP=0\n", "Menu", "KVM PIP", "1"},  // the first one wins
      {"[Other]\nKVM PIP=0\n[Menu]\nKM Switch=0\n", "Menu", "KVM PIP", std::nullopt},
      {"KVM PIP=0\n", "Menu", "KVM PIP", std::nullopt},  // outside any section
      {"[Menu]\nKVM PIP\n", "Menu", "KVM PIP", std::nullopt},
      {"\xEF\xBB\xBF[Menu]\nA=b=c", "Menu", "A", "b=c"},  // byte order mark, no final newline
      {"[ Menu ]\nA=\n", "Menu", "A", ""},
      {"", "Menu", "A", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindIniValue(c.content, c.section, c.key), c.expected) << c.content;
  }
}

TEST(VirtualIni, MissingFileOrKeyGivesTheDefault) {
  testing::VirtualPcFixture fixture;
  VirtualPc& pc = *fixture.pc;
  const std::string ini = "C:\\Program Files\\Halvex\\Halvex.INI";
  EXPECT_EQ(pc.ini().ReadString(ini, "Menu", "KVM PIP", "1"), "1");
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next read. That read sees it although the same PC has already answered for the missing
  // file.
  std::ofstream(pc.HostPath(ini)) << "[Menu]\nKVM PIP=0\n";
  EXPECT_EQ(pc.ini().ReadString(ini, "Menu", "KVM PIP", "1"), "0");
  EXPECT_EQ(pc.ini().ReadString(ini, "Menu", "KM Switch", "1"), "1");
  // Both the folder and the case differ from the path written above: ".\" is the program's folder,
  // and "Halvex.ini" has to find "Halvex.INI" even on a host with case-sensitive names.
  EXPECT_EQ(pc.ini().ReadString(".\\Halvex.ini", "Menu", "KVM PIP", "1"), "0") << "relative to the program";
  std::ofstream(pc.HostPath("C:\\Windows\\win.ini")) << "[A]\nB=c\n";
  EXPECT_EQ(pc.ini().ReadString("WIN.INI", "A", "B", ""), "c") << "a bare name is in the Windows folder";
}

}  // namespace
}  // namespace halvex::platform
