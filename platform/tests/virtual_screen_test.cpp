// The virtual PC's screen and its control commands: a picture in, rectangles, PNG out, the palette,
// and the answers to bad arguments.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace halvex::platform {
namespace {

// Runs control commands against a PC with a screen of 4x2, small enough to check each of its eight
// pixels.
class VirtualScreenCommands : public ::testing::Test {
 protected:
  VirtualScreenCommands() {
    VirtualPcConfig config;
    config.root = folder_.path();
    config.screen_width = 4;
    config.screen_height = 2;
    pc_ = std::make_unique<VirtualPc>(config);
  }
  // Each command gets a new control object, so whatever one command leaves for the next must be
  // kept in the PC.
  std::string Run(const std::string& line) { return VirtualPcControl(*pc_).Execute(line); }
  // The comment in the header makes the reader skip one. The amount of pixel data is not compared
  // with the size, which lets a test write a picture that ends too early.
  std::string WritePpm(const std::string& name, int w, int h, const std::vector<uint8_t>& rgb) {
    std::string path = (folder_.path() / name).string();
    std::ofstream out(path, std::ios::binary);
    out << "P6\n# a comment\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return path;
  }
  // Declared before pc_ because members are destroyed in reverse order: the PC has to go before
  // its folder is deleted.
  testing::TempFolder folder_{"screen"};
  std::unique_ptr<VirtualPc> pc_;
};

TEST_F(VirtualScreenCommands, PictureRectanglesAndCapture) {
  std::vector<uint8_t> rgb = {0, 0, 0,   255, 255, 255, 255, 0,  0,  250, 5,   3,  // row 0
                              0, 0, 255, 0,   255, 0,   10,  10, 10, 128, 128, 128};
  EXPECT_EQ(Run("set-screen " + WritePpm("good.ppm", 4, 2, rgb)), "ok\n");
  // The screen is set in RGB, but a capture holds palette indices, so each expected pixel goes
  // through the nearest palette entry first.
  NearestPaletteIndex nearest;
  IndexedImage capture(4, 2);
  ASSERT_TRUE(pc_->screen().Capture(capture));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(capture.Pixels()[i], nearest(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2])) << i;
  }
  // A rectangle partly off the screen fills what is on it.
  EXPECT_EQ(Run("fill-screen 2 -5 10 6 00ff00"), "ok\n");
  // The rectangle covers x 2 to 11 and y -5 to 0. On the screen that leaves columns 2 and 3 of row
  // 0, and row 1 keeps its old pixels.
  ASSERT_TRUE(pc_->screen().Capture(capture));
  EXPECT_EQ(capture.Row(0)[2], nearest(0, 255, 0));
  EXPECT_EQ(capture.Row(0)[3], nearest(0, 255, 0));
  EXPECT_EQ(capture.Row(1)[2], nearest(10, 10, 10));
  // The content itself stays RGB: this is the green byte of pixel 3, at 3 * 3 + 1 = 10.
  EXPECT_EQ(pc_->screen().Content().rgb[3 * 3 + 1], 255);
#ifdef _WIN32
  GTEST_SKIP() << "the cross build of the virtual PC writes no PNG";
#endif
  std::string png = (folder_.path() / "screen.png").string();
  EXPECT_EQ(Run("screen-image " + png), "ok\n");
  std::ifstream in(png, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  // The letters start at the second byte of a PNG signature.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST_F(VirtualScreenCommands, BadInputGetsAClearError) {
  EXPECT_EQ(Run("set-screen " + WritePpm("small.ppm", 2, 2, std::vector<uint8_t>(12))),
            "error the picture is 2x2, the screen 4x2\n");
  // A picture of 4x2 needs 24 bytes and this one has 5. Its size is right, so the missing pixels
  // are what gets reported.
  EXPECT_EQ(Run("set-screen " + WritePpm("short.ppm", 4, 2, std::vector<uint8_t>(5))),
            "error the PPM ends before its pixels do\n");
#ifndef _WIN32
  EXPECT_EQ(Run("set-screen /nonexistent/x.ppm"), "error cannot open /nonexistent/x.ppm\n");
#endif
  EXPECT_EQ(Run("fill-screen 1 2 3 red"), "error fill-screen X Y W H RRGGBB\n");
  EXPECT_EQ(Run("pip-image /tmp/x.pgm"), "error no viewer image\n");
  EXPECT_EQ(Run("form-mouse SCRForm SCRImage enter"), "error no image SCRImage on form SCRForm\n");
  // The first 16 characters are exactly "error form-mouse"; the rest of the usage text is left
  // open.
  EXPECT_EQ(Run("form-mouse SCRForm SCRImage down sideways 1 2").substr(0, 16), "error form-mouse");
  EXPECT_EQ(Run("form-wheel SCRForm left"), "error form-wheel FORM up|down\n");
  EXPECT_EQ(Run("resize-form SCRForm 10"), "error resize-form FORM WIDTH HEIGHT (outer size)\n");
}

TEST_F(VirtualScreenCommands, PaletteListsAllEntries) {
  std::string answer = Run("palette");
  // 256 entries and the closing "ok" line.
  EXPECT_EQ(std::count(answer.begin(), answer.end(), '\n'), 257);
  EXPECT_EQ(answer.substr(0, 28), "entry index=0 rgb=000000\nent");
  EXPECT_NE(answer.find("entry index=255 rgb=ffffff\nok\n"), std::string::npos);
}

// The screen turning to 150 %: the forms hear of it on the UI thread and list their new DPI.
TEST_F(VirtualScreenCommands, SetDpiReachesTheFormsOnTheUiThread) {
  auto form = pc_->ui().CreateForm("Transfer", "Transfer", {0, 0, 288, 136});
  EXPECT_EQ(Run("set-dpi 144"), "ok\n");
  EXPECT_EQ(form->Dpi(), 96) << "not before the UI thread handled it";
  // The command only queues the change. The form takes it over when the UI thread handles its
  // messages, and grows by 144 / 96: 288 to 432 and 136 to 204.
  pc_->ui().ProcessMessages();
  EXPECT_EQ(form->Dpi(), 144);
  EXPECT_NE(Run("forms").find("width=432 height=204 handle=" + std::to_string(form->Handle()) + " dpi=144\n"),
            std::string::npos);
  // One below the lowest allowed value; a missing number gets the same answer.
  EXPECT_EQ(Run("set-dpi 95"), "error set-dpi 96..480\n");
  EXPECT_EQ(Run("set-dpi"), "error set-dpi 96..480\n");
}

}  // namespace
}  // namespace halvex::platform
