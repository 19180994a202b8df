// A fresh virtual PC in its own temporary folder, removed afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::platform::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& tag) {
    static std::atomic<int> counter{0};
    path_ =
        std::filesystem::temp_directory_path() /
        ("halvex-" + tag + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
         "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A virtual PC with default settings under a temporary root.
struct VirtualPcFixture {
  explicit VirtualPcFixture(const std::string& tag = "pc") : folder(tag) {
    VirtualPcConfig config;
    config.root = folder.path();
    pc = std::make_unique<VirtualPc>(config);
  }
  TempFolder folder;
  std::unique_ptr<VirtualPc> pc;
};

}  // namespace halvex::platform::testing
