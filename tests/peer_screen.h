// A PC's screen as a user's script paints it (fill-screen), and the other PC's "KVM PIP" viewer read
// back (pip-image), both through the control sockets: the painter keeps the palette indices the
// screen should show, so a viewer can be checked for holding that screen exactly. Shared by the
// fault matrix and the soak.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/halftone_palette.h"
#include "tests/support/control_socket.h"

namespace halvex::e2e {

using test_support::ControlCommand;

struct Rgb {
  uint8_t red, green, blue;
};

class PaintedScreen {
 public:
  // The PC's control socket and its screen size (the virtual PC's default unless set).
  explicit PaintedScreen(std::filesystem::path socket, int width = 1920, int height = 1080)
      : socket_(std::move(socket)),
        width_(width),
        height_(height),
        indices_(static_cast<size_t>(width) * height, 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& Indices() const { return indices_; }
  // The PC's answer to the last paint, for a failure's message.
  const std::string& LastAnswer() const { return answer_; }

  // Paints a box (clipped to the screen); false when the PC did not take it.
  bool Fill(int x, int y, int w, int h, Rgb colour) {
    char command[96];
    std::snprintf(command, sizeof command, "fill-screen %d %d %d %d %02x%02x%02x", x, y, w, h, colour.red,
                  colour.green, colour.blue);
    // Painting the whole screen takes seconds under the sanitizers, the first paint longest (the
    // PC builds its colour lookup then).
    answer_ = ControlCommand(socket_, command, 30000);
    if (answer_ != "ok\n") return false;
    const uint8_t index = nearest_(colour.red, colour.green, colour.blue);
    for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row)
      for (int column = std::max(x, 0); column < std::min(x + w, width_); ++column)
        indices_[static_cast<size_t>(row) * width_ + column] = index;
    return true;
  }
  // The whole screen in one colour: a known start, also for a PC whose program started afresh.
  bool FillAll(Rgb colour) { return Fill(0, 0, width_, height_, colour); }
  // Step `step` of a changing screen: a box whose place and colour move on with each step.
  bool Change(int step) {
    const int w = 240, h = 160;
    const Rgb colour = {static_cast<uint8_t>(step * 53 + 90), static_cast<uint8_t>(step * 97),
                        static_cast<uint8_t>(255 - step * 31)};
    return Fill((step * 397) % (width_ - w), (step * 211) % (height_ - h), w, h, colour);
  }

 private:
  std::filesystem::path socket_;
  int width_, height_;
  std::vector<uint8_t> indices_;
  std::string answer_;
  platform::NearestPaletteIndex nearest_;
};

// The palette indices in the viewer's bitmap on the PC of `socket`, written through `pgm`; empty
// when it has no viewer.
inline std::vector<uint8_t> ViewerIndices(const std::filesystem::path& socket,
                                          const std::filesystem::path& pgm, int* width, int* height) {
  if (ControlCommand(socket, "pip-image " + pgm.string()).find("ok") == std::string::npos) return {};
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *width >> *height >> max;
  in.get();
  if (magic != "P5" || *width <= 0 || *height <= 0) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(*width) * *height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return in ? pixels : std::vector<uint8_t>{};
}

// Waits until the viewer on the PC of `socket` holds `screen` exactly; false after `ms`.
inline bool ViewerShows(const std::filesystem::path& socket, const std::filesystem::path& pgm,
                        const PaintedScreen& screen, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    int width = 0, height = 0;
    if (ViewerIndices(socket, pgm, &width, &height) == screen.Indices() && width == screen.width())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// What the viewer holds against what it should, for a failure's message.
inline std::string ViewerDifference(const std::filesystem::path& socket, const std::filesystem::path& pgm,
                                    const PaintedScreen& screen) {
  int width = 0, height = 0;
  const std::vector<uint8_t> shown = ViewerIndices(socket, pgm, &width, &height);
  if (shown.empty()) return "no viewer image\n";
  if (width != screen.width() || height != screen.height())
    return "viewer " + std::to_string(width) + " x " + std::to_string(height) + "\n";
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != screen.Indices()[i] && differ++ == 0) first = i;
  return std::to_string(differ) + " viewer pixels differ, the first at (" + std::to_string(first % width) +
         ", " + std::to_string(first / width) + ")\n";
}

}  // namespace halvex::e2e
