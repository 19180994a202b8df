/*
 * Runs the text commands that fill or dump the virtual screen, read the viewer's bitmap, and play
 * mouse, wheel, resize and DPI actions on forms. RunScreenCommand finds the name in a table and
 * calls one handler with the split arguments. A handler checks its arguments before it touches the
 * PC, then calls the screen or the UI object and returns either data lines or an error text.
 * Nothing is kept here between commands.
 */
#include "platform/virtual/pc/virtual_pc_control_screen.h"

#include <cstdio>
#include <cstdlib>

#include "platform/virtual/pc/image_files.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::platform {
namespace {

// The viewer's form and image, as the tray program names them.
constexpr const char* kViewerForm = "SCRForm";
constexpr const char* kViewerImage = "SCRImage";

using Arguments = std::vector<std::string>;

// Wrong arguments get the command's usage text as the reason. The reason must not be empty,
// because an empty error means ok.
ScreenCommandAnswer Fail(std::string reason) {
  return {{}, std::move(reason)};
}

// Takes the whole text as one decimal number: for "12px" strtoll stops at the 'p', so the end test
// refuses it.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  // Both limits are excluded, so an accepted value fits int32_t and the callers' casts lose
  // nothing. A number too long for long long is clamped by strtoll and fails here too.
  return *end == '\0' && *value > -(1ll << 31) && *value < (1ll << 31);
}

bool ParseColour(const std::string& text, PaletteColor* colour) {
  // Checked by hand first, since strtoul alone would also take blanks, a sign or a "0x" prefix.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  // "ff8000" becomes 0xff8000, which splits into red 255, green 128, blue 0.
  unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
  *colour = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
  return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first: with a shorter text the subtraction would wrap around.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ScreenCommandAnswer SetScreen(VirtualPc& pc, const Arguments& args) {
  if (args.size() != 1) return Fail("set-screen PATH (a binary PPM of the screen's size)");
  std::string error;
  auto picture = ReadPpm(args[0], &error);
  // A picture that could not be read never reaches SetContent, which does the size check.
  if (!picture || !pc.screen().SetContent(*picture, &error)) return Fail(error);
  return {};
}

ScreenCommandAnswer FillScreen(VirtualPc& pc, const Arguments& args) {
  long long box[4];
  PaletteColor colour;
  bool numbers = args.size() == 5;
  // With a wrong argument count the loop does not start, so args[i] stays in range; the test of
  // args[4] below is skipped for the same reason.
  for (int i = 0; numbers && i < 4; ++i) numbers = ParseNumber(args[i], &box[i]);
  if (!numbers || !ParseColour(args[4], &colour)) return Fail("fill-screen X Y W H RRGGBB");
  pc.screen().Fill(static_cast<int32_t>(box[0]), static_cast<int32_t>(box[1]), static_cast<int32_t>(box[2]),
                   static_cast<int32_t>(box[3]), colour);
  return {};
}

ScreenCommandAnswer ScreenImage(VirtualPc& pc, const Arguments& args) {
  if (args.size() != 1) return Fail("screen-image PATH");
  std::string error;
  if (!WritePng(args[0], pc.screen().Content(), &error)) return Fail(error);
  return {};
}

ScreenCommandAnswer PipImage(VirtualPc& pc, const Arguments& args) {
  if (args.size() != 1) return Fail("pip-image PATH (.pgm: palette indices, else PNG)");
  // The file and the answer's size come from this one snapshot, so they agree even if the viewer
  // gets a new bitmap meanwhile.
  auto image = pc.ui().FindImage(kViewerForm, kViewerImage);
  if (!image) return Fail("no viewer image");
  std::string error;
  // The ending is compared with case: "a.PGM" is written as a PNG.
  bool written = EndsWith(args[0], ".pgm") ? WritePgm(args[0], image->bitmap, &error)
                                           : WritePalettePng(args[0], image->bitmap, &error);
  if (!written) return Fail(error);
  return {"pip width=" + std::to_string(image->bitmap.width()) + " height=" +
              std::to_string(image->bitmap.height()) + " repaints=" + std::to_string(image->repaints) + "\n",
          {}};
}

// One pixel of the viewer's bitmap and the repaint count: what a script polls to time a change.
ScreenCommandAnswer PipPixel(VirtualPc& pc, const Arguments& args) {
  long long x = 0, y = 0;
  if (args.size() != 2 || !ParseNumber(args[0], &x) || !ParseNumber(args[1], &y))
    return Fail("pip-pixel X Y");
  auto image = pc.ui().FindImage(kViewerForm, kViewerImage);
  if (!image) return Fail("no viewer image");
  // Checked before Row is indexed. In a bitmap 320 wide the last valid x is 319.
  if (x < 0 || y < 0 || x >= image->bitmap.width() || y >= image->bitmap.height())
    return Fail("outside the viewer's bitmap");
  const uint8_t index = image->bitmap.Row(static_cast<int32_t>(y))[static_cast<size_t>(x)];
  return {"pip index=" + std::to_string(index) + " repaints=" + std::to_string(image->repaints) + "\n", {}};
}

// Lists the entries in index order, so a script can turn halftone indices into colours. Arguments
// are ignored, and extra ones are no error.
ScreenCommandAnswer Palette(VirtualPc&, const Arguments&) {
  std::string lines;
  const auto& palette = HalftonePalette();
  for (size_t i = 0; i < palette.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "entry index=%zu rgb=%02x%02x%02x\n", i, palette[i].red,
                  palette[i].green, palette[i].blue);
    lines += line;
  }
  return {lines, {}};
}

bool ParseButton(const std::string& text, MouseButton* button) {
  if (text == "left")
    *button = MouseButton::kLeft;
  else if (text == "right")
    *button = MouseButton::kRight;
  else if (text == "middle")
    *button = MouseButton::kMiddle;
  else
    return false;
  return true;
}

// The arguments are form, control, action, then a button for down and up, then X and Y where the
// action has a place. "SCRForm SCRImage down left 10 20" therefore has six.
ScreenCommandAnswer FormMouse(VirtualPc& pc, const Arguments& args) {
  using Kind = ImageMouseAction::Kind;
  const char* usage =
      "form-mouse FORM CONTROL enter|leave|capture-lost | move X Y | down|up left|right|middle X Y | "
      "dblclick X Y";
  if (args.size() < 3) return Fail(usage);
  const std::string& what = args[2];
  ImageMouseAction action;
  long long x = 0, y = 0;
  // Each branch tests the count before it reads further arguments. Actions without a place leave x
  // and y at 0.
  if ((what == "enter" || what == "leave") && args.size() == 3) {
    action.kind = what == "enter" ? Kind::kEnter : Kind::kLeave;
  } else if (what == "capture-lost" && args.size() == 3) {
    action.kind = Kind::kCaptureLost;
  } else if ((what == "move" || what == "dblclick") && args.size() == 5 && ParseNumber(args[3], &x) &&
             ParseNumber(args[4], &y)) {
    action.kind = what == "move" ? Kind::kMove : Kind::kDoubleClick;
  } else if ((what == "down" || what == "up") && args.size() == 6 && ParseButton(args[3], &action.button) &&
             ParseNumber(args[4], &x) && ParseNumber(args[5], &y)) {
    action.kind = what == "down" ? Kind::kDown : Kind::kUp;
  } else {
    return Fail(usage);
  }
  // Negative or too large coordinates are passed on: with the mouse captured, Windows too reports
  // positions outside the window.
  action.x = static_cast<int32_t>(x);
  action.y = static_cast<int32_t>(y);
  if (!pc.ui().MouseOnImage(args[0], args[1], action))
    return Fail("no image " + args[1] + " on form " + args[0]);
  return {};
}

ScreenCommandAnswer FormWheel(VirtualPc& pc, const Arguments& args) {
  if (args.size() != 2 || (args[1] != "up" && args[1] != "down")) return Fail("form-wheel FORM up|down");
  // Only "up" and "down" get this far, so false here means down.
  if (!pc.ui().WheelOnForm(args[0], args[1] == "up")) return Fail("no form " + args[0]);
  return {};
}

ScreenCommandAnswer ResizeForm(VirtualPc& pc, const Arguments& args) {
  long long width = 0, height = 0;
  // A size of 0 is let through; only negative sizes are refused.
  if (args.size() != 3 || !ParseNumber(args[1], &width) || !ParseNumber(args[2], &height) || width < 0 ||
      height < 0) {
    return Fail("resize-form FORM WIDTH HEIGHT (outer size)");
  }
  if (!pc.ui().ResizeForm(args[0], static_cast<int32_t>(width), static_cast<int32_t>(height)))
    return Fail("no form " + args[0]);
  return {};
}

ScreenCommandAnswer SetDpi(VirtualPc& pc, const Arguments& args) {
  long long dpi = 0;
  // 96 is Windows' 100 % scaling and 480 is 500 %.
  if (args.size() != 1 || !ParseNumber(args[0], &dpi) || dpi < 96 || dpi > 480)
    return Fail("set-dpi 96..480");
  // The forms adapt in a task that ChangeDpi posts, so the "ok" can arrive before they have
  // changed.
  pc.ui().ChangeDpi(static_cast<int32_t>(dpi));
  return {};
}

}  // namespace

// An empty result means the name is not in the table, so the caller can look elsewhere. A command
// that ran and failed returns an answer with its error set.
std::optional<ScreenCommandAnswer> RunScreenCommand(VirtualPc& pc, const std::string& name,
                                                    const Arguments& args) {
  using Command = ScreenCommandAnswer (*)(VirtualPc&, const Arguments&);
  static const std::pair<const char*, Command> kCommands[] = {
      {"set-screen", SetScreen}, {"fill-screen", FillScreen}, {"screen-image", ScreenImage},
      {"pip-image", PipImage},   {"pip-pixel", PipPixel},     {"palette", Palette},
      {"form-mouse", FormMouse}, {"form-wheel", FormWheel},   {"resize-form", ResizeForm},
      {"set-dpi", SetDpi},
  };
  for (const auto& [command, run] : kCommands) {
    if (name == command) return run(pc, args);
  }
  return std::nullopt;
}

// Kept by hand beside the table in RunScreenCommand: a new command has to be added to both.
const char* ScreenCommandNames() {
  return "set-screen fill-screen screen-image pip-image pip-pixel palette form-mouse form-wheel resize-form "
         "set-dpi";
}

}  // namespace halvex::platform
