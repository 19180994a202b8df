// UI facet: the stand-in for the program's class library — the application and its message loop on the
// UI thread, windows that receive posted and system messages, Synchronize, timers, modal message boxes,
// forms with a few controls, and the system tray icon with its pop-up menu.
//
// Contract for every backend:
//  - The UI thread is the thread that runs Run() (or ProcessMessages()). Forms, controls, the tray icon
//    and timers are created and used on the UI thread; their handlers run there. The win32 backend also
//    needs them created on the thread that later runs the loop (windows belong to their thread).
//  - PostWindowMessage and Synchronize and ShowMessageBox may be called from any thread.
//  - Messages posted to a form's window reach its message handler on the UI thread, in posting order.
//    Unhandled messages get the default handling: 16 (close) closes the form, 17 (session end query)
//    answers 1, everything else answers 0.
//  - Closing a form runs its close handler, then hides it. Closing the main form ends nothing by itself:
//    the program's close handler calls Quit, as its class library does when the main form closes.
//  - Handlers must not destroy the object whose handler is running.
//  - Pictures, glyphs and image lists are named resources of the program (on Windows, bitmap and
//    icon resources of the executable; tray/Halvex.rc). A missing one leaves its place plain: no failure.
//  - Any DPI: what lies inside a form — its style's client size and font heights, SetClientSize,
//    every control's bounds and text heights — is in 96-DPI units, scaled by the form's DPI (Dpi(),
//    ScaleForDpi in ui_dpi.h); pictures are made for that DPI. Everything on the screen — CreateForm's
//    and SetBounds' bounds, GetBounds, ClientBounds, SetClientPixels, images' sizes and pointer
//    positions, Monitors() — is in physical pixels. A form's DPI is its monitor's (on the virtual PC
//    the pc.conf `dpi`); when it changes (window_message::kDpiChanged) the form takes the suggested
//    outer bounds, lays its controls out again at the new DPI and then runs its resize handler.
//  - A centred form is placed in the middle of the primary screen each time it turns visible.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_image.h"

namespace halvex::platform {

// A window as the system names it (an HWND on Windows); 0 is no window.
using WindowHandle = uintptr_t;

// Window message numbers the programs use (the Windows values).
namespace window_message {
inline constexpr uint32_t kClose = 16;
inline constexpr uint32_t kQueryEndSession = 17;
inline constexpr uint32_t kEndSession = 22;  // wParam 1: the session ends; 0: the end was cancelled
inline constexpr uint32_t kPowerBroadcast = 536;
inline constexpr uint32_t kSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE, to a watching window
inline constexpr uint32_t kUser = 1024;             // first number free for programs
}  // namespace window_message

// How long Windows lets a program take over kEndSession before it ends the program all the same (and
// shows the user the programs that hold the shutdown up).
inline constexpr uint32_t kSessionEndAllowanceMs = 5000;
// The wParam of kSessionChange (the WTS_ values). kSessionLock also stands for the secure desktop
// taking the input (Ctrl+Alt+Del, a UAC prompt), kSessionUnlock for its return.
namespace session_change {
inline constexpr uintptr_t kConsoleConnect = 1;
inline constexpr uintptr_t kConsoleDisconnect = 2;  // another user takes the console
inline constexpr uintptr_t kRemoteDisconnect = 4;
inline constexpr uintptr_t kSessionLogoff = 6;
inline constexpr uintptr_t kSessionLock = 7;
inline constexpr uintptr_t kSessionUnlock = 8;
}  // namespace session_change

// Power events: the wParam of kPowerBroadcast.
namespace power_event {
inline constexpr uintptr_t kQuerySuspend = 0;
inline constexpr uintptr_t kSuspend = 4;
inline constexpr uintptr_t kResumeSuspend = 7;     // after kResumeAutomatic, when the user woke the PC
inline constexpr uintptr_t kResumeAutomatic = 18;  // every wake, first
}  // namespace power_event

struct WindowMessage {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Returns true when the message was handled, with its answer in *result; false for default handling.
using MessageHandler = std::function<bool(const WindowMessage& message, intptr_t* result)>;

// Window position and size in screen pixels (outer size, as the class library's Left/Top/Width/Height).
struct Bounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// How a form's window looks, as its form resource gives it.
enum class FormBorder {
  kSizeable,  // a frame the user can drag
  kSingle,    // a fixed frame: no resizing, no maximize box
};
enum class FormCursor {
  kArrow,
  kSizeDiagonal,  // the north-west / south-east arrows
};
struct FormStyle {
  int32_t client_width = 0;  // the area inside the frame; the outer size follows from the border
  int32_t client_height = 0;
  FormBorder border = FormBorder::kSizeable;
  bool centred = false;          // placed in the middle of the primary screen, and again each time it shows
  std::string font_name;         // of the form and its controls; empty keeps the system's
  int32_t font_height = 0;       // character height in pixels
  bool double_buffered = false;  // painted off screen first, so redrawing does not flicker
  bool font_bold = false;
  uint8_t alpha = 255;                     // how opaque the window is, of 255; below 255 it is see-through
  bool topmost = false;                    // stays above the other programs' windows
  bool tool_window = false;                // no taskbar button
  bool no_activate = false;                // shown without taking the focus from the user's window
  bool caption_bar = true;                 // false: no caption bar and no frame
  bool system_buttons = true;              // the caption's close, minimize and maximize buttons
  FormCursor cursor = FormCursor::kArrow;  // over the client area
  friend bool operator==(const FormStyle&, const FormStyle&) = default;
};

// A label sizes itself to its text, as the class library's labels do: `bounds` gives its place and
// the least size.
class Label {
 public:
  virtual ~Label() = default;
  virtual const std::string& Name() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() = 0;
};

// Colours as 0x00BBGGRR (a Windows COLORREF); kDefaultColour keeps the system's colour.
inline constexpr uint32_t kDefaultColour = 0xFF000000;
inline constexpr uint32_t kWhite = 0x00FFFFFF;
inline constexpr uint32_t kRed = 0x000000FF;

// How a control's text is drawn; an empty face or a height of 0 keeps the system's font.
struct TextLook {
  std::string font_face;
  int32_t pixel_height = 0;
  bool bold = false;
  uint32_t colour = kDefaultColour;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual const std::string& Name() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() = 0;
  virtual void SetOnClick(std::function<void()> on_click) = 0;
  // A picture beside the caption (an icon resource); empty for none.
  virtual void SetGlyph(const std::string& icon) = 0;
  // A disabled button ignores clicks. Buttons start enabled.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() = 0;
  // A flat button with this text look and a hand pointer over it.
  virtual void SetFlatLook(const TextLook& look) = 0;
};

// A multi-line text box the program fills; the user can read and select, not edit.
class Memo {
 public:
  virtual ~Memo() = default;
  virtual const std::string& Name() const = 0;
  virtual void Clear() = 0;
  virtual void AppendLine(const std::string& line) = 0;
  virtual std::vector<std::string> Lines() = 0;
};

// A picture held in memory: rows top to bottom, each pixel 0x00RRGGBB.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

struct MemoLook {
  TextLook text;
  bool border = true;
};

// A progress gauge with a blue bar on white. Its progress stays within 0..its maximum: a larger
// value shows, and reads back, as the maximum (so the bar never shows more than all of it).
class Gauge {
 public:
  virtual ~Gauge() = default;
  virtual const std::string& Name() const = 0;
  // A maximum below the progress lowers the progress to it; a negative one counts as 0.
  virtual void SetMaxValue(int32_t max_value) = 0;
  virtual int32_t MaxValue() = 0;
  virtual void SetProgress(int32_t progress) = 0;
  virtual int32_t Progress() = 0;
};

// The system's file-copy animation. Where the system has none, Available() is false and the control
// stays empty; starting it then changes nothing else.
class Animation {
 public:
  virtual ~Animation() = default;
  virtual const std::string& Name() const = 0;
  virtual bool Available() = 0;
  virtual void SetActive(bool active) = 0;
  virtual bool Active() = 0;
};

// A report-style list: one row per item, its caption in the first column and sub-items in the others.
class ListView {
 public:
  virtual ~ListView() = default;
  virtual const std::string& Name() const = 0;
  virtual void AddItem(const std::string& caption, const std::vector<std::string>& sub_items = {}) = 0;
  virtual size_t Count() = 0;
  // Empty for an index past the end.
  virtual std::string Caption(size_t index) = 0;
  // No effect for an index past the end.
  virtual void DeleteItem(size_t index) = 0;
  virtual void Clear() = 0;
};

// Paths of files and folders dropped on a form, as the system lists them.
using FilesDroppedHandler = std::function<void(const std::vector<std::string>& paths)>;

// A form: a top-level window of the program, hidden until shown.
// Every form after the first (the main form) is owned by it, as the class library's forms are owned
// by the application's main form: only the main form may have a taskbar button.
class Form {
 public:
  virtual ~Form() = default;
  // The object name ("KVMForm"); the virtual PC's control interface finds forms by it.
  virtual const std::string& Name() const = 0;
  // The window that receives this form's messages; valid for the form's whole life.
  virtual WindowHandle Handle() = 0;
  virtual void SetMessageHandler(MessageHandler handler) = 0;
  // Runs when the form closes (by Close, a posted close message or the user), before it hides.
  virtual void SetOnClose(std::function<void()> on_close) = 0;

  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Shows the form and handles messages until it is closed or hidden, or the application quits.
  virtual void ShowModal() = 0;
  // Runs the close handler, then hides. A Close reached from inside the handler (a handler whose
  // steps close the same form again) does nothing: the handler runs once per close.
  virtual void Close() = 0;
  virtual bool Visible() = 0;

  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() = 0;
  virtual void SetBounds(const Bounds& bounds) = 0;
  virtual Bounds GetBounds() = 0;

  // Controls live as long as the form; their names are unique within it.
  virtual Label& AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) = 0;
  virtual Button& AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) = 0;
  // A picture (a bitmap resource) in `bounds`, stretched to fill them when `stretch`.
  virtual void AddImage(const std::string& name, const Bounds& bounds, const std::string& picture,
                        bool stretch) = 0;
  // Applies the look of the form resource; the outer bounds follow from the client size and border.
  virtual void SetStyle(const FormStyle& style) = 0;
  // Bounds of a memo are relative to the form's client area; a memo placed outside it is not seen.
  virtual Memo& AddMemo(const std::string& name, const Bounds& bounds, const MemoLook& look) = 0;
  // A picture shown at its own size at the bounds' top left, clipped to them; `draw` makes it for a DPI
  // (again when the form's DPI changes).
  virtual void AddPicture(const std::string& name, const Bounds& bounds,
                          std::function<Picture(int32_t dpi)> draw) = 0;

  // Sizes the form so that its client area is width x height (96-DPI units), keeping its position.
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  // The same in physical pixels (a size taken from the screen, such as the peer's bitmap).
  virtual void SetClientPixels(int32_t width, int32_t height) = 0;
  // The form's DPI: 96 at 100 %, 144 at 150 %.
  virtual int32_t Dpi() = 0;
  // Centred on the primary screen each time it turns visible (as FormStyle::centred).
  virtual void SetCentred(bool centred) = 0;
  // The colour of the client area, behind labels and memos.
  virtual void SetColour(uint32_t colour) = 0;

  // --- the viewer's needs (ui_image.h) ---
  // A box filling the client area; at most one per form.
  virtual ScrollBox& AddScrollBox(const std::string& name) = 0;
  // A border the user can drag to resize the form (off by default).
  virtual void SetSizeable(bool sizeable) = 0;
  // The client area: its top-left corner on the screen and its size.
  virtual Bounds ClientBounds() = 0;
  // Runs each time the form turns visible.
  virtual void SetOnShow(std::function<void()> on_show) = 0;
  // Runs after the form's size changed (by the program or the user).
  virtual void SetOnResize(std::function<void()> on_resize) = 0;
  // Runs once per wheel notch while the form has the focus; `away` is a turn away from the user.
  virtual void SetOnMouseWheel(std::function<void(bool away)> on_wheel) = 0;
  // Maximum 100, progress 0.
  virtual Gauge& AddGauge(const std::string& name, const Bounds& bounds) = 0;
  // Stopped until SetActive(true).
  virtual Animation& AddFileCopyAnimation(const std::string& name, const Bounds& bounds) = 0;
  virtual ListView& AddReportList(const std::string& name, const Bounds& bounds,
                                  const std::vector<std::string>& columns) = 0;
  // Makes the form a drop target (an empty handler ends it). The handler runs on the UI thread.
  virtual void SetOnFilesDropped(FilesDroppedHandler on_files_dropped) = 0;
  // A single, fixed border with only the close button in the caption.
  virtual void SetCloseButtonOnly() = 0;
};

class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual const std::string& Name() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() = 0;
  // Runs when the user chooses the item; a hidden or disabled item cannot be chosen.
  virtual void SetOnClick(std::function<void()> on_click) = 0;
  // The item's picture: an index into its tray icon's image list; -1 (the start) for none.
  virtual void SetImageIndex(int index) = 0;
  virtual int ImageIndex() = 0;
};

// The program's icon in the system tray, with its image list and pop-up menu (opened by a right click).
// It shows from creation, with image 0; menu items start visible and enabled. A double click reaches
// the program as Windows reports it: a click (the first button-up), the double click, and a click
// again (the second button-up).
// Contract for every backend: a visible icon stays in the notification area whatever the shell does:
// it is added again when the shell (Explorer) restarts (the "TaskbarCreated" broadcast), and an add
// the shell refuses (busy at logon, not started yet) is tried again every second until it takes.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The image list of the icon and its menu: image i is the icon resource named "<image_list>_<i>".
  // Without one, each index shows a plain square of its own colour.
  virtual void SetImages(const std::string& image_list) = 0;
  // Index into the tray image list (the program's states 0..6).
  virtual void SetImageIndex(int index) = 0;
  virtual int ImageIndex() = 0;
  virtual void SetHint(const std::string& hint) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() = 0;
  virtual void SetOnClick(std::function<void()> on_click) = 0;
  virtual void SetOnDoubleClick(std::function<void()> on_double_click) = 0;
  // Appends an item to the pop-up menu; items keep their order and live as long as the icon.
  virtual MenuItem& AddMenuItem(const std::string& name, const std::string& caption) = 0;
  // Null when no item has that name.
  virtual MenuItem* FindMenuItem(const std::string& name) = 0;
  // A notice beside the icon (a balloon, a toast on Windows 10 and later); shown once the icon is in
  // the notification area.
  virtual void ShowBalloon(const std::string& title, const std::string& text) = 0;
};

// A periodic timer whose tick runs on the UI thread. Starts disabled.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(uint32_t milliseconds) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() = 0;
};

// Message box buttons and answers (the Windows MB_ and ID values).
namespace message_box {
inline constexpr uint32_t kOk = 0x0;
inline constexpr uint32_t kOkCancel = 0x1;
inline constexpr uint32_t kYesNo = 0x4;
inline constexpr uint32_t kIconError = 0x10;
inline constexpr uint32_t kIconWarning = 0x30;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
}  // namespace message_box

// Something the system keeps for the program until this object is destroyed.
class Registration {
 public:
  virtual ~Registration() = default;
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Runs the message loop on the calling thread until Quit; returns Quit's exit code.
  virtual int Run() = 0;
  // Handles every message, Synchronize step and due timer waiting now, then returns.
  virtual void ProcessMessages() = 0;
  // Ends Run (from any thread). Steps handed to Synchronize afterwards are refused.
  virtual void Quit(int exit_code) = 0;
  virtual bool IsUiThread() = 0;

  // Posts a message to a window (PostMessage); false when the window does not exist.
  virtual bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam) = 0;
  // Runs `step` on the UI thread and waits for it to finish; runs it at once when called there.
  // False when the step could not run because the loop has ended.
  virtual bool Synchronize(const std::function<void()>& step) = 0;

  // Synchronize, but the caller waits at most `timeout_ms`; a step that has not run by then still runs
  // later (it must own what it uses). True when it ran within the time.
  virtual bool SynchronizeFor(std::function<void()> step, uint32_t timeout_ms) = 0;

  // A modal message box; returns the answer (message_box::kAnswer...). `style` is message_box flags.
  // The box is owned by the program's visible window (the active one, else the first shown) and comes
  // to the front; with none visible it stays above every other window, so a tray program's box is
  // never hidden behind another program's.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) = 0;

  virtual std::unique_ptr<Form> CreateForm(const std::string& name, const std::string& caption,
                                           const Bounds& bounds) = 0;
  virtual std::unique_ptr<TrayIcon> CreateTrayIcon(const std::string& hint) = 0;
  virtual std::unique_ptr<Timer> CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) = 0;

  // The power broadcast's suspend and resume events for `window` also where the system sends them only
  // to those that ask (Modern Standby: RegisterSuspendResumeNotification, Windows 8 and later). Kept
  // while the result lives; null where the system has no such call (it then broadcasts them anyway).
  virtual std::unique_ptr<Registration> RegisterSuspendResumeNotification(WindowHandle window) = 0;
  // WTSRegisterSessionNotification for one window of the UI thread: it gets kSessionChange when the
  // session is locked or unlocked, another user takes the console, and when the secure desktop
  // (Ctrl+Alt+Del, a UAC prompt) takes the input and gives it back. While the input is elsewhere the
  // low-level hooks see none of it. False when the system refused.
  virtual bool WatchSessionChanges(WindowHandle window) = 0;
  // The work areas of the monitors, the primary first (physical pixels).
  virtual std::vector<Bounds> Monitors() = 0;
};

}  // namespace halvex::platform
