// UI facet on Windows, the drawn parts: pictures and icons from the program's resources, the form's
// font, stretched images, buttons with a glyph and the pictures of menu items. The controls that use
// them are in win32_ui.cpp. A resource that is missing (a test program has none) leaves a plain face.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ui.h"

namespace halvex::platform::win32_pictures {

// An icon resource of the program at `size` x `size` pixels; null when there is none.
HICON LoadIconResource(const std::string& name, int size);
// A bitmap resource of the program drawn for `dpi`: the one made for the smallest scale at or above
// the DPI's ("NAME_150" for 150 %, "NAME" for 100 %), else the largest there is; null when there is none.
HBITMAP LoadBitmapForDpi(const std::string& name, int dpi);

// A font of `face` whose characters are `height` pixels high; null for an empty face.
HFONT CreateFormFont(const std::string& face, int height, bool bold);
// The size `text` takes in `control`'s font: on one line, or with its words wrapped at `wrap_width`
// pixels when that is above 0.
SIZE TextExtent(HWND control, const std::string& text, int wrap_width = 0);

// The window styles of a form with `style`'s border, caption bar and system buttons.
DWORD FormWindowStyle(const FormStyle& style);
// The extended styles of `style` added to, or taken from, `ex_style`.
DWORD FormExStyle(const FormStyle& style, DWORD ex_style);
// The outer bounds of a form with `style` at `dpi`: its client size plus the frame, centred on the
// primary screen when asked, else at `current`'s place.
Bounds FormOuterBounds(const FormStyle& style, DWORD window_style, DWORD ex_style, const Bounds& current,
                       int dpi);
// The top-left corner that centres a window of `size` on the primary screen.
POINT CentredOnPrimaryScreen(const Bounds& size);

// Draws `bitmap` into `area` (stretched, or at its own size from the top left); a plain face without one.
void DrawPicture(HDC dc, const RECT& area, HBITMAP bitmap, bool stretch);
// Draws an owner-drawn push button: its frame, the glyph (`glyph_size` pixels) left of the caption,
// both centred.
void DrawGlyphButton(const DRAWITEMSTRUCT& item, HICON glyph, int glyph_size, const std::string& caption);

// Menu item pictures are the small icon size at the system's DPI (menus follow it).
int MenuPictureSize();
// A menu item's picture: `icon` as a 32-bit bitmap with premultiplied alpha, `size` pixels square,
// which the menu draws itself (an owner-drawn HBMMENU_CALLBACK picture turns off the menu's visual
// style on Windows 10/11); null without an icon. The caller deletes it.
HBITMAP MenuBitmapFromIcon(HICON icon, int size);

}  // namespace halvex::platform::win32_pictures
