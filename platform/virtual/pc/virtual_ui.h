// UI facet on the virtual PC: a headless window system. Forms, controls, the tray icon and its menu
// keep their state; posted messages, Synchronize steps and timers run on whichever thread runs the
// message loop; message boxes are recorded with their texts and answered at once.
// Beyond the contract it gives the virtual PC's control side: state snapshots that any thread may take,
// and user actions (clicks, closing a form, system broadcasts) handed to the UI thread like real input.
// Pictures, glyphs and image lists are kept by name and index (nothing is drawn).
// The parts, each in its file beside this one as on Windows (win32_ui_*): the loop and timers (_loop),
// forms (_form) and their controls (_controls), the viewer's scroll box and image (_image), the tray
// icon and the shell (_tray), message boxes (_message_box), broadcasts and power (_power), session
// changes (_session); the virtual PC's own: the scripted user (_user).
// Every form is at the PC's DPI (pc.conf `dpi`), scaled as ui.h says, frame included; ChangeDpi is
// the system's DPI change.
// Not covered yet: rendering forms to PNG.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/ui_menu_item.h"
#include "platform/ui_task_queue.h"
#include "platform/virtual/pc/virtual_timer_tick.h"
#include "platform/virtual/pc/virtual_ui_image.h"

namespace halvex::platform {

class VirtualForm;
class VirtualTrayIcon;
class VirtualTimer;

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  uint32_t style = 0;
  int answer = 0;
  bool on_ui_thread = false;  // shown by the UI thread
  std::string owner;          // the visible form that owns it; empty: none, the box is topmost
};

struct ControlSnapshot {
  std::string kind;  // "label", "button", "memo", "picture", "image", "gauge", "animation" or "list"
  std::string name;
  std::string text;     // label text, button caption, the memo's lines each ended by "\n", picture size,
                        // gauge percentage, list captions
  bool enabled = true;  // buttons: whether a click reaches the program
  Bounds bounds;        // labels, buttons, images: within the client area; a label's grows with its text
  std::string picture;  // a button's glyph or an image's picture (resource names)
  std::vector<std::pair<std::string, std::string>> fields;  // what else the kind shows
};

struct FormSnapshot {
  std::string name;
  WindowHandle handle = 0;
  std::string caption;
  bool visible = false;
  Bounds bounds;
  std::vector<ControlSnapshot> controls;
  FormStyle style;
  bool accepts_drops = false;
  uint32_t colour = kDefaultColour;  // of the client area
  std::string owner;                 // the main form, for every later form
  bool active = false;               // has the focus (the last form shown that may take it)
  int32_t dpi = 96;
};

struct ImageSnapshot {
  IndexedImage bitmap;
  int32_t width = 0;  // the control's size
  int32_t height = 0;
  uint64_t repaints = 0;
};

struct BalloonRecord {
  std::string title;
  std::string text;
};

struct TraySnapshot {
  std::string hint;
  bool visible = false;
  int image_index = 0;
  std::string image_list;
  std::vector<MenuItemSnapshot> menu;
  bool shown = false;  // in the notification area (visible, and the shell took the add)
  std::vector<BalloonRecord> balloons;
};

// The virtual window system's frame around a form's client area (a classic single border: 3 pixels,
// with a 26-pixel caption above), and its text metrics: a label grows to kLabelCharWidth pixels per
// character, as wide as an average character of an 11-pixel font.
namespace virtual_frame {
inline constexpr int32_t kBorder = 3;
inline constexpr int32_t kCaption = 26;
inline constexpr int32_t kSizeableExtra = 1;  // a sizeable frame is one pixel thicker
inline constexpr int32_t kLabelCharWidth = 6;
}  // namespace virtual_frame

class VirtualUi : public Ui {
 public:
  // Timers fire on whole ticks of `timer_tick`, as system timers do.
  explicit VirtualUi(Clock& clock, TimerTick timer_tick = TimerTick(0));
  ~VirtualUi() override;
  // The monitors, the primary first (default one of 1920 x 1080): centred forms are placed on the
  // primary, and Monitors() gives their work areas. The virtual PC draws no taskbar or docked bars, so
  // each work area is its whole monitor. Ignored when empty.
  void SetMonitors(std::vector<Bounds> monitors);
  // The DPI of forms made from now on (pc.conf `dpi`, default 96).
  void SetDpi(int32_t dpi);
  // The screen's DPI changes (the user picks another scale, or the forms move to a monitor of another
  // DPI): every form gets the DPI change message on the UI thread, then, unless its handler took it,
  // takes the suggested bounds (its place, its size scaled) and lays out again. False for a DPI <= 0.
  bool ChangeDpi(int32_t dpi);

  int Run() override;
  void ProcessMessages() override;
  void Quit(int exit_code) override;
  bool IsUiThread() override;
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  bool Synchronize(const std::function<void()>& step) override;
  // Synchronize with a time-out (0: none); a timed-out step still runs later. For the input hooks.
  UiTaskQueue::CallResult SynchronizeWithin(std::function<void()> step, uint32_t timeout_ms);
  bool SynchronizeFor(std::function<void()> step, uint32_t timeout_ms) override {
    return SynchronizeWithin(std::move(step), timeout_ms) == UiTaskQueue::CallResult::kDone;
  }
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
  std::unique_ptr<Form> CreateForm(const std::string& name, const std::string& caption,
                                   const Bounds& bounds) override;
  std::unique_ptr<TrayIcon> CreateTrayIcon(const std::string& hint) override;
  std::unique_ptr<Timer> CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) override;
  std::unique_ptr<Registration> RegisterSuspendResumeNotification(WindowHandle window) override;
  bool WatchSessionChanges(WindowHandle window) override;
  std::vector<Bounds> Monitors() override;

  // --- the virtual PC's side; any thread ---
  // Posts kSessionChange with `event` to every window that watches session changes; how many.
  int NotifySessionChange(uintptr_t event);
  // The newest 1000 message boxes, oldest first.
  std::vector<MessageBoxRecord> MessageBoxes() const;
  void ClearMessageBoxes();
  // The answer of the next message box (else the first button's answer); up to 100 wait.
  void QueueMessageBoxAnswer(int answer);
  std::vector<FormSnapshot> Forms() const;
  std::optional<FormSnapshot> FindForm(const std::string& name) const;
  // The program's tray icon (the first one created that still exists).
  std::optional<TraySnapshot> Tray() const;

  // User actions, queued for the UI thread; false when the target does not exist. A click on a hidden
  // or disabled menu item, or on a disabled button, is dropped when it is handled, as the system drops it.
  bool ClickMenuItem(const std::string& name);
  // The shell restarts: every tray icon leaves the notification area, and after `down_ms` the shell is
  // back and broadcasts "TaskbarCreated" (the program's UI thread adds its icons again).
  void RestartShell(uint32_t down_ms);
  // The shell refuses the next `count` adds (busy, as at logon).
  void RefuseTrayAdds(int count);
  bool ClickTray();
  bool DoubleClickTray();
  bool ClickButton(const std::string& form, const std::string& button);
  bool CloseForm(const std::string& form);
  // The user drops files and folders on a form; false when it is not a drop target.
  bool DropFiles(const std::string& form, const std::vector<std::string>& paths);
  // Sends a message to every form on the UI thread and waits (at most `timeout_ms`) for their answers,
  // in the order the forms were created. Empty when the loop did not handle it in time.
  // With `registered_only`, only the forms registered for suspend and resume notifications get it (the
  // power events of a Modern Standby PC).
  std::optional<std::vector<std::pair<std::string, intptr_t>>> Broadcast(uint32_t message, uintptr_t wparam,
                                                                         intptr_t lparam, uint32_t timeout_ms,
                                                                         bool registered_only = false);
  // Pointer actions on a form's image, a wheel notch on a form, the user dragging a form to an outer
  // size; queued for the UI thread.
  bool MouseOnImage(const std::string& form, const std::string& image, const ImageMouseAction& action);
  bool WheelOnForm(const std::string& form, bool away);
  bool ResizeForm(const std::string& form, int32_t width, int32_t height);
  std::optional<ImageSnapshot> FindImage(const std::string& form, const std::string& image) const;
  // Queues a step for the UI thread, as the system queues its own notifications; false after Quit.
  bool PostTask(std::function<void()> task) { return tasks_.Post(std::move(task)); }
  // Waits until the UI thread has handled everything queued before this call; false on time-out.
  bool WaitIdle(uint32_t timeout_ms);
  // Whether a thread is running the message loop now.
  bool LoopRunning() const { return loop_depth_.load() > 0; }

 private:
  friend class VirtualForm;
  friend class VirtualTrayIcon;
  friend class VirtualTimer;
  // Adds the icon to the shell when it is visible and not there yet; false when the shell refused.
  bool AddToShellLocked(VirtualTrayIcon& tray);

  struct TimerEntry {
    uint32_t interval_ms = 0;
    bool enabled = false;
    uint64_t due_ms = 0;
    std::function<void()> on_tick;
  };

  // Runs one round: queued tasks, then due timers. Returns whether anything ran.
  bool Pump();
  bool RunDueTimers();
  // Milliseconds until the next enabled timer is due (capped), for the loop's wait.
  uint32_t MsUntilNextTimer();
  // Marks the calling thread as the UI thread while it runs a loop.
  class LoopScope;
  // Runs the loop on the calling thread while `going` holds and the program has not quit (Run, a modal
  // form).
  void LoopWhile(const std::function<bool()>& going);
  void Dispatch(WindowHandle window, const WindowMessage& message, intptr_t* result);
  VirtualForm* FormByName(const std::string& name) const;
  VirtualTrayIcon* FirstTray() const;

  // A window timer's period: at least USER_TIMER_MINIMUM (10 ms), in whole ticks; 0 stays off.
  uint32_t TimerPeriodMs(uint32_t interval_ms) const;

  Clock& clock_;
  const TimerTick timer_tick_;
  UiTaskQueue tasks_;
  const std::thread::id home_thread_;
  std::atomic<std::thread::id> loop_thread_{};
  std::atomic<int> loop_depth_{0};
  // The thread that created the live forms, as on Windows a window belongs to its creating thread;
  // none while no form lives.
  std::atomic<std::thread::id> forms_thread_{};
  std::atomic<bool> quit_{false};
  std::atomic<int> exit_code_{0};

  // Guards everything below and the state of every form, control, tray icon and menu item.
  mutable std::mutex state_mutex_;
  std::vector<WindowHandle> session_watchers_;  // with state_mutex_
  std::vector<VirtualForm*> forms_;             // creation order
  WindowHandle active_form_ = 0;
  std::vector<VirtualTrayIcon*> trays_;
  std::multiset<WindowHandle> suspend_resume_windows_;
  bool shell_up_ = true;
  int shell_refusals_ = 0;
  std::map<uint64_t, TimerEntry> timers_;
  uint64_t next_timer_id_ = 1;
  WindowHandle next_handle_ = 0x10010;
  std::vector<Bounds> monitors_{{0, 0, 1920, 1080}};  // never empty
  int32_t dpi_ = 96;
  std::vector<MessageBoxRecord> message_boxes_;
  std::deque<int> queued_answers_;
  // Tries the icons the shell has not taken again, every second while there are any.
  std::unique_ptr<Timer> tray_retry_;
  void RetryTrayAdds();
};

}  // namespace halvex::platform
