#include "platform/win32/win32_dpi.h"

#include "platform/ui_dpi.h"

namespace halvex::platform::win32_dpi {
namespace {

template <typename Function>
Function User32Call(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = User32Call<GetDpiForWindowFn>("GetDpiForWindow");
  UINT dpi = get_dpi_for_window && window ? get_dpi_for_window(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

RECT OuterForClient(RECT client, DWORD style, DWORD ex_style, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = User32Call<AdjustFn>("AdjustWindowRectExForDpi");
  if (!adjust_for_dpi || !adjust_for_dpi(&client, style, FALSE, ex_style, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  return client;
}

int SystemMetric(int index, int dpi) {
  using MetricFn = int(WINAPI*)(int, UINT);
  static const auto metric_for_dpi = User32Call<MetricFn>("GetSystemMetricsForDpi");
  if (metric_for_dpi) return metric_for_dpi(index, static_cast<UINT>(dpi));
  // Without per-monitor metrics: the system's, scaled from the system DPI.
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

}  // namespace halvex::platform::win32_dpi
