// The screen facet on Windows (run under Wine): a capture of two known windows at the screen's
// top-left corner gives their colours' palette indices.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/halftone_palette.h"
#include "platform/win32/win32_screen.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_ui_image.h"

namespace halvex::platform {
namespace {

uint8_t IndexOf(PaletteColor colour) {
  const auto& palette = HalftonePalette();
  return static_cast<uint8_t>(std::find(palette.begin(), palette.end(), colour) - palette.begin());
}

HWND ColouredWindow(int left, COLORREF colour, const char* class_name) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hbrBackground = CreateSolidBrush(colour);
  window_class.lpszClassName = class_name;
  RegisterClassExA(&window_class);
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, class_name, "", WS_POPUP | WS_VISIBLE, left,
                                0, 32, 32, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  UpdateWindow(window);
  return window;
}

TEST(Win32Screen, CapturesKnownWindowsAsTheirPaletteIndices) {
  HWND red = ColouredWindow(0, RGB(255, 0, 0), "HalvexTestRed");
  HWND blue = ColouredWindow(32, RGB(51, 102, 153), "HalvexTestCube");
  ASSERT_TRUE(red && blue);
  Win32Screen screen;
  ScreenSize size = screen.Size();
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  IndexedImage image(64, 32);
  bool matched = false;
  // The windows show once their paints are through.
  for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    ASSERT_TRUE(screen.Capture(image));
    matched = image.Row(16)[8] == IndexOf({255, 0, 0}) && image.Row(16)[40] == IndexOf({51, 102, 153});
    if (!matched) Sleep(20);
  }
  ASSERT_TRUE(matched) << int(image.Row(16)[8]) << " " << int(image.Row(16)[40]);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(image.Row(y)[x], x < 32 ? IndexOf({255, 0, 0}) : IndexOf({51, 102, 153})) << x << "," << y;
    }
  }
  DestroyWindow(red);
  DestroyWindow(blue);
}

// The viewer's image control paints its bitmap stretched over the client area: a 64 x 32 bitmap, red
// on the left and a cube colour on the right, shown in a client area of 320 x 160.
TEST(Win32Screen, ImageControlPaintsItsBitmapStretched) {
  Win32Ui ui;
  auto form = ui.CreateForm("SCRForm", "KVM PIP", {200, 200, 400, 300});
  form->SetSizeable(true);
  Image& image = form->AddScrollBox("PIPScrollBox").AddImage("SCRImage");
  form->SetClientSize(320, 160);
  ImageBitmap& bitmap = image.Bitmap();
  bitmap.Resize(64, 32);
  for (int32_t y = 0; y < 32; ++y) {
    bitmap.Fill(y, 0, 32, IndexOf({255, 0, 0}));
    bitmap.Fill(y, 32, 32, IndexOf({51, 102, 153}));
  }
  form->Show();
  image.Repaint();
  EXPECT_EQ(image.Width(), 320);
  EXPECT_EQ(image.Height(), 160);
  Bounds client = form->ClientBounds();
  Win32Screen screen;
  IndexedImage shot(screen.Size().width, screen.Size().height);
  bool painted = false;
  for (int attempt = 0; attempt < 100 && !painted; ++attempt) {
    ui.ProcessMessages();
    ASSERT_TRUE(screen.Capture(shot));
    auto row = shot.Row(client.top + 80);
    painted = row[client.left + 10] == IndexOf({255, 0, 0}) &&
              row[client.left + 150] == IndexOf({255, 0, 0}) &&
              row[client.left + 170] == IndexOf({51, 102, 153}) &&
              row[client.left + 310] == IndexOf({51, 102, 153});
    if (!painted) Sleep(20);
  }
  EXPECT_TRUE(painted);
  // HALVEX_TEST_HOLD_MS keeps the window up for a look (a screenshot from outside).
  if (const char* hold = std::getenv("HALVEX_TEST_HOLD_MS")) {
    for (int waited = 0; waited < std::atoi(hold); waited += 20) {
      ui.ProcessMessages();
      Sleep(20);
    }
  }
}

// RepaintRows from another thread marks only the band of those rows: the new rows show, and the rows
// outside the band keep what was painted before (the bitmap changed there too, unmarked).
TEST(Win32Screen, RepaintRowsFromAnyThreadPaintsThatBandOnly) {
  Win32Ui ui;
  auto form = ui.CreateForm("SCRForm", "KVM PIP", {200, 200, 400, 300});
  Image& image = form->AddScrollBox("PIPScrollBox").AddImage("SCRImage");
  form->SetClientSize(320, 160);
  ImageBitmap& bitmap = image.Bitmap();
  bitmap.Resize(64, 32);
  for (int32_t y = 0; y < 32; ++y) bitmap.Fill(y, 0, 64, IndexOf({255, 0, 0}));
  form->Show();
  image.Repaint();
  Bounds client = form->ClientBounds();
  Win32Screen screen;
  IndexedImage shot(screen.Size().width, screen.Size().height);
  auto at = [&](int32_t y) { return shot.Row(client.top + y)[client.left + 100]; };
  auto wait_for = [&](const std::function<bool()>& shown) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      ui.ProcessMessages();
      if (screen.Capture(shot) && shown()) return true;
      Sleep(20);
    }
    return false;
  };
  ASSERT_TRUE(wait_for([&] { return at(10) == IndexOf({255, 0, 0}) && at(150) == IndexOf({255, 0, 0}); }));
  for (int32_t y = 0; y < 32; ++y) bitmap.Fill(y, 0, 64, IndexOf({51, 102, 153}));
  std::thread([&] { image.RepaintRows(16, 16); }).join();
  EXPECT_TRUE(wait_for([&] { return at(150) == IndexOf({51, 102, 153}); }));
  EXPECT_EQ(at(10), IndexOf({255, 0, 0}));
}

// The class asks for double clicks, so a quick second right or middle press comes as a double-click
// message: it is a press all the same. A capture taken by another window while a button is held runs
// the capture-lost handler once; the control's own release of the capture does not.
TEST(Win32Screen, QuickSecondPressesArePressesAndALostCaptureIsReported) {
  Win32Ui ui;
  auto form = ui.CreateForm("SCRForm", "KVM PIP", {200, 200, 400, 300});
  auto& image = static_cast<Win32ImageControl&>(form->AddScrollBox("PIPScrollBox").AddImage("SCRImage"));
  form->Show();
  std::vector<MouseButton> pressed;
  int lost = 0;
  image.SetOnMouseDown([&](MouseButton button, int32_t, int32_t) { pressed.push_back(button); });
  image.SetOnCaptureLost([&] { ++lost; });
  HWND window = image.window();
  SendMessageA(window, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 5));
  SendMessageA(window, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageA(window, WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(5, 5));
  SendMessageA(window, WM_MBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(pressed, (std::vector<MouseButton>{MouseButton::kRight, MouseButton::kMiddle}));
  EXPECT_EQ(lost, 0);  // each release gave the capture back itself

  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), window);
  HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  SetCapture(other);
  ui.ProcessMessages();
  EXPECT_EQ(lost, 1);
  ReleaseCapture();
  ui.ProcessMessages();
  EXPECT_EQ(lost, 1);
  DestroyWindow(other);
}

}  // namespace
}  // namespace halvex::platform
