#include "platform/win32/win32_removal_watch.h"

#include <dbt.h>

#include <string>
#include <vector>

#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"HalvexRemovalWatch";

class Win32RemovalWatch : public RemovalWatch {
 public:
  Win32RemovalWatch(Win32RemovalWindow& window, uint64_t id) : window_(window), id_(id) {}
  ~Win32RemovalWatch() override { window_.Unwatch(id_); }

 private:
  Win32RemovalWindow& window_;
  uint64_t id_;
};

HANDLE OpenVolumeForNotification(char letter) {
  // No access rights: any user may open the volume so, and such a handle does not keep others out.
  std::wstring name = L"\\\\.\\";
  name += static_cast<wchar_t>(letter);
  name += L':';
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

Win32RemovalWindow::Win32RemovalWindow() {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return;
  thread_ = std::thread([this, ready] { Run(ready); });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

Win32RemovalWindow::~Win32RemovalWindow() {
  if (thread_.joinable()) {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  for (auto& [id, registration] : registrations_) Unregister(registration);
}

void Win32RemovalWindow::Run(HANDLE ready) {
  thread_id_ = GetCurrentThreadId();
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &Win32RemovalWindow::WindowProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);  // fails harmlessly when a second instance registered it already
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, this);
  SetEvent(ready);
  if (!window_) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32RemovalWindow::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  auto* self = WindowObject<Win32RemovalWindow>(window, message, lparam);
  if (message == WM_DEVICECHANGE) {
    if (self && lparam) self->OnDeviceChange(wparam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam));
    return TRUE;  // for DBT_DEVICEQUERYREMOVE: the removal may go on, this owner's handle is closed
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32RemovalWindow::Register(Registration& registration) {
  registration.handle = OpenVolumeForNotification(registration.letter);
  if (registration.handle == INVALID_HANDLE_VALUE) return false;
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = registration.handle;
  registration.notify = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (registration.notify) return true;
  CloseHandle(registration.handle);
  registration.handle = INVALID_HANDLE_VALUE;
  return false;
}

void Win32RemovalWindow::Unregister(Registration& registration) {
  if (registration.notify) UnregisterDeviceNotification(registration.notify);
  if (registration.handle != INVALID_HANDLE_VALUE) CloseHandle(registration.handle);
  registration.notify = nullptr;
  registration.handle = INVALID_HANDLE_VALUE;
}

std::unique_ptr<RemovalWatch> Win32RemovalWindow::Watch(char letter, RemovalEvents events) {
  if (!window_) return nullptr;
  std::lock_guard lock(mutex_);
  Registration registration;
  registration.letter = letter;
  registration.events = std::move(events);
  if (!Register(registration)) return nullptr;
  const uint64_t id = next_id_++;
  registrations_[id] = std::move(registration);
  return std::make_unique<Win32RemovalWatch>(*this, id);
}

void Win32RemovalWindow::Unwatch(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = registrations_.find(id);
  if (it == registrations_.end()) return;
  Unregister(it->second);
  registrations_.erase(it);
}

void Win32RemovalWindow::OnDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header) {
  if (header->dbch_devicetype != DBT_DEVTYP_HANDLE) return;
  const auto* handle = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
  std::function<void()> call;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, registration] : registrations_) {
      if (registration.notify != handle->dbch_hdevnotify) continue;
      switch (event) {
        case DBT_DEVICEQUERYREMOVE:
          // The watch's own handle closes too; the registration stays for the answer.
          if (registration.handle != INVALID_HANDLE_VALUE) CloseHandle(registration.handle);
          registration.handle = INVALID_HANDLE_VALUE;
          call = registration.events.query_remove;
          break;
        case DBT_DEVICEQUERYREMOVEFAILED:
          // A closed handle's registration is dead: open and register afresh.
          Unregister(registration);
          Register(registration);
          call = registration.events.query_remove_failed;
          break;
        case DBT_DEVICEREMOVEPENDING:
        case DBT_DEVICEREMOVECOMPLETE:
          Unregister(registration);
          call = registration.events.remove_complete;
          break;
        default:
          break;
      }
      break;
    }
  }
  // Outside the lock: the owner may destroy its watch from here.
  if (call) call();
}

}  // namespace halvex::platform
