// UI facet on Windows: real windows on the thread that made the Ui (the UI thread). Each form is a
// hidden top-level window (so it also receives the session-end and power broadcasts), labels and
// buttons are child controls, the tray icon is Shell_NotifyIcon with a pop-up menu (TrackPopupMenu),
// timers are SetTimer, message boxes MessageBoxW; every text crosses as UTF-16 (win32_wide.h). One hidden
// tool window carries Synchronize steps, timer ticks and tray notifications. Pictures (images, glyphs, the
// tray's image list and its menu items' pictures) come from the program's resources and are drawn by
// win32_ui_pictures.cpp, each for its window's DPI; a form lays itself out again at WM_DPICHANGED
// (win32_dpi.h).
// The parts, each in its file beside this one as on the virtual PC (virtual_ui_*): the loop and timers
// (_loop), forms (_form) and their controls (_controls), the viewer's scroll box and image (_image), the
// tray icon (_tray) and the shell (_shell), message boxes (_message_box), power (_power), session
// changes (_session); Windows' own: the pictures (_pictures).
#pragma once

#include <atomic>
#include <map>

#include "platform/ui.h"
#include "platform/ui_task_queue.h"

namespace halvex::platform {

class Win32TrayIcon;

class Win32Ui : public Ui {
 public:
  Win32Ui();
  ~Win32Ui() override;

  int Run() override;
  void ProcessMessages() override;
  void Quit(int exit_code) override;
  bool IsUiThread() override;
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  bool Synchronize(const std::function<void()>& step) override;
  bool SynchronizeFor(std::function<void()> step, uint32_t timeout_ms) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
  std::unique_ptr<Form> CreateForm(const std::string& name, const std::string& caption,
                                   const Bounds& bounds) override;
  std::unique_ptr<TrayIcon> CreateTrayIcon(const std::string& hint) override;
  std::unique_ptr<Timer> CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) override;
  std::unique_ptr<Registration> RegisterSuspendResumeNotification(WindowHandle window) override;
  // In win32_ui_session.cpp.
  bool WatchSessionChanges(WindowHandle window) override;
  std::vector<Bounds> Monitors() override;

  // For the forms: one pass of the loop; false once the application quits.
  bool HandleOneMessage();
  // The hidden window's messages: Synchronize steps, quitting, timer ticks, tray notifications.
  intptr_t HandleHiddenMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool* handled);

 private:
  friend class Win32TrayIcon;
  friend class Win32Timer;

  // The hidden window's own messages (WM_APP and on).
  static constexpr uint32_t kRunTasksMessage = 0x8000 + 1;
  static constexpr uint32_t kQuitMessage = 0x8000 + 2;
  static constexpr uint32_t kTrayMessage = 0x8000 + 3;

  const uint32_t ui_thread_id_;
  uintptr_t hidden_window_ = 0;
  uintptr_t main_form_window_ = 0;  // the first form: the owner of every later one
  uint32_t taskbar_created_message_ = 0;
  UiTaskQueue tasks_;
  std::atomic<bool> quitting_{false};
  std::atomic<int> exit_code_{0};
  // UI thread only:
  std::map<uint32_t, Win32TrayIcon*> trays_;
  std::map<uintptr_t, std::function<void()>*> timers_;
  uint32_t next_tray_id_ = 1;
  uintptr_t next_timer_id_ = 1;
};

}  // namespace halvex::platform
