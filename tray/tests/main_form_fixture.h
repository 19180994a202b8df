// A Halvex program on a virtual PC with a scripted library and a cable end that records the vendor
// commands: what the main form's tests (settings, session, menu, About window) start from.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/halvex_on_pc.h"
#include "tray/tests/recording_cable_end.h"
#include "tray/vendor_request.h"

namespace halvex::tray::testing {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kStatus = 1029;
inline constexpr uint32_t kArrival = 1030;
inline constexpr uint32_t kRemoval = 1031;

class MainForm : public ::testing::Test {
 protected:
  MainForm() : folder("tray") {}
  int32_t dpi = 96;  // of the PC's screen, for the next MakePc
  void MakePc() {
    platform::VirtualPcConfig config;
    config.root = folder.path();
    config.cable = cable;
    config.dpi = dpi;
    pc = std::make_unique<platform::VirtualPc>(config);
  }
  void Start() {
    if (!pc) MakePc();
    program = std::make_unique<HalvexOnPc>(*pc, library);
    ASSERT_NE(program->form(), nullptr);
  }
  void Stop() { program.reset(); }
  // A wake-up that fails reports; two switch commands that fail restart the program once.
  void RunFailedVendorCommands() {
    TKVMFormProbe& form = *program->form();
    program->OnUi([&] { form.SendWakeUp(); });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Can't send wake up cmd"}));
    EXPECT_FALSE(form.RestartRequested());
    program->OnUi([&] {
      form.SW_KVMClick();
      form.SW_AClick();
    });
    EXPECT_EQ(pc->instance().RestartRequests(), 1);
    EXPECT_EQ(program->TrayIndex(), 6);
    EXPECT_TRUE(Eventually([&] { return program->Joined(); }));
  }
  int32_t Setting(const std::string& name) {
    auto key = pc->registry().OpenKey(platform::RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", false);
    int32_t value = -1;
    if (key) key->ReadInteger(name, &value);
    return value;
  }
  void WriteIni(const std::string& text) {
    auto file = pc->files().Open("C:\\Program Files\\Halvex\\Halvex.INI", platform::OpenMode::kCreateAlways);
    file->WriteAt(0, text.data(), text.size());
  }
  // Arrival of a cable listed with this drive value; returns the command blocks the cable saw.
  std::vector<Bytes> Arrive(const std::string& drives) {
    library.SetDeviceInfo("<klydevice1><klydevid>1</klydevid><klydrive>" + drives +
                          "</klydrive></klydevice1>");
    cable->Clear();
    program->Post(kArrival, 21);
    return cable->Commands();
  }
  // Brings the link up: status 1, then the peer's hello sync block, and the peer's SyncUp once this
  // side's answer has gone (the peer links on it).
  void LinkUp() {
    program->Post(kStatus, 1);
    library.QueueReceived(Bytes(kLinkBlockSize, kSyncHello));
    ASSERT_TRUE(Eventually([&] { return program->form()->link().LinkUp.load(); }));
    // The SyncUp answer has gone and the sender is back at the turn cycle.
    ASSERT_TRUE(Eventually([&] { return !program->form()->link().SyncNeeded.load(); }));
    library.QueueReceived(Bytes(kLinkBlockSize, kSyncUp));
    ASSERT_TRUE(Eventually([&] { return program->form()->link().PeerLinked.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Whether a block starting with `head` reaches the library within `timeout_ms`.
  bool Sends(const Bytes& head, int timeout_ms = 5000) {
    return Eventually(
        [&] {
          for (const Bytes& b : library.Sent()) {
            if (Bytes(b.begin(), b.begin() + head.size()) == head) return true;
          }
          return false;
        },
        timeout_ms);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : pc->ui().MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  platform::testing::TempFolder folder;
  std::shared_ptr<RecordingCableEnd> cable = std::make_shared<RecordingCableEnd>();
  std::unique_ptr<platform::VirtualPc> pc;
  FakeLinkLibrary library;
  std::unique_ptr<HalvexOnPc> program;
};

inline Bytes Command(uint8_t argument) {
  auto cdb = MakeVendorCdb(0x13, 0xAA, argument);
  return Bytes(cdb.begin(), cdb.end());
}
inline Bytes Query() {
  auto cdb = MakeVendorCdb(0x14, 0xAA, 0x55);
  return Bytes(cdb.begin(), cdb.end());
}

}  // namespace halvex::tray::testing
