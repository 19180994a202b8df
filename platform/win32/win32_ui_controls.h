// The win32 UI's gauge (a painted blue bar with its
// percentage), file-copy animation (the common controls' ANIMATE with the system's clip from
// shell32; left empty where the system has none), and report list (a LISTVIEW in report view).
// Texts are UTF-8 on our side and go to the controls through the wide calls.
// Also the form's file drop: the paths of a WM_DROPFILES.
#pragma once

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_gauge.h"

namespace halvex::platform {

std::unique_ptr<Gauge> CreateWin32Gauge(HWND parent, const std::string& name, const Bounds& bounds);
std::unique_ptr<Animation> CreateWin32FileCopyAnimation(HWND parent, const std::string& name,
                                                        const Bounds& bounds);
std::unique_ptr<ListView> CreateWin32ReportList(HWND parent, const std::string& name, const Bounds& bounds,
                                                const std::vector<std::string>& columns);

// The paths of a drop (UTF-8); releases the drop.
std::vector<std::string> TakeDroppedPaths(HDROP drop);

// A single fixed border and only the close button.
void SetWin32CloseButtonOnly(HWND window);

}  // namespace halvex::platform
