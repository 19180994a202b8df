// Drives of the virtual PC: the drive mask and types, plain drives' answers, a cable end's units and
// file channel, and the rules of pass-through and unbuffered I/O that Wine does not enforce.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::platform {
namespace {

using testing::TempFolder;

// A cable end with two units that answers every command with its CDB's first byte as data, and keeps
// Open.bin in memory.
class EchoEnd : public CableEndpoint {
 public:
  // Tests flip this to unplug the cable and plug it in again. Command does not look at it, so when
  // a raw handle fails after unplugging, the refusal comes from the drives and not from this end.
  bool connected = true;
  std::vector<uint8_t> file;
  std::vector<CableUnit> Describe() override {
    if (!connected) return {};
    // The first number is the size in KiB, the second the last sector at 512 bytes each: 2048 * 2
    // - 1 = 4095.
    CableUnit disk{0, UnitKind::kRemovableDisk, 2048, 4095, {}};
    CableUnit cd{1, UnitKind::kCdrom, 65536, 131071, {}};
    return {disk, cd};
  }
  bool Connected() override { return connected; }
  // The first CDB byte picks the behaviour: 0xEE times out, 0xCC reports an error with sense data,
  // and other values are echoed as data. Unit, direction and outgoing size are recorded first, so
  // a test can see what reached the cable whatever the outcome.
  CommandReply Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<const uint8_t> out, uint32_t transfer_length) override {
    last_unit = unit;
    last_direction = direction;
    last_out = out.size();
    CommandReply reply;
    if (cdb[0] == 0xEE) {
      reply.outcome = CommandOutcome::kTimedOut;
    } else if (cdb[0] == 0xCC) {
      // Status 2 is SCSI's CHECK CONDITION. The sense key sits in byte 2 of the sense data and the
      // additional code in byte 12.
      reply.scsi_status = 2;
      reply.sense[2] = 9;
      reply.sense[12] = 0x87;
    } else {
      reply.data.assign(transfer_length + 10, cdb[0]);  // more than asked
      reply.transferred = transfer_length + 10;
    }
    return reply;
  }
  FileReply FileOpen(uint8_t, bool create) override {
    if (create) file.clear();
    return {};
  }
  FileReply FileWrite(uint8_t, uint32_t offset, std::span<const uint8_t> data) override {
    if (!connected) return {FileOutcome::kDeviceGone, 0, {}};
    // A write beyond the end grows the file and leaves zeros in the gap: 1024 bytes at offset 512
    // make it 1536 bytes long.
    if (file.size() < offset + data.size()) file.resize(offset + data.size());
    std::copy(data.begin(), data.end(), file.begin() + offset);
    return {FileOutcome::kOk, static_cast<uint32_t>(data.size()), {}};
  }
  // At or past the end of the file the reply carries no data but still claims a length, so a
  // caller that believed the length would report bytes it never got.
  FileReply FileRead(uint8_t, uint32_t offset, uint32_t length) override {
    FileReply reply;
    reply.length = length + 512;  // claims more than asked and than it carries
    if (offset < file.size())
      reply.data.assign(file.begin() + offset, file.begin() + std::min<size_t>(file.size(), offset + length));
    return reply;
  }
  FileReply FileClose(uint8_t) override {
    ++closes;
    return {};
  }
  void SetInputSink(CableInputSink) override {}

  uint8_t last_unit = 0xFF;
  DataDirection last_direction = DataDirection::kNone;
  // Only the size is kept, because the span need not stay valid after the call.
  size_t last_out = 0;
  int closes = 0;
};

// A virtual PC in a temporary folder, with the cable end plugged in and three configured drives
// beside it. C belongs to the PC itself and the cable's two units take E and F, so the letters run
// from C to H without a gap.
struct DrivesPc {
  explicit DrivesPc(bool raw_access = true) : folder("drives") {
    VirtualPcConfig config;
    config.root = folder.path();
    config.raw_drive_access = raw_access;
    EXPECT_TRUE(config.Set("drive", "G removable 16384 Kingston"));
    EXPECT_TRUE(config.Set("drive", "H removable 1024 Generic"));
    EXPECT_TRUE(config.Set("drive", "D cdrom 650000"));
    config.cable = end;
    pc = std::make_unique<VirtualPc>(config);
  }
  Drives& drives() { return pc->drives(); }
  TempFolder folder;
  // Shared with the PC through the configuration, so a test can change or inspect the end while
  // the drives use it. Its initialiser runs before the constructor's body, which needs it.
  std::shared_ptr<EchoEnd> end = std::make_shared<EchoEnd>();
  // Declared last so that it is destroyed first, while the cable end and the folder still exist.
  std::unique_ptr<VirtualPc> pc;
};

// Builds a request with the opcode in the first CDB byte. Byte 4 is the allocation length of an
// INQUIRY, 36 bytes for the standard data. Direction follows from data_in and the length together:
// with length 0 there is no data phase, whatever data_in says.
PassThroughRequest Request(uint8_t op, uint32_t length, bool in,
                           PassThroughMode mode = PassThroughMode::kBuffered) {
  PassThroughRequest request;
  request.mode = mode;
  request.cdb[0] = op;
  request.cdb[4] = 36;
  request.cdb_length = 16;
  request.sense_info_length = 24;
  request.data_in = in ? 1 : 0;
  request.data_transfer_length = length;
  return request;
}

TEST(VirtualDrives, MaskTypesAndSizes) {
  DrivesPc pc;
  Drives& drives = pc.drives();
  const uint32_t bit = 1;
  // Bits count from A as 0, so C is bit 2 and H is bit 7.
  EXPECT_EQ(drives.LogicalDriveMask(), bit << 2 | bit << 3 | bit << 4 | bit << 5 | bit << 6 | bit << 7);
  EXPECT_EQ(drives.TypeOf('C'), DriveType::kFixed);
  // A lower-case letter names the same drive.
  EXPECT_EQ(drives.TypeOf('d'), DriveType::kCdrom);
  EXPECT_EQ(drives.TypeOf('E'), DriveType::kRemovable);
  EXPECT_EQ(drives.TypeOf('F'), DriveType::kCdrom);
  EXPECT_EQ(drives.TypeOf('G'), DriveType::kRemovable);
  EXPECT_EQ(drives.TypeOf('Q'), DriveType::kNoRootDir);
  uint64_t bytes = 0;
  ASSERT_TRUE(drives.TotalBytes('E', &bytes));
  EXPECT_EQ(bytes, 2048u * 1024);
  ASSERT_TRUE(drives.TotalBytes('H', &bytes));
  EXPECT_EQ(bytes, 1024u * 1024);
  EXPECT_FALSE(drives.TotalBytes('Q', &bytes));

  // Unplugged: the cable's letters leave the mask and its open handles fail as a vanished device,
  // for good: plugged in again, the cable is a new device that only a new handle reaches.
  auto handle = drives.OpenRawDrive('E', nullptr);
  ASSERT_NE(handle, nullptr);
  pc.end->connected = false;
  EXPECT_EQ(drives.LogicalDriveMask() & (bit << 4 | bit << 5), 0u);
  std::vector<uint8_t> data(8);
  PassThroughResult result = handle->PassThrough(Request(0xF0, 8, true), data);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, win_error::kDeviceNotConnected);
  uint32_t error = 0;
  // The two errors differ: a handle that was open reports a lost device, while a new open finds no
  // such name at all.
  EXPECT_EQ(drives.OpenRawDrive('E', &error), nullptr);
  EXPECT_EQ(error, win_error::kFileNotFound);
  pc.end->connected = true;
  EXPECT_EQ(handle->PassThrough(Request(0xF0, 8, true), data).error, win_error::kDeviceNotConnected);
  EXPECT_TRUE(drives.OpenRawDrive('E', nullptr)->PassThrough(Request(0xF0, 8, true), data).ok);
}

// No device stands behind G, so its answers come from the drive's settings. INQUIRY and READ
// CAPACITY get data; the vendor command is refused in the way SCSI prescribes.
TEST(VirtualDrives, PlainDrivesAnswerTheStandardProbesOnly) {
  DrivesPc pc;
  auto stick = pc.drives().OpenRawDrive('G', nullptr);
  ASSERT_NE(stick, nullptr);
  std::vector<uint8_t> data(36, 0);
  PassThroughResult inquiry = stick->PassThrough(Request(0x12, 36, true), data);
  ASSERT_TRUE(inquiry.ok);
  EXPECT_EQ(inquiry.scsi_status, 0);
  EXPECT_EQ(inquiry.data_transfer_length, 36u);
  // The vendor field of INQUIRY data is bytes 8 to 15, eight characters, which Kingston fills
  // exactly.
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 16), "Kingston");
  // INQUIRY honours its allocation length.
  PassThroughRequest zero = Request(0x12, 36, true);
  zero.cdb[4] = 0;
  EXPECT_EQ(stick->PassThrough(zero, data).data_transfer_length, 0u);
  PassThroughResult capacity = stick->PassThrough(Request(0x25, 8, true), data);
  EXPECT_EQ(capacity.data_transfer_length, 8u);
  // READ CAPACITY gives the number of the last sector, high byte first: 16384 KiB are 32768
  // sectors of 512 bytes, so the last one is 32767.
  EXPECT_EQ(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3], 16384 * 2 - 1);
  // The request itself goes through, so ok is true. The refusal is in the status and the sense
  // data: key 5 for an illegal request, code 0x20 for an unknown opcode.
  PassThroughResult vendor = stick->PassThrough(Request(0xF0, 12, true), data);
  EXPECT_TRUE(vendor.ok);
  EXPECT_EQ(vendor.scsi_status, 2);
  EXPECT_EQ(vendor.sense[2], 5);
  EXPECT_EQ(vendor.sense[12], 0x20);
}

TEST(VirtualDrives, CableUnitCommandsAndTheRequestRules) {
  DrivesPc pc;
  auto cd = pc.drives().OpenRawDrive('F', nullptr);
  ASSERT_NE(cd, nullptr);
  std::vector<uint8_t> data(65536, 0);
  // F is the second unit of the cable, so its commands must arrive with unit number 1.
  PassThroughResult in = cd->PassThrough(Request(0x42, 16, true), data);
  EXPECT_EQ(pc.end->last_unit, 1);
  EXPECT_EQ(pc.end->last_direction, DataDirection::kIn);
  EXPECT_EQ(in.data_transfer_length, 16u) << "a longer reply is cut to the request";
  EXPECT_EQ(data[15], 0x42);
  // The end sent 16 + 10 bytes of 0x42; a zero here shows that nothing was written behind the 16
  // that were asked for.
  EXPECT_EQ(data[16], 0);
  cd->PassThrough(Request(0x43, 512, false), data);
  EXPECT_EQ(pc.end->last_direction, DataDirection::kOut);
  EXPECT_EQ(pc.end->last_out, 512u);
  cd->PassThrough(Request(0x00, 0, true), data);
  EXPECT_EQ(pc.end->last_direction, DataDirection::kNone);

  // 65536 bytes are more than a buffered request may carry, so direct mode is needed for the
  // command to reach the end and time out there.
  PassThroughResult timed_out = cd->PassThrough(Request(0xEE, 65536, true, PassThroughMode::kDirect), data);
  EXPECT_FALSE(timed_out.ok);
  EXPECT_EQ(timed_out.error, win_error::kSemTimeout);
  // An error reported by the unit is not a failed request: ok stays true, and the caller has to
  // look at scsi_status.
  PassThroughResult check = cd->PassThrough(Request(0xCC, 8, true), data);
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.scsi_status, 2);
  EXPECT_EQ(check.sense[12], 0x87);

  // The buffered request carries at most its 16 KiB data area; a buffer must hold the length.
  EXPECT_EQ(cd->PassThrough(Request(0x42, 16896, true), data).error, win_error::kInvalidParameter);
  // 16896 is 16384 + 512, one sector over the buffered limit; the same length is accepted in
  // direct mode.
  EXPECT_TRUE(cd->PassThrough(Request(0x42, 16896, true, PassThroughMode::kDirect), data).ok);
  EXPECT_EQ(cd->PassThrough(Request(0x42, 64, true), std::span<uint8_t>(data).first(63)).error,
            win_error::kInvalidParameter);
}

TEST(VirtualDrives, RawAccessCanBeWithheld) {
  DrivesPc pc(false);
  uint32_t error = 0;
  // Withheld access looks like a refused open, as Windows gives a user without administrator
  // rights, and not like a missing drive.
  EXPECT_EQ(pc.drives().OpenRawDrive('C', &error), nullptr);
  EXPECT_EQ(error, win_error::kAccessDenied);
}

TEST(VirtualDrives, OpenBinOnACableUnitIsTheFileChannel) {
  DrivesPc pc;
  uint32_t error = 0;
  // Neither the drive letter nor the file name is matched by case.
  auto file = pc.drives().OpenUnbuffered("e:\\OPEN.BIN", platform::UnbufferedOpen::kCreateAlways, &error);
  ASSERT_NE(file, nullptr);
  SectorBuffer sector(1024);
  std::memset(sector.data(), 0x31, 1024);
  uint32_t moved = 0;
  // Writing starts at the second sector, so the file ends at 512 + 1024 = 1536, and the read at
  // 1024 further down covers exactly its last sector.
  ASSERT_TRUE(file->Seek(512, &error));
  ASSERT_TRUE(file->Write(sector.data(), 1024, &moved, &error));
  EXPECT_EQ(moved, 1024u);
  EXPECT_EQ(pc.end->file.size(), 1536u);
  SectorBuffer back(512);
  ASSERT_TRUE(file->Seek(1024, &error));
  ASSERT_TRUE(file->Read(back.data(), 512, &moved, &error));
  EXPECT_EQ(moved, 512u) << "a reply claiming more than asked is cut";
  EXPECT_EQ(back.data()[511], 0x31);
  // The position is now 1536, the end of the file. The end claims 512 + 512 bytes but carries
  // none, and the count must follow the data. The read still succeeds, as at any end of file.
  ASSERT_TRUE(file->Read(back.data(), 512, &moved, &error));
  EXPECT_EQ(moved, 0u) << "past the end";

  // The alignment rule: offset, length and buffer address.
  EXPECT_TRUE(file->Seek(100, &error));
  // The seek to 100 was accepted; it is the transfer from there that is refused.
  EXPECT_FALSE(file->Read(back.data(), 512, &moved, &error));
  EXPECT_EQ(error, win_error::kInvalidParameter);
  file->Seek(0, &error);
  EXPECT_FALSE(file->Write(sector.data(), 100, &moved, &error));
  // Offset and length are fine here, but the address is one byte off, which is why the buffers are
  // SectorBuffers and not plain vectors.
  EXPECT_FALSE(file->Write(sector.data() + 1, 512, &moved, &error));
  EXPECT_EQ(error, win_error::kInvalidParameter);

  // Open.bin is not shared: a scanner or an indexer cannot open it while the channel holds it.
  EXPECT_EQ(pc.drives().OpenUnbuffered("E:\\Open.bin", platform::UnbufferedOpen::kOpenAlways, &error),
            nullptr);
  EXPECT_EQ(error, win_error::kSharingViolation);

  pc.end->connected = false;
  // A cable lost under an open file gives kFileInvalid, not the kDeviceNotConnected that a raw
  // handle reports.
  EXPECT_FALSE(file->Write(sector.data(), 512, &moved, &error));
  EXPECT_EQ(error, win_error::kFileInvalid);
  file.reset();
  // The close is passed on to the end once, even though the cable is already unplugged.
  EXPECT_EQ(pc.end->closes, 1);

  // Other files on the cable's disk are not reachable; plain drives keep ordinary files.
  pc.end->connected = true;
  EXPECT_EQ(pc.drives().OpenUnbuffered("E:\\other.bin", platform::UnbufferedOpen::kCreateAlways, &error),
            nullptr);
  auto plain = pc.drives().OpenUnbuffered("G:\\Open.bin", platform::UnbufferedOpen::kCreateAlways, &error);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->Write(sector.data(), 512, &moved, &error));
  // The sector rule holds on plain drives as well, although Open.bin is an ordinary file there.
  EXPECT_FALSE(plain->Write(sector.data(), 12, &moved, &error));
  EXPECT_TRUE(std::filesystem::exists(pc.pc->HostPath("G:\\Open.bin")));
}

TEST(VirtualDrives, DriveSettings) {
  // The letter is changed to upper case, and the vendor is cut to the eight characters that
  // INQUIRY data has room for.
  auto drive = VirtualDriveConfig::Parse("f removable 16384 VeryLongVendorName");
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->letter, 'F');
  EXPECT_EQ(drive->total_kib, 16384u);
  EXPECT_EQ(drive->vendor, "VeryLong");
  // Refused in turn: an unknown type, a letter of two characters, and a missing size.
  EXPECT_FALSE(VirtualDriveConfig::Parse("F floppy 1440"));
  EXPECT_FALSE(VirtualDriveConfig::Parse("FF removable 10"));
  EXPECT_FALSE(VirtualDriveConfig::Parse("F removable"));
  VirtualPcConfig config;
  EXPECT_TRUE(config.Set("raw_drive_access", "0"));
  EXPECT_FALSE(config.raw_drive_access);
  EXPECT_TRUE(config.Set("cable_letter", "K"));
  EXPECT_EQ(config.cable_letter, 'K');
  EXPECT_FALSE(config.Set("system_drive_kib", "lots"));

  // Optional words follow the vendor: the bus, and empty for a reader with no medium in it.
  auto reader = VirtualDriveConfig::Parse("H removable 1024 Generic usb empty");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->bus, StorageBus::kUsb);
  EXPECT_FALSE(reader->has_medium);
  // A network drive needs no vendor, and a size of 0 is accepted.
  auto network = VirtualDriveConfig::Parse("N remote 0");
  ASSERT_TRUE(network);
  EXPECT_EQ(network->type, DriveType::kRemote);
  // A bus named in the setting wins, and a removable drive without one counts as USB. An unknown
  // bus word, as in firewire below, rejects the whole setting.
  EXPECT_EQ(VirtualDriveConfig::Parse("K removable 2048 Iomega sata")->BusOrDefault(), StorageBus::kSata);
  EXPECT_EQ(VirtualDriveConfig::Parse("G removable 2048 Kingston")->BusOrDefault(), StorageBus::kUsb);
  EXPECT_FALSE(VirtualDriveConfig::Parse("G removable 2048 Kingston firewire"));
  EXPECT_TRUE(config.Set("vanished_drive_error", "433"));
  EXPECT_EQ(config.vanished.raw_drive, 433u);
  EXPECT_FALSE(config.Set("vanished_file_error", "none"));
}

// "Safely Remove" as Windows does it: every owner of a handle is asked, and the removal fails while any
// handle on the cable stays open; owners that closed theirs may open again.
TEST(VirtualDrives, QueryRemoveIsRefusedWhileAHandleStaysOpen) {
  DrivesPc pc;
  std::unique_ptr<DriveHandle> watched = pc.drives().OpenRawDrive('E', nullptr);
  int asked = 0, failed = 0, completed = 0;
  RemovalEvents events;
  // The owner gives up its handle inside the callback; left open, that handle alone would make the
  // removal fail.
  events.query_remove = [&] {
    ++asked;
    watched.reset();
  };
  // Runs after the removal was called off, so opening the drive again from inside the callback has
  // to work.
  events.query_remove_failed = [&] {
    ++failed;
    watched = pc.drives().OpenRawDrive('E', nullptr);
  };
  events.remove_complete = [&] { ++completed; };
  auto watch = pc.drives().WatchRemoval('E', events);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(pc.drives().WatchRemoval('G', {}), nullptr) << "only the cable's drives are watched here";

  // This handle is on F while the watch is on E. The units of a cable are removed together, so an
  // open handle on either one stops the removal.
  auto stray = pc.drives().OpenRawDrive('F', nullptr);
  EXPECT_FALSE(pc.pc->virtual_drives().QueryRemove());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_NE(watched, nullptr) << "opened again after the failed removal";

  stray.reset();
  // The watched handle was opened again above, so its owner is asked a second time and closes it;
  // with the stray gone too, nothing is left open.
  EXPECT_TRUE(pc.pc->virtual_drives().QueryRemove());
  EXPECT_EQ(completed, 1);
  // The end still says it is connected: the removal alone takes the letters away.
  EXPECT_EQ(pc.drives().LogicalDriveMask() & (1u << ('E' - 'A')), 0u) << "the cable's drives are gone";
  // Plugged in again, it is back.
  pc.end->connected = false;
  // The result is dropped on purpose: the call makes the drives look at the cable once while it is
  // unplugged.
  pc.drives().LogicalDriveMask();
  pc.end->connected = true;
  EXPECT_NE(pc.drives().LogicalDriveMask() & (1u << ('E' - 'A')), 0u);
}

}  // namespace
}  // namespace halvex::platform
