#include "platform/win32/win32_ui_tray.h"

// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/win32/win32_ui_pictures.h"
#include "platform/win32/win32_ui_shell.h"
#include "platform/win32/win32_wide.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {

namespace {

// A plain 16 x 16 icon per tray state, for a program without an image list.
HICON MakeStateIcon(int index) {
  static constexpr COLORREF kColours[] = {RGB(128, 128, 128), RGB(0, 160, 0),   RGB(0, 90, 220),
                                          RGB(230, 200, 0),   RGB(240, 130, 0), RGB(150, 0, 170),
                                          RGB(210, 0, 0)};
  COLORREF colour = kColours[static_cast<unsigned>(index) % (sizeof kColours / sizeof kColours[0])];
  HDC screen = GetDC(nullptr);
  HBITMAP colour_bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour_bitmap);
  RECT all{0, 0, 16, 16};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // an all-black mask: every pixel opaque
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour_bitmap;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour_bitmap);
  DeleteObject(mask);
  return icon;
}

}  // namespace

std::unique_ptr<TrayIcon> Win32Ui::CreateTrayIcon(const std::string& hint) {
  return std::make_unique<Win32TrayIcon>(*this, next_tray_id_++, hint);
}

Win32TrayIcon::Win32TrayIcon(Win32Ui& ui, uint32_t id, std::string hint)
    : ui_(ui), id_(id), hint_(std::move(hint)) {
  ui_.trays_[id_] = this;
  Add();
}

Win32TrayIcon::~Win32TrayIcon() {
  retry_.reset();
  if (visible_) Notify(NIM_DELETE);
  ui_.trays_.erase(id_);
  for (auto& [index, icon] : icons_) DestroyIcon(icon);
  for (auto& [index, bitmap] : menu_bitmaps_) DeleteObject(bitmap);
}

void Win32TrayIcon::SetImages(const std::string& image_list) {
  image_list_ = image_list;
  for (auto& [index, icon] : icons_) DestroyIcon(icon);
  icons_.clear();
  for (auto& [index, bitmap] : menu_bitmaps_) DeleteObject(bitmap);
  menu_bitmaps_.clear();
  if (visible_) Notify(NIM_MODIFY);
}

void Win32TrayIcon::SetImageIndex(int index) {
  image_index_ = index;
  if (visible_) Notify(NIM_MODIFY);
}

void Win32TrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (visible_) Notify(NIM_MODIFY);
}

void Win32TrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    Add();
  } else {
    Notify(NIM_DELETE);
    added_ = false;
  }
}

MenuItem& Win32TrayIcon::AddMenuItem(const std::string& name, const std::string& caption) {
  items_.push_back(std::make_unique<MenuItemState>(items_mutex_, name, caption));
  return *items_.back();
}

MenuItem* Win32TrayIcon::FindMenuItem(const std::string& name) {
  for (auto& item : items_) {
    if (item->Name() == name) return item.get();
  }
  return nullptr;
}

void Win32TrayIcon::OnNotification(UINT mouse_message) {
  std::function<void()> action;
  if (mouse_message == WM_LBUTTONUP) action = on_click_;
  if (mouse_message == WM_LBUTTONDBLCLK) action = on_double_click_;
  if (action) action();
  if (mouse_message == WM_RBUTTONUP) ShowMenu();
}

void Win32TrayIcon::Readd() {
  added_ = false;
  if (visible_) Add();
}

void Win32TrayIcon::ShowBalloon(const std::string& title, const std::string& text) {
  balloon_ = {title, text};
  if (added_) ShowPendingBalloon();
}

void Win32TrayIcon::Add() {
  if (!visible_) return;
  added_ = Notify(NIM_ADD) || Notify(NIM_MODIFY);
  if (added_) ShowPendingBalloon();
  if (!added_ && !retry_) retry_ = ui_.CreateTimer(1000, [this] { Add(); });
  if (retry_) retry_->SetEnabled(!added_);
}

void Win32TrayIcon::ShowPendingBalloon() {
  if (balloon_.first.empty() && balloon_.second.empty()) return;
  if (win32_shell::ShowBalloon(AsWindow(ui_.hidden_window_), id_, balloon_.first, balloon_.second))
    balloon_ = {};
}

bool Win32TrayIcon::Notify(DWORD operation) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = AsWindow(ui_.hidden_window_);
  data.uID = id_;
  if (operation != NIM_DELETE) {
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = Win32Ui::kTrayMessage;
    data.hIcon = Icon(image_index_);
    lstrcpynW(data.szTip, WideFromUtf8(hint_).c_str(), static_cast<int>(std::size(data.szTip)));
  }
  // Fails where no shell shows a tray; the state is kept all the same.
  return Shell_NotifyIconW(operation, &data) != FALSE;
}

HICON Win32TrayIcon::Icon(int index) {
  auto found = icons_.find(index);
  if (found != icons_.end()) return found->second;
  HICON icon = nullptr;
  if (!image_list_.empty()) {
    icon = win32_pictures::LoadIconResource(image_list_ + "_" + std::to_string(index),
                                            win32_pictures::MenuPictureSize());
  }
  return icons_[index] = icon ? icon : MakeStateIcon(index);
}

HBITMAP Win32TrayIcon::MenuBitmap(int index) {
  auto found = menu_bitmaps_.find(index);
  if (found != menu_bitmaps_.end()) return found->second;
  return menu_bitmaps_[index] =
             win32_pictures::MenuBitmapFromIcon(Icon(index), win32_pictures::MenuPictureSize());
}

void Win32TrayIcon::ShowMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->Visible()) continue;
    AppendMenuW(menu, MF_STRING | (items_[i]->Enabled() ? 0 : MF_GRAYED), i + 1,
                WideFromUtf8(items_[i]->Caption()).c_str());
    if (items_[i]->ImageIndex() >= 0) {
      MENUITEMINFOW picture{};
      picture.cbSize = sizeof picture;
      picture.fMask = MIIM_BITMAP;
      picture.hbmpItem = MenuBitmap(items_[i]->ImageIndex());
      if (picture.hbmpItem) SetMenuItemInfoW(menu, static_cast<UINT>(i + 1), FALSE, &picture);
    }
  }
  POINT at{};
  GetCursorPos(&at);
  HWND owner = AsWindow(ui_.hidden_window_);
  SetForegroundWindow(owner);  // else the menu does not close when the user clicks elsewhere
  UINT chosen =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen == 0 || chosen > items_.size()) return;
  std::function<void()> on_click;
  {
    std::lock_guard lock(items_mutex_);
    on_click = items_[chosen - 1]->ClickableHandlerLocked();
  }
  if (on_click) on_click();
}

}  // namespace halvex::platform
