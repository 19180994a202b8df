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
// A bitmap resource of the program; null when there is none.
HBITMAP LoadBitmapResource(const std::string& name);

// A font of `face` whose characters are `height` pixels high; null for an empty face.
HFONT CreateFormFont(const std::string& face, int height, bool bold);
// The size `text` takes in `control`'s font: on one line, or with its words wrapped at `wrap_width`
// pixels when that is above 0.
SIZE TextExtent(HWND control, const std::string& text, int wrap_width = 0);

// The window styles of a form with `style`'s border, caption bar and system buttons.
DWORD FormWindowStyle(const FormStyle& style);
// The extended styles of `style` added to, or taken from, `ex_style`.
DWORD FormExStyle(const FormStyle& style, DWORD ex_style);
// The outer bounds of a form with `style`: its client size plus the frame, centred on the primary
// screen when asked, else at `current`'s place.
Bounds FormOuterBounds(const FormStyle& style, DWORD window_style, DWORD ex_style, const Bounds& current);

// Draws `bitmap` into `area` (stretched, or at its own size from the top left); a plain face without one.
void DrawPicture(HDC dc, const RECT& area, HBITMAP bitmap, bool stretch);
// Draws an owner-drawn push button: its frame, the glyph left of the caption, both centred.
void DrawGlyphButton(const DRAWITEMSTRUCT& item, HICON glyph, const std::string& caption);

// Menu item pictures are drawn by the menu's owner (HBMMENU_CALLBACK) at the small icon size.
int MenuPictureSize();
// The width the pictures take in the menu, a gap before the captions included.
int MenuPictureColumn();
void DrawMenuPicture(const DRAWITEMSTRUCT& item, HICON icon);

}  // namespace halvex::platform::win32_pictures
