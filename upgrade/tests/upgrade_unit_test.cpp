// The tool's portable pieces: the caption of each progress value, the texts' override order, and the
// device id taken from the device information.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/virtual_pc_fixture.h"
#include "upgrade/Unit1_device_info.h"
#include "upgrade/Unit1_progress.h"
#include "upgrade/Unit1_texts.h"

namespace halvex::upgrade {
namespace {

// One run from a fresh UpgradeProgress. An empty `last_caption` means that the last value leaves
// the caption alone, which is not the same as an empty text.
struct ProgressCase {
  const char* what;
  std::vector<int32_t> values;              // delivered in order
  std::optional<std::string> last_caption;  // what the last one shows
  uint8_t phase;
};

TEST(UpgradeProgress, CaptionOfEachValue) {
  const UpgradeTexts texts;
  // The percentage is value x 100 / 6553700 without its fraction: 3276850 gives 50, while 65536
  // gives 0.99998 and so 0. 102 sets phase 1, 201 sets phase 2 and each 200 adds one; a 200 that
  // arrives at phase 3 shows "Check ...", one that arrives at 2 or 4 shows the completion text.
  const ProgressCase cases[] = {
      {"half way in phase 1", {102, 6553700 / 2}, "Programing ... 50%", 1},
      {"all in phase 1", {102, 6553700}, "Programing ... 100%", 1},
      {"just under 1 %", {102, 65536}, "Programing ... 0%", 1},
      {"phase 2 progress", {102, 200, 201, 6553700 / 4}, "Verify ... 25%", 2},
      {"200 in phase 2 checks", {201, 200}, "Check ...", 3},
      {"200 in phase 3 completes", {201, 200, 200}, "Complete,Please Replug.", 4},
      {"200 in phase 1 completes", {102, 200}, "Complete,Please Replug.", 2},
      {"the stand-in's sequence ends checking", {102, 6553700, 200, 201, 6553700, 200}, "Check ...", 3},
      {"a value in phase 0 only logs", {6553700}, std::nullopt, 0},
      {"the phase start shows nothing", {102}, std::nullopt, 1},
      // 32-bit arithmetic: 50000000 x 100 wraps to 705032704, which is 107 %.
      {"the product wraps as in 32 bits", {102, 50000000}, "Programing ... 107%", 1},
      {"a negative value", {102, -6553700}, "Programing ... -100%", 1},
  };
  for (const auto& c : cases) {
    UpgradeProgress progress;
    std::optional<std::string> caption;
    // Each value overwrites the caption of the one before, so what is compared is the answer to
    // the last value, while the phase sums up all of them.
    for (int32_t value : c.values) caption = progress.Apply(value, texts);
    EXPECT_EQ(caption, c.last_caption) << c.what;
    EXPECT_EQ(progress.phase(), c.phase) << c.what;
  }
}

TEST(UpgradeProgress, PhaseGoesOnAcrossUpdates) {
  const UpgradeTexts texts;
  UpgradeProgress progress;
  for (int32_t value : {102, 200, 201, 200}) progress.Apply(value, texts);
  // A second update in the same run: its first 200 after 102 is phase 2 → ... never reset.
  progress.Apply(102, texts);
  // The first update ended in phase 3. The second 102 sets phase 1 and this 200 makes it 2; had
  // 102 left the phase alone, it would now be 4.
  EXPECT_EQ(progress.Apply(200, texts), "Complete,Please Replug.");
  EXPECT_EQ(progress.phase(), 2);
}

// Each test gets its own virtual PC, so an ini file written by one is not seen by the next.
class UpgradeTextsTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& content) {
    std::ofstream(fixture_.pc->HostPath(".\\Halvex_UG.ini"), std::ios::binary) << content;
  }
  platform::testing::VirtualPcFixture fixture_{"ug-texts"};
};

TEST_F(UpgradeTextsTest, BuiltInTextsWithoutAnIniFile) {
  // With no file at all, each text must fall back to the built-in one. 1033 is the Windows
  // language id for English (United States).
  UpgradeTexts texts = ReadUpgradeTexts(fixture_.pc->ini(), 1033);
  EXPECT_EQ(texts.caption, "Halvex upgrade tool");
  EXPECT_EQ(texts.user_memo[3], "Plug in device\u201cR\u201dport.");
  EXPECT_EQ(texts.btn_str, "Update");
  EXPECT_EQ(texts.bns4, "Complete,Please Replug.");
}

TEST_F(UpgradeTextsTest, LocaleSectionOverridesDefaultWhichOverridesBuiltIn) {
  WriteIni(
      "[Default]\nCaption=Firmware\nBtn_Str=Go\nBNS1=Writing\n"
      "[1041]\nBtn_Str=Kaishi\nBNS2=Kakunin\n"
      "[1033]\nCaption=English only\n");
  // 0x0411 is 1041 in decimal, the form in which the section is named. The [1033] section must
  // have no effect here, or the caption would be "English only".
  UpgradeTexts texts = ReadUpgradeTexts(fixture_.pc->ini(), 0x0411);
  EXPECT_EQ(texts.caption, "Firmware") << "from Default: the locale's section does not name it";
  EXPECT_EQ(texts.btn_str, "Kaishi") << "the locale's section wins over Default";
  EXPECT_EQ(texts.bns1, "Writing");
  EXPECT_EQ(texts.bns2, "Kakunin") << "only in the locale's section";
  EXPECT_EQ(texts.bns3, "Check ...") << "nowhere in the file: built in";
  EXPECT_EQ(texts.user_memo[0], "Welcome for your visiting !");
}

TEST_F(UpgradeTextsTest, TextsAreCutToTheProfileBuffer) {
  // The buffer leaves room for 255 bytes of text. The 300 x are simply cut there; the 254 y and
  // the two bytes of the accented letter make 256, so the cut falls inside that letter and it is
  // dropped whole, leaving 254.
  WriteIni("[Default]\nCaption=" + std::string(300, 'x') + "\nBNS1=" + std::string(254, 'y') + "\u00e9\n");
  UpgradeTexts texts = ReadUpgradeTexts(fixture_.pc->ini(), 1033);
  EXPECT_EQ(texts.caption, std::string(255, 'x'));
  EXPECT_EQ(texts.bns1, std::string(254, 'y')) << "no half character at the end";
}

// `present` says that a field with both its tags was found, `value` that its content is a 32-bit
// integer. A leading blank and a minus sign are accepted; 99999999999 is too large, so the field
// is present without a value. Without the closing tag there is no field, and of two devices the
// first counts.
TEST(UpgradeDeviceInfo, FirstDeviceId) {
  struct Case {
    std::string info;
    bool present;
    std::optional<int32_t> value;
  } cases[] = {
      {"<klydevice0><klydevid>7</klydevid></klydevice0><klydevice1><klydevid>9</klydevid></klydevice1>", true,
       7},
      {"<klydevid>12</klydevid>", true, 12},
      {"<klydevid> 3</klydevid>", true, 3},
      {"<klydevid>-2</klydevid>", true, -2},
      {"<klydevid>x1</klydevid>", true, std::nullopt},
      {"<klydevid></klydevid>", true, std::nullopt},
      {"<klydevid>99999999999</klydevid>", true, std::nullopt},
      {"<klydevid>4", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    DeviceIdField field = FirstDeviceId(c.info);
    // Compared apart from the value, because a missing field and one that holds no number both
    // come without a value.
    EXPECT_EQ(field.present, c.present) << c.info;
    EXPECT_EQ(field.value, c.value) << c.info;
  }
}

}  // namespace
}  // namespace halvex::upgrade
