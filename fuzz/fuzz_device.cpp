// A cable that answers garbage: every command reply and Open.bin read comes from the fuzz input, with
// any outcome, status, sense, claimed length and data length. The device object must turn all of it
// into result codes, by pass-through and through the user-mode channel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devlib/device_object.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/virtual_clocks.h"
#include "platform/virtual/pc/virtual_drives.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace {

using namespace halvex;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() { return uint32_t{Byte()} << 8 | Byte(); }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n, 0);
    for (auto& b : out) b = Byte();
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class GarbageEnd : public platform::CableEndpoint {
 public:
  explicit GarbageEnd(Input& in) : in_(in) {}
  std::vector<platform::CableUnit> Describe() override {
    platform::CableUnit disk{0, platform::UnitKind::kRemovableDisk, 2048, 4095, {}};
    return {disk};
  }
  bool Connected() override { return true; }
  platform::CommandReply Command(uint8_t, std::span<const uint8_t>, platform::DataDirection,
                                 std::span<const uint8_t>, uint32_t transfer_length) override {
    platform::CommandReply reply;
    reply.outcome = static_cast<platform::CommandOutcome>(in_.Byte() % 3);
    reply.scsi_status = in_.Byte() & 2;
    reply.sense[2] = in_.Byte();
    reply.sense[12] = in_.Byte();
    reply.sense[13] = in_.Byte();
    const uint8_t shape = in_.Byte();
    size_t length = shape & 1 ? transfer_length : in_.Word();
    if (shape & 2) length += in_.Byte();  // longer than asked
    reply.data = in_.Bytes(std::min<size_t>(length, 70000));
    reply.transferred = shape & 4 ? in_.Word() << 8 : static_cast<uint32_t>(reply.data.size());
    return reply;
  }
  platform::FileReply FileOpen(uint8_t, bool) override { return File(); }
  platform::FileReply FileWrite(uint8_t, uint32_t, std::span<const uint8_t> data) override {
    platform::FileReply reply = File();
    reply.length = in_.Byte() & 1 ? static_cast<uint32_t>(data.size()) : in_.Word();
    return reply;
  }
  platform::FileReply FileRead(uint8_t, uint32_t, uint32_t length) override {
    platform::FileReply reply = File();
    reply.length = in_.Byte() & 1 ? length : in_.Word() << 4;
    reply.data = in_.Bytes(in_.Byte() & 1 ? length : in_.Word());
    // The announce answer, now and then, so the channel opens.
    if (in_.Byte() == 0xDB && reply.data.size() >= 2) reply.data[0] = 0xDB, reply.data[1] = 0x0A;
    return reply;
  }
  platform::FileReply FileClose(uint8_t) override { return {}; }
  void SetInputSink(platform::CableInputSink) override {}

 private:
  platform::FileReply File() { return {static_cast<platform::FileOutcome>(in_.Byte() % 4), 0, {}}; }
  Input& in_;
};

class NoFiles : public platform::Files {
 public:
  std::unique_ptr<platform::File> Open(const std::string&, platform::OpenMode, uint32_t* error) override {
    if (error) *error = platform::win_error::kFileNotFound;
    return nullptr;
  }
  bool Exists(const std::string&) override { return false; }
  bool Delete(const std::string&) override { return false; }
};

class FuzzProcess : public platform::Process {
 public:
  explicit FuzzProcess(platform::SystemVersion version) : version_(version) {}
  std::string ExecutablePath() override { return "C:\\Halvex\\Halvex.exe"; }
  std::string LibraryModulePath() override { return "C:\\Halvex\\8317TR.dll"; }
  std::string WindowsDirectory() override { return "C:\\Windows"; }
  platform::SystemVersion Version() override { return version_; }
  void DebugOutput(const std::string&) override {}
  std::unique_ptr<platform::LoadedLibrary> OpenLibrary(const std::string&, uint32_t*) override {
    return nullptr;
  }

 private:
  platform::SystemVersion version_;
};

// The facets the device object never touches come from one virtual PC kept for the whole run.
platform::VirtualPc& Backing() {
  static platform::VirtualPc pc([] {
    platform::VirtualPcConfig config;
    config.root = std::filesystem::temp_directory_path() / "halvex-fuzz-device-pc";
    return config;
  }());
  return pc;
}

class FuzzPc : public platform::Platform {
 public:
  FuzzPc(Input& in, bool raw_access)
      : process_(raw_access ? platform::SystemVersion{true, 2, 10, 0}
                            : platform::SystemVersion{true, 2, 5, 1}),
        drives_(files_, raw_access, {{'C', platform::DriveType::kFixed, 1 << 20, "ATA"}}) {
    drives_.PlugCable(std::make_shared<GarbageEnd>(in), 'E');
  }
  platform::Files& files() override { return files_; }
  platform::Process& process() override { return process_; }
  platform::Clock& clock() override { return clock_; }
  platform::Drives& drives() override { return drives_; }
  platform::Ui& ui() override { return Backing().ui(); }
  platform::Registry& registry() override { return Backing().registry(); }
  platform::IniFiles& ini() override { return Backing().ini(); }
  platform::Instance& instance() override { return Backing().instance(); }
  platform::Input& input() override { return Backing().input(); }
  platform::Clipboard& clipboard() override { return Backing().clipboard(); }
  platform::WindowMessages& window_messages() override { return Backing().window_messages(); }

 private:
  NoFiles files_;
  FuzzProcess process_;
  platform::SteppingClock clock_;
  platform::VirtualDrives drives_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  FuzzPc pc(in, (in.Byte() & 1) == 0);
  devlib::DeviceObject device(devlib::DeviceEnvironment{&pc, nullptr, nullptr, {}});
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
  device.ServeIsoRange(in.Word(), in.Word());
  device.TestUnitReady();
  return 0;
}
