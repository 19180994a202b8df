// The user-mode file channel: attach and announce, and the file traffic of every kind of command.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "devlib/device_object.h"
#include "devlib/tests/device_test_pc.h"
#include "devlib/umengine.h"

// Sector-aligned allocations of this test program, counted: what the engine allocates per packet.
namespace {
// Runs the file-based command channel against a virtual PC whose cable records the operations on
// its file, so the tests check the exact order of traffic as well as the bytes. A file operation
// is a kind with two numbers, which for reads and writes are offset and length. Tests of single
// commands attach first, clear the recorded operations and waits, and then compare only what the
// command itself caused. The last tests go through DeviceObject, which reaches the same engine.
// This counter is fed by the replaced aligned array new below and serves the allocation test.
std::atomic<int> aligned_allocations{0};

// Returns null on failure and leaves throwing to the operator. A request for zero bytes still gets
// real storage.
void* AlignedAllocate(size_t size, size_t align) {
#ifdef _WIN32
  return _aligned_malloc(size == 0 ? 1 : size, align);
#else
  // aligned_alloc wants a multiple of the alignment: 600 bytes at 512 become 1024, and 0 bytes
  // become 512.
  return std::aligned_alloc(align, (size + align - 1) / align * align + (size == 0 ? align : 0));
#endif
}
void AlignedFree(void* p) {
#ifdef _WIN32
  // Memory from _aligned_malloc must not go to free.
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

// Replaces the global operator for the whole program. Ordinary allocations, such as a vector of
// bytes, do not pass here and are not counted.
void* operator new[](size_t size, std::align_val_t alignment) {
  // Relaxed is enough, as only the total is compared and no other data depends on it.
  aligned_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = AlignedAllocate(size, static_cast<size_t>(alignment));
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete[](void* p, std::align_val_t) noexcept {
  AlignedFree(p);
}
// The compiler may choose the sized form, so it too has to release through the function that
// matches the allocation.
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  AlignedFree(p);
}

namespace halvex::devlib {
namespace {

using testing::DevicePc;
using testing::DevicePcOptions;
using testing::FileOp;
using Ops = std::vector<FileOp>;

DevicePcOptions UserModePc() {
  return DevicePcOptions{false, {true, platform::kWindowsNt, 5, 1}, {}, nullptr};
}

// Pads the command to 16 bytes and sets its last two to 'K' and 'L'. The head must not exceed 16
// bytes, and anything it puts in bytes 14 and 15 is overwritten.
std::vector<uint8_t> Cdb16(std::initializer_list<uint8_t> head) {
  std::vector<uint8_t> cdb(16, 0);
  std::copy(head.begin(), head.end(), cdb.begin());
  cdb[14] = 'K';
  cdb[15] = 'L';
  return cdb;
}

TEST(UMEngine, DriveSizeWindow) {
  // Both edges from each side: 128 and 4096 are refused, 129 and 4095 accepted.
  const std::pair<uint32_t, bool> cases[] = {{128, false}, {129, true}, {4095, true}, {4096, false}};
  for (auto [kib, accepted] : cases) {
    DevicePc pc(UserModePc());
    pc.cable->units[0].total_kib = kib;
    UMEngine engine(*pc.pc);
    EXPECT_EQ(engine.Attach('E'), accepted) << kib;
    if (!accepted) {
      // The size is judged before the file is touched, so a refused drive sees no operation at
      // all.
      EXPECT_TRUE(pc.cable->file_ops.empty()) << kib;
    }
  }
}

TEST(UMEngine, AttachWritesTheFileAndTheAnnounce) {
  DevicePc pc(UserModePc());
  UMEngine engine(*pc.pc);
  ASSERT_TRUE(engine.Attach('E'));
  // The read at 523776 is the last sector of a whole file (524288 - 512), which shows whether the
  // file is complete. The announce is six sectors, 6 * 512 = 3072 bytes, and a status read at 512
  // comes before and after it.
  EXPECT_EQ(pc.cable->file_ops, (Ops{{'O', 0, 0},
                                     {'O', 0, 1},
                                     {'R', 523776, 512},
                                     {'W', 0, 524288},
                                     {'R', 512, 512},
                                     {'W', 0, 3072},
                                     {'R', 512, 512}}))
      << "opened, created only when missing, and written whole only when not whole";
  // The one wait belongs to writing the new file; the second engine below finds the file whole and
  // does not wait.
  EXPECT_EQ(pc.clock().Waits(), std::vector<uint32_t>{1000});
  const std::vector<uint8_t>& file = pc.cable->open_bin;
  ASSERT_EQ(file.size(), 524288u);
  EXPECT_EQ(std::memcmp(file.data(), "USBC", 4), 0);
  // The command's bytes start at offset 15 of the sector, so its byte 1 is here and its closing
  // 'K' and 'L' are at 29 and 30.
  EXPECT_EQ(file[15], 0xDB);
  EXPECT_EQ(file[16], 0x0A);
  EXPECT_EQ(file[29], 'K');
  EXPECT_EQ(file[30], 'L');
  EXPECT_EQ(file[4], 0xFF);
  EXPECT_EQ(file[511], 0xFF);
  EXPECT_EQ(file[512], 0xDB) << "the device's answer";
  EXPECT_EQ(file[513], 0x0A);
  // Each check sector holds the source bytes XORed with source byte j, so its own byte j is zero
  // whatever the source: for j = 3 that is offset 5 * 512 + 3 = 2563.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(file[(2 + j) * 512 + j], 0) << j;
  EXPECT_EQ(file[3072], 0) << "past the pattern the file stays zero";
  EXPECT_EQ(pc.pc->DebugLines(), std::vector<std::string>{"UM::Open Success\r\n"});
  EXPECT_EQ(engine.work_buffer()[0], 0) << "cleared after the answer";

  // Attached: a second Attach does nothing.
  pc.cable->file_ops.clear();
  EXPECT_TRUE(engine.Attach('E'));
  EXPECT_TRUE(pc.cable->file_ops.empty());
  // Detach reads the status once and closes.
  engine.Detach();
  // The status read comes before the close, while the file can still be read.
  EXPECT_EQ(pc.cable->file_ops, (Ops{{'R', 512, 512}, {'C', 0, 0}}));
  // The next engine opens the file the firmware knows, whole: it neither truncates nor rewrites it,
  // and announces at once.
  pc.cable->file_ops.clear();
  pc.clock().ClearWaits();
  UMEngine next(*pc.pc);
  ASSERT_TRUE(next.Attach('E'));
  // Neither the create {'O', 0, 1} nor the write of 524288 bytes appears again, only the
  // last-sector check and the announce.
  EXPECT_EQ(pc.cable->file_ops,
            (Ops{{'O', 0, 0}, {'R', 523776, 512}, {'R', 512, 512}, {'W', 0, 3072}, {'R', 512, 512}}));
  EXPECT_TRUE(pc.clock().Waits().empty());
}

TEST(UMEngine, AnnouncePattern) {
  DevicePc pc(UserModePc());
  UMEngine engine(*pc.pc);
  // Builds the sectors in the work buffer alone; no Attach is needed, so the pattern can be
  // checked without file traffic.
  engine.BuildAnnounce(um::kAttachSubCode);
  std::span<const uint8_t> w = engine.work_buffer();
  const uint8_t* source = &w[512];
  EXPECT_EQ(source[0x1FA], 0x83);
  EXPECT_EQ(source[0x1FB], 0x17);
  EXPECT_EQ(source[0x1FC], 0x01);
  for (int j = 0; j < 4; ++j) {
    const uint8_t* check = &w[(2 + j) * 512];
    // Check sector j relates to the source by XOR: at j = 1 and i = 3 it holds source[1] ^
    // source[3].
    for (int i = 0; i < 4; ++i) EXPECT_EQ(check[i], source[j] ^ source[i]) << j << "," << i;
    const uint8_t trailer[6] = {0x83, 0x17, 0x01, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(check + 0x1FA, trailer, 6), 0) << j;
  }
  // Sector 6 is the first past the announce and keeps the buffer's filler up to the end.
  EXPECT_EQ(w[6 * 512], 0xFF);
  EXPECT_EQ(w[w.size() - 1], 0xFF);
  engine.BuildAnnounce(um::kReleaseSubCode);
  // Offset 16 is the command's byte 1, the only place this test looks at for the difference
  // between release and attach.
  EXPECT_EQ(engine.work_buffer()[16], 0x07);
}

TEST(UMEngine, UnansweredAnnounceKeepsTheFileOpen) {
  DevicePc pc(UserModePc());
  pc.cable->answer_announce = false;
  UMEngine engine(*pc.pc);
  EXPECT_FALSE(engine.Attach('E'));
  pc.cable->file_ops.clear();
  // True here means only that the file is already open: the first call failed for want of an
  // answer, and the second neither announces nor reads again.
  EXPECT_TRUE(engine.Attach('E'));
  EXPECT_TRUE(pc.cable->file_ops.empty());
}

TEST(UMEngine, FailedCreateIsNotTriedAgain) {
  DevicePc pc(UserModePc());
  pc.cable->file_outcome = platform::FileOutcome::kIoError;
  UMEngine engine(*pc.pc);
  EXPECT_FALSE(engine.Attach('E'));
  EXPECT_FALSE(engine.Attach('E'));
  // Two Attach calls left one open and one create, so the engine remembers the failure and the
  // second call does nothing.
  EXPECT_EQ(pc.cable->file_ops, (Ops{{'O', 0, 0}, {'O', 0, 1}})) << "opened, else created";
  // Not a cable drive at all: the plain drive's Open.bin is never answered.
  DevicePc stick(DevicePcOptions{false,
                                 {true, platform::kWindowsNt, 5, 1},
                                 {{'G', platform::DriveType::kRemovable, 1024, "Generic"}},
                                 nullptr});
  UMEngine other(*stick.pc);
  EXPECT_FALSE(other.Attach('G'));
}

// An engine already attached to E with the traffic and waits of attaching cleared. The debug lines
// are not cleared, so the line from the successful open is still there.
struct Attached {
  Attached() {
    EXPECT_TRUE(engine.Attach('E'));
    pc.cable->file_ops.clear();
    pc.clock().ClearWaits();
  }
  // Declared before the engine, which uses it: members are built in this order and destroyed in
  // reverse, so the engine goes first.
  DevicePc pc{UserModePc()};
  UMEngine engine{*pc.pc};
};

TEST(UMEngine, FileTrafficOfEachCommand) {
  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    Direction direction;
    uint32_t length;
    Ops ops;
  };
  // Offsets are whole sectors. The 600 bytes of data out round up to 1024 and go with the 512-byte
  // command sector in one write of 1536. A command with reply data reads two sectors from 512,
  // status first and data second. A poll without a count reads its own sector at 2560 and writes
  // nothing. An empty list marks a command that the channel does not carry.
  const Case cases[] = {
      {"status poll with a count",
       Cdb16({0xD8, 0x00, 0x03, 0x00, 0x02}),
       Direction::kIn,
       8,
       {{'W', 0, 512}, {'R', 512, 512}}},
      {"status poll without a count", Cdb16({0xD8, 0x00, 0x03}), Direction::kIn, 8, {{'R', 2560, 512}}},
      {"packet read",
       Cdb16({0xD9, 0x28, 0x64}),
       Direction::kIn,
       65536,
       {{'R', 4608, 65536}, {'R', 3072, 512}}},
      {"packet write",
       Cdb16({0xD9, 0x2A, 0xFF}),
       Direction::kOut,
       65536,
       {{'W', 4608, 65536}, {'R', 3072, 512}}},
      {"disc-image sectors",
       Cdb16({0xF0, 0x10, 0, 0, 0, 0, 0, 0, 2}),
       Direction::kOut,
       1024,
       {{'W', 5632, 1024}}},
      {"command with data out", Cdb16({0xDB, 0x01}), Direction::kOut, 600, {{'W', 0, 1536}, {'R', 512, 512}}},
      {"command with 2 reply bytes",
       Cdb16({0xF0, 0x00}),
       Direction::kIn,
       2,
       {{'W', 0, 512}, {'R', 512, 1024}}},
      {"speed poll", Cdb16({0xD8, 0x00, 0x02}), Direction::kIn, 8, {{'W', 0, 512}, {'R', 512, 1024}}},
      {"command without data",
       Cdb16({0xD8, 0x00, 0x0B}),
       Direction::kIn,
       0,
       {{'W', 0, 512}, {'R', 512, 512}}},
      {"parameter setting", Cdb16({0xD8, 0x01, 0x04}), Direction::kIn, 0, {}},
      {"sector read", Cdb16({0xE1, 0x03}), Direction::kIn, 512, {}},
      {"lun info of generation 0", Cdb16({0xF0, 0x03}), Direction::kIn, 2, {}},
      // Not carried, but it asks whether the file still reaches the device.
      {"test unit ready", std::vector<uint8_t>(6, 0), Direction::kIn, 0, {{'R', 512, 512}}},
  };
  for (const Case& c : cases) {
    // A fresh engine for each command, so no state left by one case can change the traffic of the
    // next.
    Attached a;
    platform::SectorBuffer aligned(c.length);
    a.engine.Exchange(c.cdb, c.direction, aligned.span());
    EXPECT_EQ(a.pc.cable->file_ops, c.ops) << c.name;
    bool poll = c.cdb[0] == 0xD8 && c.cdb[1] == 0 && c.cdb[2] == 3;
    // Only the status poll pauses, once for 5, with or without a count.
    EXPECT_EQ(a.pc.clock().Waits(), poll ? std::vector<uint32_t>{5} : std::vector<uint32_t>{}) << c.name;
    // A caller's unit need not be aligned: the traffic is the same.
    a.pc.cable->file_ops.clear();
    // One extra byte lets the span start one past the vector's storage; with length 0 the span is
    // simply empty.
    std::vector<uint8_t> unaligned(c.length + 1);
    a.engine.Exchange(c.cdb, c.direction, std::span<uint8_t>(unaligned).subspan(1));
    EXPECT_EQ(a.pc.cable->file_ops, c.ops) << c.name << " (unaligned buffer)";
  }
}

TEST(UMEngine, PacketsAndPollsAllocateNoBuffersOfTheirOwn) {
  Attached a;
  // A unit buffer as the heap gives it, not sector-aligned: the engine bounces it through its own.
  std::vector<uint8_t> storage(65536 + 1);
  std::span<uint8_t> unit(storage.data() + 1, 65536);
  std::array<uint8_t, 8> poll{};
  // Taken after attaching, so buffers the engine makes while attaching do not count.
  const int before = aligned_allocations.load();
  for (int i = 0; i < 8; ++i) {
    a.engine.Exchange(Cdb16({0xD9, 0x2A, 0xFF}), Direction::kOut, unit);
    a.engine.Exchange(Cdb16({0xD9, 0x28, 0x64}), Direction::kIn, unit);
    a.engine.Exchange(Cdb16({0xD8, 0x00, 0x03}), Direction::kIn, poll);
  }
  // 24 exchanges without one aligned array. The vectors from Cdb16 use ordinary new and cannot
  // disturb the count.
  EXPECT_EQ(aligned_allocations.load() - before, 0);
}

TEST(UMEngine, RepliesComeFromTheirSectors) {
  Attached a;
  // Each sector gets different bytes, so a reply read from the wrong offset shows up as a wrong
  // value.
  a.pc.cable->Place(512, {0x05, 0x00, 0x03});
  a.pc.cable->Place(1024, {0xA1, 0xA2, 0xA3});
  a.pc.cable->Place(2560, {0x07});
  a.pc.cable->Place(4608, std::vector<uint8_t>(65536, 0x42));
  std::array<uint8_t, 8> poll{};
  a.engine.Exchange(Cdb16({0xD8, 0x00, 0x03, 0x00, 0x01}), Direction::kIn, poll);
  EXPECT_EQ(poll[0], 0x05);
  EXPECT_EQ(poll[2], 0x03);
  // The command sector went to offset 0.
  EXPECT_EQ(std::memcmp(a.pc.cable->open_bin.data(), "USBC", 4), 0);
  EXPECT_EQ(a.pc.cable->open_bin[15], 0xD8);
  EXPECT_EQ(a.pc.cable->open_bin[17], 0x03);
  EXPECT_EQ(a.pc.cable->open_bin[29], 'K');
  // The 16 command bytes fill offsets 15 to 30, so 31 is the first one past them and has to be
  // zero.
  EXPECT_EQ(a.pc.cable->open_bin[31], 0);
  a.engine.Exchange(Cdb16({0xD8, 0x00, 0x03}), Direction::kIn, poll);
  EXPECT_EQ(poll[0], 0x07);
  std::array<uint8_t, 2> reply{};
  a.engine.Exchange(Cdb16({0xF0, 0x00}), Direction::kIn, reply);
  // The data comes from the second sector read, at 1024, not from the status bytes at 512.
  EXPECT_EQ(reply, (std::array<uint8_t, 2>{0xA1, 0xA2}));
  std::vector<uint8_t> unit(65536, 0);
  a.engine.Exchange(Cdb16({0xD9, 0x28, 0x64}), Direction::kIn, unit);
  EXPECT_EQ(unit.front(), 0x42);
  EXPECT_EQ(unit.back(), 0x42);
  // Outgoing data follows the command sector.
  std::vector<uint8_t> out(600, 0x99);
  a.engine.Exchange(Cdb16({0xDB, 0x02}), Direction::kOut, out);
  EXPECT_EQ(a.pc.cable->open_bin[15], 0xDB);
  EXPECT_EQ(a.pc.cable->open_bin[512], 0x99);
  // The last of the 600 bytes: 512 + 600 - 1 = 1111.
  EXPECT_EQ(a.pc.cable->open_bin[1111], 0x99);
}

TEST(UMEngine, FailuresAreTracedAndTheExchangeGoesOn) {
  Attached a;
  a.pc.cable->connected = false;
  // Non-zero at the start, so the zero found at the end proves that the reply was overwritten
  // although the read failed.
  std::array<uint8_t, 2> reply{0xEE, 0xEE};
  a.engine.Exchange(Cdb16({0xF0, 0x00}), Direction::kIn, reply);
  std::vector<std::string> lines = a.pc.pc->DebugLines();
  // The first line was left by the successful attach; the failed write and the failed read add one
  // each, which shows that the read is tried even after the write failed.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "UMEngine::User Mode Write Error[1006]\r\n");
  EXPECT_EQ(lines[2], "UMEngine::Read Err[1006]\r\n");
  EXPECT_EQ(reply[0], 0) << "the reply is taken from the engine's own cleared buffer";
}

TEST(UMEngine, UserModeCommandsReportTheirErrors) {
  DevicePc pc(UserModePc());
  pc.cable->answer_file_commands = true;
  {
    DeviceObject device(pc.environment());
    device.SetTarget('E', 0, -1, -1);
    EXPECT_FALSE(device.pass_through());
    EXPECT_TRUE(device.IsLinkChip()) << "the chip record arrives through the file";
    ASSERT_TRUE(device.Open(0));
    EXPECT_EQ(device.TestUnitReady(), 0);
    pc.cable->file_ops.clear();
    EXPECT_EQ(device.SetParameter(4, 100), 0);
    // The result is 0 although nothing was sent, so success from SetParameter does not show that
    // the device received the value in this mode.
    EXPECT_TRUE(pc.cable->file_ops.empty()) << "a command the channel does not carry";

    // The firmware's status sector reports a check condition: the sense's code, as by pass-through.
    pc.cable->answer = [](const testing::RecordedCommand&) { return testing::SenseReply(9, 0x87, 0); };
    std::array<uint8_t, 64> block{};
    EXPECT_EQ(device.ReadStatusBlock(block), result::kBusy87);

    // A vanished device: every command and the presence probe say so.
    pc.cable->connected = false;
    PollReply reply{};
    EXPECT_EQ(device.PollStatus(3, 1, &reply), result::kNoDevice);
    EXPECT_EQ(device.TestUnitReady(), result::kNoDevice);
    EXPECT_TRUE(pc.cable->commands.empty()) << "nothing went by pass-through";
    // The cable is back before the object is destroyed, yet only a close is recorded. A normal
    // Detach reads the status first, so the missing read shows that the engine does not return to
    // the file once it has failed.
    pc.cable->connected = true;
    pc.cable->file_ops.clear();
  }
  // Destroying the object detaches its engine; the file of the vanished device stays dead.
  EXPECT_EQ(pc.cable->file_ops, (Ops{{'C', 0, 0}}));
}

TEST(UMEngine, DeviceObjectsOfOneDriveShareTheLibrarysEngine) {
  DevicePc pc(DevicePcOptions{false, {true, platform::kWindowsNt, 10, 0}, {}, nullptr});
  pc.cable->answer_file_commands = true;
  // Declared ahead of the device objects that reach it through the environment, so it is destroyed
  // after them.
  UserModeChannels channels(*pc.pc);
  DeviceEnvironment environment = pc.environment();
  environment.user_mode_channels = &channels;
  DeviceObject channel(environment);
  channel.SetTarget('E', 0, -1, -1);
  ASSERT_TRUE(channel.Open(0));
  // Counts creations of the file, and has to be taken before the list is cleared below.
  const size_t opens = std::count(pc.cable->file_ops.begin(), pc.cable->file_ops.end(), FileOp{'O', 0, 1});
  {
    // A short-lived object (an export's parameter, the verify pass) neither opens the file again nor
    // announces again: the channel's sectors are left alone.
    pc.cable->file_ops.clear();
    pc.clock().ClearWaits();
    DeviceObject short_lived(environment);
    short_lived.SetTarget('E', 0, -1, -1);
    ASSERT_TRUE(short_lived.Open(0));
    EXPECT_EQ(short_lived.SetParameter(4, 100), 0);
    // Checks opens of either form, so reopening the existing file would fail the test as well.
    for (const FileOp& op : pc.cable->file_ops) EXPECT_NE(op.kind, 'O');
    EXPECT_EQ(pc.clock().Waits(), std::vector<uint32_t>{}) << "no second attach";
  }
  EXPECT_EQ(opens, 1u);
  // Runs after the short-lived object is gone, so its destruction must not have detached the
  // engine that both share.
  EXPECT_EQ(channel.TestUnitReady(), 0) << "the channel's engine stays attached";
}

}  // namespace
}  // namespace halvex::devlib
