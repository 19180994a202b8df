// KmReport's golden bytes as both hooks update the one block, the release pair, and UsageTable.
#include <gtest/gtest.h>

#include <vector>

#include "tray/UMouseHide_km_report.h"
#include "tray/UMouseHide_usage_table.h"

namespace halvex::tray {
namespace {

using Cdb = std::array<uint8_t, 16>;

// Checks the exact bytes KmReport hands to a drive and the usages UsageTable gives per locale.
// KmReport's sends reach RecordingDrive's PassThrough, and the recorded blocks are compared whole
// with golden bytes. One report lives through the first test, so call order matters: later blocks
// show what earlier calls left behind.
class RecordingDrive : public platform::DriveHandle {
 public:
  platform::PassThroughResult PassThrough(const platform::PassThroughRequest& request,
                                          std::span<uint8_t>) override {
    // The report reuses one request, so each block is copied as it stood at that send.
    sent.push_back(request.cdb);
    return {true};
  }
  std::vector<Cdb> sent;
};

TEST(KmReport, OneBlockUpdatedFieldByFieldByBothHooks) {
  KmReport report;
  const platform::PassThroughRequest& r = report.request();
  EXPECT_EQ(r.mode, platform::PassThroughMode::kDirect);
  EXPECT_EQ(r.data_in, 0);
  EXPECT_EQ(r.data_transfer_length, 0u);
  EXPECT_EQ(r.timeout_seconds, 5u);
  EXPECT_EQ(r.target_id, 1);
  EXPECT_EQ(r.lun, 1);
  EXPECT_EQ(r.path_id, 0);
  EXPECT_EQ(r.cdb_length, 16);
  EXPECT_EQ(r.sense_info_length, 24);

  RecordingDrive drive;
  report.BeginKeyboard();
  report.SetModifier(km_modifier::kLeftShift, true);
  report.SetKey(0x04);
  report.Send(&drive);
  report.BeginMouse();
  report.SetButton(km_button::kLeft, true);
  report.SetMovement(125, -126);
  report.SetWheel(0xFF);
  report.Send(&drive);
  report.BeginMouse();  // the next mouse event starts without movement or wheel; buttons stay
  report.SetButton(km_button::kRight, true);
  report.Send(&drive);
  report.BeginKeyboard();
  report.SetModifier(km_modifier::kLeftShift, false);
  report.SetModifier(km_modifier::kRightWindows, true);
  report.Send(&drive);
  report.Send(nullptr);  // no drive: nothing
  EXPECT_EQ(drive.sent,
            (std::vector<Cdb>{
                {0xF0, 0x13, 0xFF, 0xCC, 0x81, 0x02, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C},
                {0xF0, 0x13, 0xFF, 0xCC, 0x82, 0x02, 0x04, 0x01, 0x7D, 0x82, 0xFF, 0, 0, 0, 0x4B, 0x4C},
                {0xF0, 0x13, 0xFF, 0xCC, 0x82, 0x02, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C},
                {0xF0, 0x13, 0xFF, 0xCC, 0x81, 0x80, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C},
            }));
  drive.sent.clear();
  report.SendRelease(&drive);
  EXPECT_EQ(drive.sent, (std::vector<Cdb>{
                            {0xF0, 0x13, 0xFF, 0xCC, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C},
                            {0xF0, 0x13, 0xFF, 0xCC, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C},
                        }));
}

TEST(UsageTable, BaseTableAndLocaleOverrides) {
  struct Case {
    uint32_t lcid;
    uint8_t key;
    uint8_t usage;
  };
  const Case cases[] = {
      {0x0409, 0x08, 0x2A},
      {0x0409, 0x09, 0x2B},
      {0x0409, 'A', 0x04},
      {0x0409, 'Z', 0x1D},
      {0x0409, '0', 0x27},
      {0x0409, '1', 0x1E},
      {0x0409, '9', 0x26},
      {0x0409, 0x70, 0x3A},
      {0x0409, 0x7B, 0x45},
      // F13..F24 are the standard usages 0x68..0x73.
      {0x0409, 0x7C, 0x68},
      {0x0409, 0x85, 0x71},
      {0x0409, 0x86, 0x72},
      {0x0409, 0x87, 0x73},
      {0x0409, 0xA0, 0xE1},
      {0x0409, 0x5C, 0xE7},
      {0x0409, 0xF0, 0x39},
      {0x0409, 0xF7, 0xA3},
      {0x0409, 0xF8, 0xA4},
      {0x0409, 0xFE, 0x9C},
      {0x0409, 0x0A, 0},
      {0x0409, 0x10, 0},
      {0x0409, 0xFF, 0},
      {0x0409, 0xBA, 0x33},
      {0x0409, 0xE2, 0x87},
      // Japanese
      {0x0411, 0xBA, 0x34},
      {0x0411, 0xBB, 0x33},
      {0x0411, 0xC0, 0x2F},
      {0x0411, 0xDC, 0x89},
      {0x0411, 0xDE, 0x2E},
      {0x0411, 'Y', 0x1C},
      {0x0411, 0xF2, 0x88},
      // German: Y and Z change places
      {0x0407, 'Y', 0x1D},
      {0x0407, 'Z', 0x1C},
      {0x0407, 0xBF, 0x31},
      {0x0407, 0xE2, 0x64},
      {0x0407, 0xDC, 0x35},
      {0x0407, 'A', 0x04},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsageTable::For(c.lcid)[c.key], c.usage) << std::hex << c.lcid << " key " << int(c.key);
  }
}

}  // namespace
}  // namespace halvex::tray
