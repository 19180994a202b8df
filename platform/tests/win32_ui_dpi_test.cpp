// The win32 forms at another DPI, under Wine: a DPI change lays a form out again for the new DPI, and
// menu pictures are 32-bit bitmaps with alpha.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/platform.h"
#include "platform/ui_dpi.h"
#include "platform/win32/win32_ui_pictures.h"

namespace halvex::platform {
namespace {

RECT ChildRect(HWND parent, const char* window_class, const char* text) {
  RECT rect{};
  HWND child = FindWindowExA(parent, nullptr, window_class, text);
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int FontHeight(HWND control) {
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight;
}

TEST(Win32UiDpi, ADpiChangeTakesTheSuggestedRectangleAndLaysTheFormOutAgain) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto form = ui.CreateForm("RemoteForm", "Remote control", {0, 0, 100, 100});
  if (form->Handle() == 0) GTEST_SKIP() << "no window system here";
  HWND window = reinterpret_cast<HWND>(form->Handle());
  const int32_t dpi = form->Dpi();
  ASSERT_GE(dpi, 96);
  form->SetStyle({494, 168, FormBorder::kSingle, false, "Tahoma", 28, true});
  form->AddLabel("Label1", {16, 44, 462, 76}, "Press");
  form->AddButton("GetFW", {133, 70, 75, 45}, "Info");
  form->AddGauge("TFSCPS", {8, 106, 272, 22});
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, ScaleForDpi(494, dpi));
  EXPECT_EQ(client.bottom, ScaleForDpi(168, dpi));
  EXPECT_EQ(ChildRect(window, "STATIC", "Press").left, ScaleForDpi(16, dpi));
  EXPECT_EQ(FontHeight(FindWindowExA(window, nullptr, "STATIC", "Press")), -ScaleForDpi(28, dpi));
  int resizes = 0;
  form->SetOnResize([&resizes] { ++resizes; });

  // As the system sends it when the window moves to a monitor at 200 %.
  RECT suggested{40, 50, 40 + 1000, 50 + 400};
  SendMessageA(window, window_message::kDpiChanged, MAKEWPARAM(192, 192),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form->Dpi(), 192);
  EXPECT_EQ(form->GetBounds(), (Bounds{40, 50, 1000, 400}));
  EXPECT_EQ(resizes, 1);
  RECT label = ChildRect(window, "STATIC", "Press");
  EXPECT_EQ(label.left, 32);
  EXPECT_EQ(label.top, 88);
  EXPECT_GE(label.right - label.left, 924);
  EXPECT_EQ(FontHeight(FindWindowExA(window, nullptr, "STATIC", "Press")), -56);
  RECT button = ChildRect(window, "BUTTON", "Info");
  EXPECT_EQ(button.left, 266);
  EXPECT_EQ(button.right - button.left, 150);
  RECT gauge = ChildRect(window, "HalvexGauge", nullptr);
  EXPECT_EQ(gauge.left, 16);
  EXPECT_EQ(gauge.right - gauge.left, 544);
  // Sizes given after the change are at the new DPI. The frame is measured at it too, which a window
  // that has not really moved (its caption still at the old DPI) fills a little higher.
  form->SetClientSize(288, 136);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 576);
  EXPECT_GE(client.bottom, 272);
  EXPECT_LE(client.bottom, 272 + 40);
}

// A 16 x 16 icon, opaque red in its left half and transparent in its right (by its mask).
HICON HalfRedIcon() {
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour);
  RECT all{0, 0, 16, 16};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 8, 16, BLACKNESS);  // opaque
  PatBlt(dc, 8, 0, 8, 16, WHITENESS);  // transparent
  SelectObject(dc, colour);
  PatBlt(dc, 8, 0, 8, 16, BLACKNESS);  // no colour where it is transparent
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

TEST(Win32UiDpi, MenuPicturesAreAlphaBitmapsOfTheIcon) {
  HICON icon = HalfRedIcon();
  ASSERT_NE(icon, nullptr);
  HBITMAP picture = win32_pictures::MenuBitmapFromIcon(icon, 16);
  DestroyIcon(icon);
  ASSERT_NE(picture, nullptr);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectA(picture, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  ASSERT_NE(section.dsBm.bmBits, nullptr);
  const auto* pixels = static_cast<const uint32_t*>(section.dsBm.bmBits);
  EXPECT_EQ(pixels[3 * 16 + 2], 0xFFFF0000u) << "opaque red (0xAARRGGBB)";
  EXPECT_EQ(pixels[3 * 16 + 12], 0x00000000u) << "transparent";
  DeleteObject(picture);
  EXPECT_EQ(win32_pictures::MenuBitmapFromIcon(nullptr, 16), nullptr);
}

}  // namespace
}  // namespace halvex::platform
