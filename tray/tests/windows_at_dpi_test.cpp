// Every window of the tray program on a PC at 150 % (144 DPI): each is its form resource's size
// scaled, placed when it shows, and the viewer's saved place is kept on the screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui_dpi.h"
#include "tray/tests/main_form_fixture.h"

namespace halvex::tray {
namespace {

using testing::Eventually;

class WindowsAtDpi : public testing::MainForm {
 protected:
  WindowsAtDpi() { dpi = 144; }
  platform::Bounds Bounds(const std::string& form) { return pc->ui().FindForm(form)->bounds; }
  bool Visible(const std::string& form) { return pc->ui().FindForm(form)->visible; }
  void ClickTray(int times) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(pc->ui().ClickTray());
    program->Idle();
  }
};

TEST_F(WindowsAtDpi, TheAboutWindowsStepsAreScaled) {
  Start();
  // 494 x 308 client pixels at 96 DPI are 741 x 462 here, with a frame of 5 and a caption of 39.
  EXPECT_EQ(Bounds("KVMForm"), (platform::Bounds{(1920 - 751) / 2, (1080 - 511) / 2, 751, 511}));
  ClickTray(11);
  EXPECT_TRUE(Visible("KVMForm"));
  EXPECT_EQ(Bounds("KVMForm"), (platform::Bounds{(1920 - 330) / 2, (1080 - 240) / 2, 330, 240}));
  ClickTray(20);
  EXPECT_EQ(Bounds("KVMForm"), (platform::Bounds{(1920 - 330) / 2, (1080 - 240) / 2, 750, 510}));
  platform::FormSnapshot about = *pc->ui().FindForm("KVMForm");
  for (const auto& control : about.controls) {
    if (control.name == "GetFW") {
      EXPECT_EQ(control.bounds, (platform::Bounds{200, 105, 113, 68}));
    } else if (control.name == "Image2") {
      EXPECT_EQ(control.bounds, (platform::Bounds{327, 12, 396, 444}));
    }
  }
}

TEST_F(WindowsAtDpi, KeyboardAndMouseWindowsAreScaledAndPlacedWhenShown) {
  Start();
  Arrive("DE");
  program->OnUi([&] { program->form()->nKMSClick(); });  // no peer: remote control shows both
  ASSERT_TRUE(Visible("MouseHide"));
  // 74 x 56 with only its corner of 5 (8 here) on the screen, under the parked pointer.
  EXPECT_EQ(Bounds("MouseHide"), (platform::Bounds{1920 - 8, 1080 - 8, 111, 84}));
  EXPECT_EQ(Bounds("RemoteForm"), (platform::Bounds{(1920 - 741) / 2, (1080 - 252) / 2, 741, 252}));
  // Moved while it showed, it comes back to its corner at its next showing.
  ASSERT_TRUE(pc->ui().ResizeForm("MouseHide", 10, 10));
  program->Idle();
  program->OnUi([&] { program->form()->km().LeaveRemoteControl(); });
  ASSERT_FALSE(Visible("MouseHide"));
  program->OnUi([&] { program->form()->nKMSClick(); });
  EXPECT_EQ(Bounds("MouseHide"), (platform::Bounds{1920 - 8, 1080 - 8, 111, 84}));
}

TEST_F(WindowsAtDpi, TheTransferWindowIsScaled) {
  Start();
  platform::Bounds bounds = Bounds("Transfer");
  EXPECT_EQ(bounds.width, 432);  // 288 x 136 client pixels (the virtual windows have no frame)
  EXPECT_EQ(bounds.height, 204);
}

TEST_F(WindowsAtDpi, ASavedViewerPlaceOffTheScreenIsMovedOntoIt) {
  MakePc();
  // Saved while a second monitor was on the right; it is gone now.
  auto key = pc->registry().OpenKey(platform::RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", true);
  ASSERT_TRUE(key);
  key->WriteInteger("PIPX", 2400);
  key->WriteInteger("PIPY", 300);
  key->WriteInteger("PIPW", 960);
  key->WriteInteger("PIPH", 540);
  key.reset();
  Start();
  Arrive("DE");
  LinkUp();
  ASSERT_TRUE(pc->ui().ClickMenuItem("nPIP"));
  ASSERT_TRUE(Eventually([&] { return Visible("SCRForm"); }));
  program->Idle();
  EXPECT_EQ(Bounds("SCRForm"), (platform::Bounds{1920 - 960, 300, 960, 540}));
}

}  // namespace
}  // namespace halvex::tray
