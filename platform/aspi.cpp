/*
 * Stands in for the ASPI layer on a PC that has none: loading fails, and requests made anyway
 * report no device. One shared instance serves every caller.
 */
#include "platform/aspi.h"

namespace halvex::platform {
namespace {

class NoAspi : public Aspi {
 public:
  bool Load() override { return false; }
  bool Loaded() override { return false; }
  bool HasEntryPoint(const char*) override { return false; }
  uint32_t GetSupportInfo() override { return 0; }
  void Unload() override {}
  AspiScsiResult ExecuteScsi(const AspiScsiRequest&, uint32_t) override {
    AspiScsiResult result;
    // The default is kPending, which would read as a request still running; AspiQueryResult
    // already defaults to kNoDevice.
    result.status = aspi_status::kNoDevice;
    return result;
  }
  AspiQueryResult GetDeviceType(const AspiAddress&) override { return {}; }
  AspiQueryResult GetDiskInt13Drive(const AspiAddress&) override { return {}; }
  std::optional<uint8_t> DriveMapUnit(char) override { return std::nullopt; }
};

}  // namespace

Aspi& AbsentAspi() {
  static NoAspi absent;  // stateless
  return absent;
}

}  // namespace halvex::platform
