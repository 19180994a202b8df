// The sending side's logic: what a drop queues and in which order, and the packets a file's turns
// produce, with the library's queue and the window seen through a recording port.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/FILEThread.h"
#include "tray/FILEThread_messages.h"
#include "tray/FILEThread_sender.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::tray {
namespace {

// The library's transmit queue and the transfer window, as the sender sees them.
struct RecordingPort : FileSendPort {
  int32_t SendPacket(std::span<const uint8_t> packet) override {
    packets.emplace_back(packet.begin(), packet.end());
    ++queued;
    if (on_send) on_send();
    return queued;
  }
  int32_t QueueLength() override {
    ++polls;
    return queued;
  }
  void Sleep(uint32_t milliseconds) override {
    slept_ms += milliseconds;
    queued = std::max(0, queued - drain_per_sleep);  // the library sends while the thread sleeps
  }
  bool MustStop() override { return stop; }
  void ShowSending(const std::string& path, int32_t progress) override {
    memo = path;
    gauge_progress = progress;
  }
  void SetGauge(int32_t max_value, int32_t progress) override {
    gauge_max = max_value;
    gauge_progress = progress;
  }
  void SetGaugeProgress(int32_t progress) override { gauge_progress = progress; }
  void RemoveFirstListItem() override { ++list_removals; }
  void RemoveFirstListItems(size_t count) override {
    ++list_clears;
    list_rows_cut += count;
  }
  void ReportOpenFailure() override { ++open_failures; }
  void AddNote(const std::string& note) override { notes.push_back(note); }
  void ReportNotSent(const std::string& text) override { not_sent.push_back(text); }

  std::vector<std::vector<uint8_t>> packets;
  std::function<void()> on_send;
  int32_t queued = 0;
  int32_t drain_per_sleep = 1000;
  int polls = 0;
  uint64_t slept_ms = 0;
  bool stop = false;
  std::string memo;
  int32_t gauge_max = -1, gauge_progress = -1;
  int list_removals = 0, list_clears = 0, open_failures = 0;
  size_t list_rows_cut = 0;
  std::vector<std::string> notes, not_sent;
};

bool EndsAFile(const std::vector<uint8_t>& packet) {
  return packet[0] == 0xF3 && packet[3 + (packet[1] << 8 | packet[2])] == 0xF4;
}

// The PC's files, with one folder that cannot be listed (as one the account may not read).
struct FilesWithAClosedFolder : platform::Files {
  FilesWithAClosedFolder(platform::Files& files, std::string closed)
      : files(files), closed(std::move(closed)) {}
  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                       uint32_t* error) override {
    return files.Open(path, mode, error);
  }
  bool Exists(const std::string& path) override { return files.Exists(path); }
  bool Delete(const std::string& path) override { return files.Delete(path); }
  bool ListFolder(const std::string& folder, std::vector<platform::FolderEntry>* entries) override {
    return folder != closed && files.ListFolder(folder, entries);
  }
  bool IsFolder(const std::string& path) override { return files.IsFolder(path); }
  platform::Files& files;
  std::string closed;
};

class FileSend : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& path, size_t size) {
    std::filesystem::path host = pc.pc->HostPath(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
    return path;
  }
  void MakeFolder(const std::string& path) { std::filesystem::create_directories(pc.pc->HostPath(path)); }
  std::vector<std::string> Captions(const DropPlan& plan) {
    std::vector<std::string> captions;
    for (const auto& entry : plan.entries) captions.push_back(entry.caption);
    return captions;
  }
  // One turn of the file thread on a fresh block; returns what it appended.
  std::vector<uint8_t> Turn() {
    link.TxFill.store(0);
    TxAppender tx(link);
    sender.Turn(tx);
    auto half = link.TxHalfArea(link.TxHalf.load());
    return std::vector<uint8_t>(half.begin(), half.begin() + link.TxFill.load());
  }
  void Queue(const std::vector<std::string>& paths) { queue.Append(PlanDrop(pc.pc->files(), paths).entries); }

  platform::testing::VirtualPcFixture pc{"file-tx"};
  LinkContext link;
  SendQueue queue{link.FilesQueued};
  RecordingPort port;
  FileSender sender{pc.pc->files(), queue, port};
};

TEST_F(FileSend, FinderPutsEachFolderBeforeItsContentsAndFilesAfterSubfolders) {
  MakeFolder("C:\\d\\F\\S");
  MakeFile("C:\\d\\F\\S\\s1", 1);
  MakeFile("C:\\d\\F\\x", 1);
  MakeFile("C:\\d\\y.txt", 1);
  DropPlan plan = PlanDrop(pc.pc->files(), {"C:\\d\\F", "C:\\d\\y.txt"});
  EXPECT_EQ(plan.base_folder, "C:\\d\\");
  EXPECT_EQ(Captions(plan),
            (std::vector<std::string>{"F\\", "F\\S\\", "C:\\d\\F\\S\\s1", "C:\\d\\F\\x", "C:\\d\\y.txt"}));
  std::vector<std::string> names;
  for (const auto& entry : plan.entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"F\\", "F\\S\\", "F\\S\\s1", "F\\x", "y.txt"}));
  EXPECT_TRUE(plan.refused.empty());
}

TEST_F(FileSend, AFolderThatCannotBeListedIsSentEmptyAndTold) {
  MakeFile("C:\\d\\F\\S\\s1", 1);
  MakeFile("C:\\d\\F\\x", 1);
  FilesWithAClosedFolder files(pc.pc->files(), "C:\\d\\F\\S\\");
  DropPlan plan = PlanDrop(files, {"C:\\d\\F"});
  EXPECT_EQ(Captions(plan), (std::vector<std::string>{"F\\", "F\\S\\", "C:\\d\\F\\x"}));
  ASSERT_EQ(plan.refused.size(), 1u);
  EXPECT_EQ(DropRefusalMessage(plan.refused), "Not sent:\nC:\\d\\F\\S\\ (its contents cannot be listed)");
}

TEST_F(FileSend, DropRefusesWhatCannotArriveWhole) {
  // Folder names of 200 and 60 characters: the inner one's name is 262 characters long.
  std::string outer(200, 'o');
  MakeFolder("C:\\d\\" + outer + "\\" + std::string(60, 'i'));
  MakeFile("C:\\d\\ok", 1);
  MakeFile("C:\\d\\" + std::string(255, 'k'), 1);
  // A 4 GiB file, sparse on the host where it can be (under Wine the space is taken for real).
  std::filesystem::path big = pc.pc->HostPath("C:\\d\\big.iso");
  std::ofstream(big).close();
  std::error_code error;
  std::filesystem::resize_file(big, 0x100000000ull, error);
  if (error) GTEST_SKIP() << "the host cannot hold a 4 GiB file here: " << error.message();
  DropPlan plan = PlanDrop(pc.pc->files(), {"C:\\d\\" + outer, "C:\\d\\ok", "C:\\d\\big.iso",
                                            "C:\\d\\" + std::string(255, 'k'), "C:\\"});
  EXPECT_EQ(Captions(plan),
            (std::vector<std::string>{outer + "\\", "C:\\d\\ok", "C:\\d\\" + std::string(255, 'k')}));
  ASSERT_EQ(plan.refused.size(), 3u);
  EXPECT_NE(plan.refused[0].reason.find("longer than 255"), std::string::npos);
  EXPECT_NE(plan.refused[1].reason.find("4 GiB"), std::string::npos);
  EXPECT_EQ(DropRefusalMessage(plan.refused).rfind("Not sent:\n", 0), 0u);
}

// The packets of files of the sizes that matter: each data packet carries at most 65280 bytes, the
// last ends with FileEnd, and the bytes arrive in order.
TEST_F(FileSend, FileDataInOwnPacketsOfAtMost65280Bytes) {
  struct Case {
    size_t size;
    std::vector<uint16_t> lengths;
  };
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{65280, {65280}}, Case{65281, {65280, 1}},
                        Case{200000, {65280, 65280, 65280, 4160}}}) {
    port.packets.clear();
    std::string path = MakeFile("C:\\d\\f" + std::to_string(c.size), c.size);
    Queue({path});
    std::vector<uint8_t> header = Turn();
    ASSERT_EQ(header.size(), kFileStartSize);
    FileStartView start = DecodeFileStart(header);
    EXPECT_EQ(start.size, c.size);
    std::string number = std::to_string(c.size);
    EXPECT_EQ(start.name, u"f" + std::u16string(number.begin(), number.end()));
    EXPECT_TRUE(sender.FileOpen());
    EXPECT_TRUE(Turn().empty());                                     // the data go in own packets
    ASSERT_EQ(port.packets.size(), c.lengths.size() + 1) << c.size;  // + TransferDone
    std::string content;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      const auto& p = port.packets[i];
      ASSERT_EQ(p.size(), kLinkBlockSize);
      EXPECT_EQ(p[0], 0xF3);
      uint16_t length = static_cast<uint16_t>(p[1] << 8 | p[2]);
      EXPECT_EQ(length, c.lengths[i]);
      content.append(p.begin() + 3, p.begin() + 3 + length);
      bool last = i + 1 == c.lengths.size();
      EXPECT_EQ(p[3 + length], last ? 0xF4 : 0xFE);
      if (last) {
        EXPECT_EQ(p[4 + length], 0xFE);
      }
    }
    std::string expected;
    platform::ReadWholeFile(pc.pc->files(), path, &expected);
    EXPECT_EQ(content, expected);
    EXPECT_EQ(port.packets.back()[0], 0xF5);
    EXPECT_EQ(port.packets.back()[1], 0xFE);
    EXPECT_FALSE(sender.FileOpen());
    EXPECT_EQ(link.FilesQueued.load(), 0u);
  }
}

TEST_F(FileSend, FoldersGoInTheBlockAndTheLastEntryEndsTheTransfer) {
  MakeFolder("C:\\d\\F\\S");
  Queue({"C:\\d\\F"});
  std::vector<uint8_t> first = Turn();
  EXPECT_EQ(first.size(), kFileStartSize);
  EXPECT_EQ(DecodeFileStart(first).name, u"F\\");
  std::vector<uint8_t> second = Turn();
  ASSERT_EQ(second.size(), kFileStartSize + 2);
  EXPECT_EQ(DecodeFileStart(second).name, u"F\\S\\");
  EXPECT_EQ(second[kFileStartSize], 0xF5);
  EXPECT_EQ(second[kFileStartSize + 1], 0xFE);
  EXPECT_TRUE(port.packets.empty());
  EXPECT_EQ(port.list_removals, 2);
}

TEST_F(FileSend, AFileThatCannotBeOpenedIsToldOnceAndTheQueueGoesOn) {
  std::string good = MakeFile("C:\\d\\good", 3);
  queue.Append({{"C:\\d\\gone", "gone", false}, {good, "good", false}});
  EXPECT_TRUE(Turn().empty());
  EXPECT_EQ(port.open_failures, 1);
  EXPECT_EQ(DecodeFileStart(Turn()).name, u"good");
  Turn();
  EXPECT_EQ(port.open_failures, 1);
  EXPECT_EQ(port.packets.back()[0], 0xF5);
  // Alone in the queue, the failed entry still ends the transfer.
  queue.Append({{"C:\\d\\gone", "gone", false}});
  EXPECT_EQ(Turn(), (std::vector<uint8_t>{0xF5, 0xFE}));
}

TEST_F(FileSend, BackPressureKeepsAbout200PacketsQueuedAndTheLastWaitsForAnEmptyQueue) {
  std::string path = MakeFile("C:\\d\\big", 300 * kMaxFileDataSize);
  Queue({path});
  Turn();
  port.drain_per_sleep = 20;
  int32_t most_queued = 0;
  bool last_sent_on_empty_queue = false;
  port.on_send = [&] {
    most_queued = std::max(most_queued, port.queued);
    const auto& p = port.packets.back();
    if (p[0] == 0xF3 && p[3 + (p[1] << 8 | p[2])] == 0xF4) last_sent_on_empty_queue = port.queued == 1;
  };
  Turn();
  EXPECT_LE(most_queued, kSendBacklogLimit + 1);
  EXPECT_TRUE(last_sent_on_empty_queue);
  EXPECT_EQ(port.packets.size(), 301u);
  EXPECT_EQ(port.gauge_max, static_cast<int32_t>(300 * kMaxFileDataSize / 65536));
  EXPECT_GT(port.slept_ms, 0u);
}

TEST_F(FileSend, CancelEndsTheFileWithTransferCancelledAndEmptiesTheQueue) {
  std::string path = MakeFile("C:\\d\\big", 10 * kMaxFileDataSize);
  std::string next = MakeFile("C:\\d\\next", 1);
  Queue({path, next});
  Turn();
  port.on_send = [&] {
    if (port.packets.size() == 3) sender.RequestCancel();
  };
  Turn();
  ASSERT_EQ(port.packets.size(), 4u);
  EXPECT_EQ(port.packets[3][0], 0xF7);
  EXPECT_EQ(port.packets[3][1], 0xFE);
  EXPECT_EQ(link.FilesQueued.load(), 0u);
  EXPECT_EQ(port.list_clears, 1);
  EXPECT_EQ(port.list_rows_cut, 2u);
  EXPECT_FALSE(sender.FileOpen());
  EXPECT_TRUE(Turn().empty());  // no TransferDone follows
  EXPECT_EQ(port.packets.size(), 4u);
}

// The window closed between two turns: after a file's FileStart went, or between two entries. The
// cancel holds at the next turn (the peer removes the file it has the start of and closes); a drop
// made after the close goes on.
TEST_F(FileSend, ACancelBetweenTwoTurnsHoldsAtTheNextTurn) {
  MakeFolder("C:\\d\\F");
  std::string path = MakeFile("C:\\d\\F\\big", 3 * kMaxFileDataSize);
  std::string later = MakeFile("C:\\d\\later", 1);
  for (int turns_before : {1, 2}) {  // after the folder's FileStart; after the file's
    port.packets.clear();
    Queue({"C:\\d\\F"});
    for (int i = 0; i < turns_before; ++i) Turn();
    EXPECT_EQ(sender.FileOpen(), turns_before == 2);
    sender.RequestCancel();
    Queue({later});  // dropped after the close: not part of what was cancelled
    EXPECT_TRUE(Turn().empty()) << turns_before;
    ASSERT_EQ(port.packets.size(), 1u) << turns_before;
    EXPECT_EQ(port.packets[0][0], 0xF7);
    EXPECT_EQ(port.packets[0][1], 0xFE);
    EXPECT_FALSE(sender.FileOpen());
    EXPECT_EQ(link.FilesQueued.load(), 1u);
    EXPECT_EQ(DecodeFileStart(Turn()).name, u"later");
    Turn();
    EXPECT_EQ(port.packets.back()[0], 0xF5) << "the later drop ends with TransferDone";
    EXPECT_EQ(link.FilesQueued.load(), 0u);
  }
}

TEST_F(FileSend, ClosingBetweenPacketsEndsTheFileThereAndTellsThePeer) {
  std::string path = MakeFile("C:\\d\\big", 10 * kMaxFileDataSize);
  Queue({path});
  Turn();
  port.on_send = [&] {
    if (port.packets.size() == 2) port.stop = true;
  };
  Turn();
  ASSERT_EQ(port.packets.size(), 3u);
  EXPECT_EQ(port.packets[2][0], 0xF7);
  EXPECT_FALSE(sender.FileOpen());
  EXPECT_EQ(link.FilesQueued.load(), 1u);  // what was queued stays queued
}

TEST_F(FileSend, ALinkDropClosesTheFileWhichGoesAgainFromItsFileStart) {
  std::string path = MakeFile("C:\\d\\big", 10 * kMaxFileDataSize);
  Queue({path});
  Turn();
  port.on_send = [&] {
    if (port.packets.size() == 2) sender.Abandon();
  };
  Turn();
  EXPECT_EQ(port.packets.size(), 2u);  // nothing more into a dropped link
  EXPECT_FALSE(sender.FileOpen());
  port.on_send = nullptr;
  EXPECT_EQ(DecodeFileStart(Turn()).size, 10 * kMaxFileDataSize);
  // Dropped between the header and the data: the file closes at the next turn and starts over.
  sender.Abandon();
  EXPECT_EQ(DecodeFileStart(Turn()).size, 10 * kMaxFileDataSize);
}

// A link drop between a file's FileStart and its data closes the file while the link is down, not at
// the file thread's next turn once it is back (on Windows an open file cannot be deleted or moved).
TEST_F(FileSend, ALinkDropBeforeTheDataClosesTheFileWhileTheLinkIsDown) {
  Queue({MakeFile("C:\\d\\big", 3 * kMaxFileDataSize)});
  link.LinkUp.store(true);
  link.TxTurn.store(turn::kFiles);
  TFILEThread thread(
      link, RotationTurn(link, turn::kFiles), pc.pc->clock(),
      [](const std::function<void()>& step) { step(); }, [&](TxAppender& tx) { sender.Turn(tx); },
      [&] { sender.Idle(); });
  thread.Start(false);
  ASSERT_TRUE(testing::Eventually([&] { return link.TxTurn.load() == turn::kSender; }));
  EXPECT_TRUE(sender.FileOpen());
  link.LinkUp.store(false);
  sender.Abandon();
  link.Changed.Ring(waiter::Bit(waiter::kFiles));
  EXPECT_TRUE(testing::Eventually([&] { return !sender.FileOpen(); }));
}

// Another program writes the file while it is sent: the copy the peer has is not the file, so it gets
// no FileEnd and the file goes again from its FileStart (the peer starts it over), with a note.
TEST_F(FileSend, AFileThatChangesWhileItIsSentGoesAgain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* change;
    std::function<void(const fs::path&)> make;
    uint64_t size_after;
  };
  const uint64_t size = 2 * kMaxFileDataSize;
  std::vector<Case> cases = {
      {"grows", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }, size + 4},
      {"shrinks", [&](const fs::path& p) { fs::resize_file(p, size - 10); }, size - 10},
      {"same size, later write",
       [](const fs::path& p) {
         std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).put('!');
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
       },
       size},
  };
  for (const Case& c : cases) {
    port.packets.clear();
    port.notes.clear();
    std::string path = MakeFile("C:\\d\\changing", size);
    Queue({path});
    Turn();
    port.on_send = [&] {
      if (port.packets.size() == 1) c.make(pc.pc->HostPath(path));
    };
    EXPECT_TRUE(Turn().empty());
    port.on_send = nullptr;
    for (const auto& p : port.packets) EXPECT_FALSE(EndsAFile(p)) << c.change;
    EXPECT_EQ(link.FilesQueued.load(), 1u) << c.change;
    EXPECT_EQ(port.notes, std::vector<std::string>{"Sent again, it changed while it was sent: " + path})
        << c.change;
    std::vector<uint8_t> again = Turn();
    ASSERT_EQ(again.size(), kFileStartSize) << c.change;
    EXPECT_EQ(DecodeFileStart(again).size, c.size_after) << c.change;
    Turn();
    ASSERT_GE(port.packets.size(), 2u);
    EXPECT_TRUE(EndsAFile(port.packets[port.packets.size() - 2])) << c.change;
    EXPECT_EQ(port.packets.back()[0], 0xF5) << c.change;
    EXPECT_TRUE(port.not_sent.empty()) << c.change;
  }
}

// A file that changes at every attempt is given up after the third: the user is told, and the peer
// removes the start it holds (TransferCancelled, since it was the last entry: no TransferDone).
TEST_F(FileSend, AFileThatKeepsChangingIsToldNotSentCompletely) {
  std::string path = MakeFile("C:\\d\\log", 2 * kMaxFileDataSize);
  Queue({path});
  port.on_send = [&] {
    const auto& p = port.packets.back();
    if (p[0] == 0xF3 && !EndsAFile(p)) std::ofstream(pc.pc->HostPath(path), std::ios::app) << "line\n";
  };
  for (int attempt = 0; attempt < kMaxSendAttempts; ++attempt) {
    std::vector<uint8_t> start = Turn();
    ASSERT_EQ(start.size(), kFileStartSize) << attempt;
    EXPECT_EQ(DecodeFileStart(start).name, u"log");
    Turn();
  }
  EXPECT_EQ(port.notes.size(), 2u);
  EXPECT_EQ(port.not_sent,
            std::vector<std::string>{"Not sent completely: " + path + " (it changed while it was sent)."});
  EXPECT_EQ(link.FilesQueued.load(), 0u);
  EXPECT_EQ(port.packets.back()[0], 0xF7);
  for (const auto& p : port.packets) EXPECT_FALSE(EndsAFile(p));
  EXPECT_FALSE(sender.FileOpen());
}

// The user closes the window while a stopped file waits to go again: the cancel holds. A request left
// from before the queue was emptied does not cancel what is dropped later.
TEST_F(FileSend, ACancelWhileAStoppedFileWaitsToGoAgainEndsTheTransfer) {
  std::string path = MakeFile("C:\\d\\big", 10 * kMaxFileDataSize);
  std::string next = MakeFile("C:\\d\\next", 1);
  Queue({path, next});
  Turn();
  port.on_send = [&] {
    if (port.packets.size() == 2) sender.Abandon();
  };
  Turn();
  port.on_send = nullptr;
  sender.RequestCancel();
  EXPECT_TRUE(Turn().empty());
  ASSERT_EQ(port.packets.size(), 3u);
  EXPECT_EQ(port.packets[2][0], 0xF7);
  EXPECT_EQ(port.packets[2][1], 0xFE);
  EXPECT_EQ(link.FilesQueued.load(), 0u);
  EXPECT_EQ(port.list_clears, 1);

  Queue({path});
  Turn();
  port.on_send = [&] {
    if (port.packets.size() == 5) sender.Abandon();
  };
  Turn();  // stopped by a link drop, whose closing of the window asks for a cancel
  port.on_send = nullptr;
  sender.RequestCancel();
  queue.Clear();  // the link comes back with nothing queued
  Queue({path});
  EXPECT_EQ(DecodeFileStart(Turn()).size, 10 * kMaxFileDataSize);
}

}  // namespace
}  // namespace halvex::tray
