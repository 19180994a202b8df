// A cable that answers garbage: every command reply and Open.bin read comes from the fuzz input, with
// any outcome, status, sense, claimed length and data length. The device object must turn all of it
// into result codes, by pass-through and through the user-mode channel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "devlib/device_object.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/virtual_clocks.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace {

using namespace halvex;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() { return uint32_t{Byte()} << 8 | Byte(); }
  // As n calls of Byte(), in one copy: replies run to 70000 bytes, mostly past the input's end.
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n, 0);
    const size_t taken = std::min(n, size_ - at_);
    if (taken > 0) std::memcpy(out.data(), data_ + at_, taken);
    at_ += taken;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class GarbageEnd : public platform::CableEndpoint {
 public:
  void Feed(Input* in) { in_ = in; }
  std::vector<platform::CableUnit> Describe() override {
    platform::CableUnit disk{0, platform::UnitKind::kRemovableDisk, 2048, 4095, {}};
    return {disk};
  }
  bool Connected() override { return true; }
  platform::CommandReply Command(uint8_t, std::span<const uint8_t>, platform::DataDirection,
                                 std::span<const uint8_t>, uint32_t transfer_length) override {
    platform::CommandReply reply;
    reply.outcome = static_cast<platform::CommandOutcome>(in_->Byte() % 3);
    reply.scsi_status = in_->Byte() & 2;
    reply.sense[2] = in_->Byte();
    reply.sense[12] = in_->Byte();
    reply.sense[13] = in_->Byte();
    const uint8_t shape = in_->Byte();
    size_t length = shape & 1 ? transfer_length : in_->Word();
    if (shape & 2) length += in_->Byte();  // longer than asked
    reply.data = in_->Bytes(std::min<size_t>(length, 70000));
    reply.transferred = shape & 4 ? in_->Word() << 8 : static_cast<uint32_t>(reply.data.size());
    return reply;
  }
  platform::FileReply FileOpen(uint8_t, bool) override { return File(); }
  platform::FileReply FileWrite(uint8_t, uint32_t, std::span<const uint8_t> data) override {
    platform::FileReply reply = File();
    reply.length = in_->Byte() & 1 ? static_cast<uint32_t>(data.size()) : in_->Word();
    return reply;
  }
  platform::FileReply FileRead(uint8_t, uint32_t, uint32_t length) override {
    platform::FileReply reply = File();
    reply.length = in_->Byte() & 1 ? length : in_->Word() << 4;
    reply.data = in_->Bytes(in_->Byte() & 1 ? length : in_->Word());
    // The announce answer, now and then, so the channel opens.
    if (in_->Byte() == 0xDB && reply.data.size() >= 2) reply.data[0] = 0xDB, reply.data[1] = 0x0A;
    return reply;
  }
  platform::FileReply FileClose(uint8_t) override { return {}; }
  void SetInputSink(platform::CableInputSink) override {}

 private:
  platform::FileReply File() { return {static_cast<platform::FileOutcome>(in_->Byte() % 4), 0, {}}; }
  Input* in_ = nullptr;
};

// One virtual PC per access mode for the whole run, so an input costs its commands and no PC set-up. The
// garbage end reads whichever input runs now; its clock slot holds a clock that does not sleep.
struct GarbagePc {
  explicit GarbagePc(bool raw_access) {
    platform::VirtualPcConfig config;
    config.root = std::filesystem::temp_directory_path() /
                  (raw_access ? "halvex-fuzz-device-raw" : "halvex-fuzz-device-file");
    // Raw access models NT 6; without it, NT 5, where the library takes the Open.bin channel.
    config.version = raw_access ? platform::SystemVersion{true, platform::kWindowsNt, 10, 0}
                                : platform::SystemVersion{true, platform::kWindowsNt, 5, 1};
    config.raw_drive_access = raw_access;
    config.cable = end;
    config.clock = std::make_shared<platform::SteppingClock>();
    config.screen_width = config.screen_height = 16;  // the device object never looks at it
    pc = std::make_unique<platform::VirtualPc>(config);
  }
  std::shared_ptr<GarbageEnd> end = std::make_shared<GarbageEnd>();
  std::unique_ptr<platform::VirtualPc> pc;
};

}  // namespace

// Below 10 000 inputs a second by the work itself: on the file-channel PC the library makes its 512 KiB
// work buffer and 64 KiB bounce buffer, writes Open.bin whole and builds the announce (two thirds of
// the time under ASan, whose big blocks are fresh mappings), and replies run to 70000 bytes, ISO
// ranges to 511 sectors. A corpus took 950 us an input, 370 us even without the sanitizers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GarbagePc* raw = new GarbagePc(true);  // live until the process ends
  static GarbagePc* file_channel = new GarbagePc(false);
  Input in(data, size);
  GarbagePc& pc = (in.Byte() & 1) == 0 ? *raw : *file_channel;
  pc.end->Feed(&in);
  devlib::DeviceObject device(devlib::DeviceEnvironment{pc.pc.get(), nullptr, nullptr, {}});
  device.SetTarget('E', 0, -1, -1);
  device.Open(0);
  std::vector<uint8_t> block(1024), sector(512), unit(65536);
  device.ReadInformationBlock(block);
  device.ReadFirstInfoSector(sector);
  uint8_t index = 0, count = 0;
  device.ReadLunInfo(&index, &count);
  uint32_t last = 0;
  device.ReadCapacity(&last);
  devlib::PollReply reply{};
  device.PollStatus(3, static_cast<uint16_t>(in.Word()), &reply);
  device.PollStatus(3, 0, &reply);
  device.ReadPacket(unit);
  device.WritePacket(unit);
  // Up to three whole 128-sector groups and a part: every path of the range, without megabytes of
  // zeros per input.
  device.ServeIsoRange(in.Word() % 512, in.Word());
  device.TestUnitReady();
  pc.pc->ClearDebugLines();  // the device's trace lines: what one input leaves must not pile up
  return 0;
}
