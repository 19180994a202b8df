// The tray icon on Windows: Shell_NotifyIcon on the UI's hidden window, its image list from the icon
// resources (a plain coloured square where one is missing), and its pop-up menu (TrackPopupMenu) made
// from the items' portable state each time it opens. Added again at "TaskbarCreated", and tried again
// every second while the shell refuses the add.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_menu_item.h"
#include "platform/win32/win32_ui.h"

namespace halvex::platform {

class Win32TrayIcon : public TrayIcon {
 public:
  Win32TrayIcon(Win32Ui& ui, uint32_t id, std::string hint);
  ~Win32TrayIcon() override;
  void SetImages(const std::string& image_list) override;
  void SetImageIndex(int index) override;
  int ImageIndex() override { return image_index_; }
  void SetHint(const std::string& hint) override;
  void SetVisible(bool visible) override;
  bool Visible() override { return visible_; }
  void SetOnClick(std::function<void()> on_click) override { on_click_ = std::move(on_click); }
  void SetOnDoubleClick(std::function<void()> on_double_click) override {
    on_double_click_ = std::move(on_double_click);
  }
  MenuItem& AddMenuItem(const std::string& name, const std::string& caption) override;
  MenuItem* FindMenuItem(const std::string& name) override;

  void OnNotification(UINT mouse_message);
  // After Explorer restarts, the icon must be added again.
  void Readd();
  void ShowBalloon(const std::string& title, const std::string& text) override;

 private:
  // At logon the shell may not answer yet (or time out while busy): the add is tried again every
  // second until it takes. A timed-out add may have taken all the same, which a modify then shows.
  void Add();
  void ShowPendingBalloon();
  bool Notify(DWORD operation);
  // The image of `index` at the small icon size, made once.
  HICON Icon(int index);

  // The picture of a menu item showing image `index`, made once (the menu draws it itself).
  HBITMAP MenuBitmap(int index);
  void ShowMenu();

  Win32Ui& ui_;
  const uint32_t id_;
  std::string hint_;
  bool visible_ = true;
  int image_index_ = 0;
  std::string image_list_;
  std::function<void()> on_click_;
  std::function<void()> on_double_click_;
  std::mutex items_mutex_;  // the items' state; only the UI thread takes it
  std::vector<std::unique_ptr<MenuItemState>> items_;
  std::map<int, HICON> icons_;
  bool added_ = false;
  std::unique_ptr<Timer> retry_;
  std::pair<std::string, std::string> balloon_;  // title and text, until the shell shows them
  std::map<int, HBITMAP> menu_bitmaps_;
};

}  // namespace halvex::platform
