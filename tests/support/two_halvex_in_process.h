// Two Halvex programs on two virtual PCs joined by one simulated cable, in one process: each PC runs
// its own program with its own library instance. The libraries and the cable run on a clock `speed`
// times faster than real time; the programs on real time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cable/cable.h"
#include "devlib/tests/library_fixture.h"
#include "platform/tests/forwarding_platform.h"
#include "tests/link_library_instance.h"
#include "tests/support/linked.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::e2e {

using tray::testing::Eventually;

// Counts what a program hands to its library, and keeps the head of every message block it sends.
class WatchedLinkLibrary : public tray::LinkLibrary {
 public:
  explicit WatchedLinkLibrary(std::unique_ptr<tray::InstanceLinkLibrary> inner) : inner_(std::move(inner)) {}
  void RegistryDeviceNotify(uintptr_t w, uint32_t a, uint32_t r, uint32_t s) override {
    inner_->RegistryDeviceNotify(w, a, r, s);
  }
  int32_t ReadDeviceInfo(char* b, int32_t n) override { return inner_->ReadDeviceInfo(b, n); }
  int32_t Open8317(int32_t id) override { return inner_->Open8317(id); }
  int32_t Close8317(int32_t id) override { return inner_->Close8317(id); }
  int32_t SendData(int32_t id, const uint8_t* packet) override {
    if (packet) {
      std::lock_guard lock(mutex_);
      if (tray::IsSyncBlock({packet, tray::kLinkBlockSize})) {
        ++sync_blocks_;
      } else {
        message_blocks_.emplace_back(packet, packet + 256);
      }
    }
    return inner_->SendData(id, packet);
  }
  int32_t ReadData(int32_t id, uint8_t* packet) override { return inner_->ReadData(id, packet); }
  void FreeTxRxQueue(int32_t id) override { inner_->FreeTxRxQueue(id); }
  int32_t ReadPacketSize() override { return inner_->ReadPacketSize(); }
  int32_t SetPacketSize(int32_t v) override { return inner_->SetPacketSize(v); }
  int32_t SetApTimeOut(int32_t ms) override { return inner_->SetApTimeOut(ms); }

  size_t MessageBlocks() {
    std::lock_guard lock(mutex_);
    return message_blocks_.size();
  }
  std::vector<std::vector<uint8_t>> MessageBlockHeads() {
    std::lock_guard lock(mutex_);
    return message_blocks_;
  }

 private:
  std::unique_ptr<tray::InstanceLinkLibrary> inner_;
  std::mutex mutex_;
  size_t sync_blocks_ = 0;
  std::vector<std::vector<uint8_t>> message_blocks_;
};

// The PC as the library sees it: the program's virtual PC with the fast clock.
class LibraryView : public platform::testing::ForwardingPlatform {
 public:
  LibraryView(platform::VirtualPc& pc, platform::Clock& clock) : ForwardingPlatform(pc), clock_(clock) {}
  platform::Clock& clock() override { return clock_; }

 private:
  platform::Clock& clock_;
};

// One PC with its cable end. Each Start is a new process of the program: a fresh virtual PC object on
// the same root folder (registry and files persist), with its own library instance.
class HalvexPc {
 public:
  HalvexPc(std::shared_ptr<cable::Cable> cable, int end, uint32_t speed)
      : end_(cable, &cable->end(end)), clock_(speed) {}
  ~HalvexPc() { Close(); }

  // A standard user: the PC refuses raw opens of its drives.
  void WithoutAdministratorRights() { raw_drive_access_ = false; }
  void Start() {
    platform::VirtualPcConfig config;
    config.root = folder_.path();
    config.cable = end_;
    config.raw_drive_access = raw_drive_access_;
    pc_ = std::make_unique<platform::VirtualPc>(config);
    view_ = std::make_unique<LibraryView>(*pc_, clock_);
    library_ = std::make_unique<WatchedLinkLibrary>(std::make_unique<tray::InstanceLinkLibrary>(*view_));
    program_ = std::make_unique<tray::testing::HalvexOnPc>(*pc_, *library_);
    ASSERT_NE(program_->form(), nullptr);
  }
  // The normal close (its close steps run), then the library goes as the process ends.
  void Close() {
    program_.reset();
    library_.reset();
    view_.reset();
    pc_.reset();
  }
  // The process ends through a restart: the loop ends without the close steps.
  void EndByRestart() {
    tray::testing::TKVMFormProbe* f = form();
    program_->OnUi([f] { f->RestartSelf(); });
    ASSERT_TRUE(Eventually([&] { return program_->Joined(); }));
    Close();
  }

  tray::testing::TKVMFormProbe* form() { return program_ ? program_->form() : nullptr; }
  tray::testing::HalvexOnPc& program() { return *program_; }
  WatchedLinkLibrary& library() { return *library_; }
  platform::VirtualPc& pc() { return *pc_; }
  bool LinkUp() { return form() && form()->link().LinkUp.load(); }
  bool Settled() { return form() && test_support::Linked(form()->link()); }
  void Post(const tray::LinkMessage& m) { form()->PostLinkMessage(m); }

 private:
  platform::testing::TempFolder folder_{"e2e"};
  std::shared_ptr<platform::CableEndpoint> end_;
  bool raw_drive_access_ = true;
  devlib::testing::FastClock clock_;
  std::unique_ptr<platform::VirtualPc> pc_;
  std::unique_ptr<LibraryView> view_;
  std::unique_ptr<WatchedLinkLibrary> library_;
  std::unique_ptr<tray::testing::HalvexOnPc> program_;
};

class TwoHalvex : public ::testing::Test {
 protected:
  explicit TwoHalvex(uint32_t speed = 4)
      : clock_(speed),
        cable_(std::make_shared<cable::Cable>(CableFor(speed), &clock_)),
        a_(std::make_unique<HalvexPc>(cable_, 0, speed)),
        b_(std::make_unique<HalvexPc>(cable_, 1, speed)) {}
  ~TwoHalvex() override {
    a_.reset();
    b_.reset();
  }
  // The cable's clock runs `speed` times fast, so the 10 s a host asks for would end a link after
  // 10 s / speed of real time without polls: on a loaded machine (under Wine, one busy wineserver) a
  // program's worker can wait that long for the CPU, and the link would drop in the middle of a test.
  // The time-out stays 10 s of real time.
  static cable::CableConfig CableFor(uint32_t speed) {
    cable::CableConfig config;
    config.ap_timeout_ms = 10000 * speed;
    config.ap_timeout_fixed = true;
    return config;
  }
  // Both settled, and the link-up step that set LinkUp has finished on each UI thread.
  bool BothSettled(int timeout_ms = 20000) {
    if (!Eventually([&] { return a_->Settled() && b_->Settled(); }, timeout_ms)) return false;
    a_->program().Idle();
    b_->program().Idle();
    return true;
  }

  devlib::testing::FastClock clock_;
  std::shared_ptr<cable::Cable> cable_;
  std::unique_ptr<HalvexPc> a_, b_;
};

}  // namespace halvex::e2e
