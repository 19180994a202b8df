// The fault matrix: each row starts two Halvex programs on two virtual PCs over halvex-cable, brings
// one feature into use, applies one fault and checks what the users see afterwards, through the
// PCs' control sockets only: nothing hangs or crashes, the link comes back by itself and the feature
// works again, no key or button stays held. Each row writes its line of the table (scenario,
// outcome, time to relink) into HALVEX_FAULT_MATRIX_DIR; the test fault_matrix_table prints them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/host_files.h"
#include "tests/peer_screen.h"
#include "tests/support/push_until_it_crosses.h"
#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace halvex::testing {
namespace {

using e2e::RandomBytes;
using e2e::Read;
using e2e::SameContent;
using e2e::Write;
using namespace test_support;  // the kit: the two-program harness, its waits and its clock

// How long a row waits for the link to come back before it counts as a hang. The relink times
// this matrix measures are far below it; the README states them.
constexpr int kRelinkLimitMs = 30000;

struct Row {
  const char* id;       // the test's name
  const char* feature;  // what is in use when the fault comes
  const char* fault;
  std::vector<std::string> cable_knobs;  // halvex-cable options of the first plug-in
  // Applies the fault; returns when the users have done their part of the recovery (replugged,
  // restarted). The relink is timed from there.
  std::function<void(class FaultMatrix&)> apply;
  // Checks of this row once the link is back (may be empty).
  std::function<void(class FaultMatrix&)> after;
};

// Rows print as their name in test output.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.id;
}

// The row's place in the matrix (defined below the rows).
int RowPosition(const Row& row);

class FaultMatrix : public ::testing::TestWithParam<Row> {
 public:
  FaultMatrix()
      : folder_("faults"),
        cable(folder_.path(), HALVEX_CABLE_PROGRAM),
        programs(folder_.path(), HALVEX_PROGRAM) {}

  bool WaitNotLinked(char pc, int ms) {
    return Eventually([&] { return !programs.PipEnabled(pc); }, ms, kControlPollMs);
  }
  std::vector<std::string> MessageBoxTexts(char pc) {
    std::vector<std::string> texts;
    std::istringstream boxes(programs.Ask(pc, "message-boxes"));
    for (std::string line; std::getline(boxes, line);) {
      auto at = line.find("text=\"");
      if (at == std::string::npos) continue;
      at += 6;
      texts.push_back(line.substr(at, line.find('"', at) - at));
    }
    return texts;
  }

  // No key or mouse button is held down on the PC.
  void ExpectNothingHeld(char pc) {
    // Buttons, Shift, Ctrl, Alt, Esc, the Windows keys and the letters the tests type.
    for (const char* vk :
         {"0x01", "0x02", "0x04", "0x10", "0x11", "0x12", "0x1B", "0x5B", "0x5C", "0x41", "0x48"}) {
      std::string answer = programs.Ask(pc, std::string("key-state ") + vk);
      EXPECT_NE(answer.find("held=0"), std::string::npos) << "PC " << pc << " key " << vk << ": " << answer;
    }
  }

  // Files: a tree under A's C:\data to drop, and B's Desktop where it lands.
  std::filesystem::path DataA() const { return programs.Root('A') / "C" / "data"; }
  std::filesystem::path DesktopB() const { return programs.Root('B') / "C" / "Users" / "User" / "Desktop"; }
  void MakeTree() {
    Write(DataA() / "T" / "first.txt", "the first file");
    Write(DataA() / "T" / "Sub" / "edge.bin", RandomBytes(65280, 1));
    // Long enough under the cable's USB 2.0 costs to be in flight when the fault comes.
    Write(DataA() / "T" / "Sub" / "large.bin", RandomBytes(48u << 20, 2));
    Write(DataA() / "T" / "last.txt", "the last file");
  }
  // A's user drops the tree on the viewer's form; returns once a part of the large file is on B.
  void DropTreeAndAwaitPartial() {
    ASSERT_EQ(programs.Ask('A', "drop-files SCRForm \"C:\\\\data\\\\T\""), "ok\n");
    const auto partial = DesktopB() / "T" / "Sub" / "large.bin";
    ASSERT_TRUE(Eventually(
        [&] {
          std::error_code error;
          return std::filesystem::file_size(partial, error) > (1u << 20) && !error;
        },
        20000, kControlPollMs))
        << programs.Outputs();
  }
  bool TransferShowing(char pc) {
    return programs.Ask(pc, "form Transfer").find("visible=1") != std::string::npos;
  }
  // Every file on B's Desktop is a whole copy of its source on A; returns how many there are.
  size_t ExpectOnlyWholeFiles() {
    size_t whole = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DesktopB(), error)) {
      if (!entry.is_regular_file()) continue;
      const auto relative = std::filesystem::relative(entry.path(), DesktopB());
      const std::string got = Read(entry.path()), sent = Read(DataA() / relative);
      EXPECT_TRUE(got == sent) << relative << " on B is not a whole copy: " << got.size() << " of "
                               << sent.size() << " bytes";
      ++whole;
    }
    return whole;
  }
  // After the fault the transfer is over on both sides: no window, and no file left half-written.
  void ExpectTransferSettled() {
    EXPECT_TRUE(
        Eventually([&] { return !TransferShowing('A') && !TransferShowing('B'); }, 20000, kControlPollMs));
    ExpectOnlyWholeFiles();
  }
  // The feature works again: a file dropped now arrives whole, and both windows close.
  void ExpectAFileGoesThrough() {
    Write(DataA() / "after.txt", "sent after the fault");
    ASSERT_EQ(programs.Ask('A', "drop-files SCRForm \"C:\\\\data\\\\after.txt\""), "ok\n");
    EXPECT_TRUE(Eventually([&] { return Read(DesktopB() / "after.txt") == "sent after the fault"; }, 20000,
                           kControlPollMs))
        << Diagnosis();
    EXPECT_TRUE(
        Eventually([&] { return !TransferShowing('A') && !TransferShowing('B'); }, 10000, kControlPollMs));
    EXPECT_FALSE(programs.TrayIs('A', 3));
  }
  // A fault in the units under a transfer: the whole tree still arrives.
  void ExpectTreeArrives() {
    EXPECT_TRUE(Eventually([&] { return ExpectedTreeOnB(); }, 60000, kControlPollMs)) << Diagnosis();
    EXPECT_TRUE(
        Eventually([&] { return !TransferShowing('A') && !TransferShowing('B'); }, 10000, kControlPollMs));
  }
  // What the users see, for a failure's message: B's Desktop with sizes, both trays and windows.
  std::string Diagnosis() {
    std::string text = DesktopListing();
    for (char pc : {'A', 'B'}) {
      text += std::string("PC ") + pc + ":\n" + programs.Ask(pc, "tray") + programs.Ask(pc, "forms") +
              programs.Ask(pc, "form Transfer") + programs.Ask(pc, "menu");
    }
    return text + programs.Outputs();
  }
  std::string DesktopListing() {
    std::string text = "B's Desktop:\n";
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DesktopB(), error)) {
      text += "  " + std::filesystem::relative(entry.path(), DesktopB()).string();
      if (entry.is_regular_file()) text += " " + std::to_string(entry.file_size()) + " bytes";
      text += "\n";
    }
    return text;
  }
  bool ExpectedTreeOnB() {
    for (const char* file : {"T/first.txt", "T/Sub/edge.bin", "T/Sub/large.bin", "T/last.txt"})
      if (!SameContent(DesktopB() / file, DataA() / file)) return false;
    return true;
  }

  // Keyboard and mouse sharing: A's user pushes the pointer past A's right edge; it shows at B's left.
  bool PointerToB() {
    programs.Ask('A', "user-mouse-to 1900 540");
    PushUntilItCrosses(
        [&] { programs.Ask('A', "user-mouse 40 0"); },
        [&] { return programs.Ask('A', "forms").find("name=MouseHide visible=1") != std::string::npos; },
        kControlPollMs);
    // The pointer shows at B's left edge, and A covers its own screen with the hidden-pointer window.
    return WaitForReply(programs.Socket('B'), "cursor", "x=8 ", 5000) &&
           WaitForReply(programs.Socket('A'), "forms", "name=MouseHide visible=1", 5000);
  }
  bool Held(char pc, const char* vk) {
    return programs.Ask(pc, std::string("key-state ") + vk).find("held=1") != std::string::npos;
  }
  // With the pointer on B, A's user holds H and the left button: B holds them too.
  void HoldKeyAndButtonOnB() {
    ASSERT_TRUE(programs.WaitLinked(10000)) << Diagnosis();
    ASSERT_TRUE(PointerToB()) << Diagnosis();
    // A user's pause after the crossing. Keys pressed within milliseconds of it still go to A: see
    // the report of this matrix.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    programs.Ask('A', "user-key 0x48 down");
    programs.Ask('A', "user-button left down");
    ASSERT_TRUE(Eventually([&] { return Held('B', "0x48"); }, 5000, kControlPollMs))
        << programs.Ask('A', "input-events") << Diagnosis();
  }
  // A's user lets go of the key and the button.
  void LetGo() {
    programs.Ask('A', "user-key 0x48 up");
    programs.Ask('A', "user-button left up");
  }

  // Screen sharing: A's user opens "KVM PIP" (again, when the viewer closed); B's screen changes.
  bool ViewerShowing() {
    return programs.Ask('A', "forms").find("name=SCRForm visible=1") != std::string::npos;
  }
  void OpenViewer() {
    if (!ViewerShowing()) {
      ASSERT_EQ(programs.Ask('A', "click-menu nPIP"), "ok\n");
    }
    ASSERT_TRUE(Eventually([&] { return ViewerShowing(); }, 5000, kControlPollMs)) << Diagnosis();
  }
  // B's screen changes, and A's viewer comes to hold it exactly.
  void ExpectViewerFollowsB() {
    ASSERT_TRUE(screen_b.Change(++screen_step)) << screen_b.LastAnswer();
    EXPECT_TRUE(ViewerShowsB()) << ViewerDifference() << Diagnosis();
  }
  bool ViewerShowsB() { return e2e::ViewerShows(programs.Socket('A'), ViewerFile(), screen_b, 20000); }
  std::string ViewerDifference() {
    return e2e::ViewerDifference(programs.Socket('A'), ViewerFile(), screen_b);
  }
  // A watches B's screen; the fault then comes while a whole new frame is on its way.
  void StreamB() {
    ASSERT_TRUE(screen_b.FillAll({20, 60, 140})) << screen_b.LastAnswer();
    ASSERT_NO_FATAL_FAILURE(OpenViewer());
    ASSERT_NO_FATAL_FAILURE(ExpectViewerFollowsB());
    ASSERT_TRUE(screen_b.FillAll({200, 180, 40})) << screen_b.LastAnswer();
  }
  // After the fault: the viewer is usable again and follows B's screen; B's program, if it started
  // afresh, shows its screen as it is (painted again here, so the whole picture is known).
  // Half of B's screen is white: a restart must send white too (coded against a white reference, it
  // never was, and the viewer kept what it showed there before).
  void ExpectStreamingAgain() {
    ASSERT_TRUE(screen_b.FillAll({255, 255, 255})) << screen_b.LastAnswer();
    ASSERT_TRUE(screen_b.Fill(0, 0, screen_b.width() / 2, screen_b.height(), {90, 20, 60}))
        << screen_b.LastAnswer();
    ASSERT_NO_FATAL_FAILURE(OpenViewer());
    ASSERT_NO_FATAL_FAILURE(ExpectViewerFollowsB());
    ASSERT_NO_FATAL_FAILURE(ExpectViewerFollowsB());
  }
  std::filesystem::path ViewerFile() const { return folder_.path() / "viewer.pgm"; }

  std::string relink_note;  // what the relink time measures, for the table
  bool link_kept = false;   // the fault leaves the link up: there is no relink to time
  long long relink_ms = -1;

  // The row's line goes to <dir>/<position>-<id>.row, so the table keeps the matrix's order.
  void Record(const Row& row, int position, const std::string& outcome) {
    const char* dir = std::getenv("HALVEX_FAULT_MATRIX_DIR");
    std::filesystem::path folder = dir ? dir : HALVEX_FAULT_MATRIX_DIR;
    std::filesystem::create_directories(folder);
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", position);
    std::ofstream out(folder / (name + std::string(row.id) + ".row"));
    char time_text[32] = "-";
    if (relink_ms >= 0) std::snprintf(time_text, sizeof time_text, "%.1f s", relink_ms / 1000.0);
    std::string time = link_kept ? "- (the link stayed up)" : time_text;
    if (!relink_note.empty() && !link_kept) time += " (" + relink_note + ")";
    out << "| " << row.feature << " | " << row.fault << " | " << outcome << " | " << time << " |\n";
    std::printf("| %s | %s | %s | %s |\n", row.feature, row.fault, outcome.c_str(), time.c_str());
  }

 private:
  platform::testing::TempFolder folder_;

 public:
  CableProcess cable;
  TwoPrograms programs;
  e2e::PaintedScreen screen_b{programs.Socket('B')};
  int screen_step = 0;
};

TEST_P(FaultMatrix, Row) {
  const Row& row = GetParam();
  std::string outcome = "FAILED";
  struct Recorder {
    FaultMatrix* matrix;
    const Row& row;
    std::string& outcome;
    ~Recorder() {
      if (::testing::Test::HasFailure()) outcome = "FAILED";
      matrix->Record(row, RowPosition(row), outcome);
    }
  } recorder{this, row, outcome};

  ASSERT_TRUE(cable.Plug(row.cable_knobs));
  ASSERT_TRUE(programs.StartBoth());
  ASSERT_TRUE(programs.WaitBothLinked(kRelinkLimitMs)) << programs.Outputs();

  row.apply(*this);
  if (HasFatalFailure()) return;
  const auto recovered = Clock::now();
  ASSERT_TRUE(programs.WaitBothLinked(kRelinkLimitMs)) << Diagnosis();
  relink_ms = MsSince(recovered);
  if (row.after) row.after(*this);
  // The programs the test started still run: none crashed, or restarted itself in their place.
  EXPECT_TRUE(programs.Running('A')) << Diagnosis();
  EXPECT_TRUE(programs.Running('B')) << Diagnosis();
  // The link carries the programs' messages again: "KM Switch" on A reaches B.
  ASSERT_TRUE(programs.WaitLinked(10000)) << programs.Outputs();

  ExpectNothingHeld('A');
  ExpectNothingHeld('B');
  // Nobody hangs: both close from their menus, the cable stops orderly.
  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
  if (!HasFailure()) outcome = link_kept ? "nothing lost" : "relinked";
}

// The unplug: both PCs lose the cable (tray icon 0), then it goes back in after `out_ms`.
void UnplugAndReplug(FaultMatrix& m, int out_ms, const std::vector<std::string>& knobs = {}) {
  m.cable.Unplug();
  EXPECT_TRUE(WaitForReply(m.programs.Socket('A'), "tray", "index=0 ", 10000));
  EXPECT_TRUE(WaitForReply(m.programs.Socket('B'), "tray", "index=0 ", 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(out_ms));
  ASSERT_TRUE(m.cable.Plug(knobs));
  m.relink_note = "from the replug";
}

// A fault of the cable in the units of a transfer (`faults` for the running halvex-cable): the link
// stays up and the whole tree still arrives.
Row UnitFaultRow(const char* id, const char* fault, std::string faults) {
  return {id,
          "file tree being sent",
          fault,
          {"--cost"},
          [faults](FaultMatrix& m) {
            m.MakeTree();
            ASSERT_NO_FATAL_FAILURE(m.DropTreeAndAwaitPartial());
            ASSERT_TRUE(m.cable.Inject(faults));
            m.ExpectTreeArrives();
            m.link_kept = true;
          },
          [](FaultMatrix& m) {
            m.ExpectOnlyWholeFiles();
            m.ExpectAFileGoesThrough();
          }};
}

// A's viewer shows B's changing screen when the fault (`fault`) comes; afterwards the viewer is
// usable again and follows B's screen.
Row PipRow(const char* id, const char* fault, std::function<void(FaultMatrix&)> apply) {
  return {id,
          "PIP viewer streaming (A's \"KVM PIP\" shows B's changing screen)",
          fault,
          {},
          [apply](FaultMatrix& m) {
            ASSERT_NO_FATAL_FAILURE(m.StreamB());
            apply(m);
          },
          [](FaultMatrix& m) { m.ExpectStreamingAgain(); }};
}

const Row kRows[] = {
    {"IdleReplugAtOnce",
     "idle link",
     "cable unplugged and plugged in again at once",
     {},
     [](FaultMatrix& m) { UnplugAndReplug(m, 0); },
     {}},
    {"IdleReplugAfter5s",
     "idle link",
     "cable unplugged, plugged in again after 5 s",
     {},
     [](FaultMatrix& m) { UnplugAndReplug(m, 5000); },
     {}},
    {"IdlePeerKilled",
     "idle link",
     "peer (B) killed and started again",
     {},
     [](FaultMatrix& m) {
       m.programs.Kill('B');
       ASSERT_TRUE(m.programs.Start('B'));
       m.relink_note = "from B's start";
     },
     {}},
    {"IdlePeerExit",
     "idle link",
     "peer (B) closed by \"Exit\" and started again",
     {},
     [](FaultMatrix& m) {
       ASSERT_EQ(m.programs.Exit('B'), 0);
       // B said goodbye: A drops its link state and shows the cable ready.
       EXPECT_TRUE(m.WaitNotLinked('A', 5000));
       EXPECT_TRUE(WaitForReply(m.programs.Socket('A'), "tray", "index=1 ", 5000));
       ASSERT_TRUE(m.programs.Start('B'));
       m.relink_note = "from B's start";
     },
     {}},
    {"IdleSuspendResume",
     "idle link",
     "A suspends (power 4) and resumes (power 7)",
     {},
     [](FaultMatrix& m) {
       // A's user shares A's keyboard and mouse (tray icon 4): A tells B it suspends, B leaves the
       // sharing, A shows the cable ready.
       ASSERT_TRUE(m.programs.WaitLinked(10000));
       EXPECT_NE(m.programs.Ask('A', "power 4").find("ok"), std::string::npos);
       EXPECT_TRUE(WaitForReply(m.programs.Socket('A'), "tray", "index=1 ", 5000));
       EXPECT_TRUE(WaitForReply(m.programs.Socket('B'), "tray", "index=1 ", 5000));
       EXPECT_NE(m.programs.Ask('A', "power 7").find("ok"), std::string::npos);
       m.relink_note = "from the resume";
     },
     {}},
    {"Usb11CableReplugged",
     "idle link on a USB 1.1 port",
     "\"USB 1.1 !? Please unplug and plug.\", replugged as USB 2.0",
     {"--set", "usb2=0"},
     [](FaultMatrix& m) {
       for (char pc : {'A', 'B'}) {
         auto texts = m.MessageBoxTexts(pc);
         EXPECT_FALSE(texts.empty()) << "PC " << pc;
         for (const auto& text : texts) EXPECT_EQ(text, "USB 1.1 !? Please unplug and plug.");
         m.programs.Ask(pc, "clear-message-boxes");
       }
       UnplugAndReplug(m, 0);  // USB 2.0 this time
     },
     [](FaultMatrix& m) {
       EXPECT_TRUE(m.MessageBoxTexts('A').empty());
       EXPECT_TRUE(m.MessageBoxTexts('B').empty());
     }},
    PipRow("PipReplug", "cable unplugged in the middle of a frame, plugged in again",
           [](FaultMatrix& m) { UnplugAndReplug(m, 0); }),
    PipRow("PipStreamerRestarted", "streaming side (B) killed in the middle of a frame, started again",
           [](FaultMatrix& m) {
             m.programs.Kill('B');
             ASSERT_TRUE(m.programs.Start('B'));
             m.relink_note = "from B's start";
           }),
    {"KmReplug",
     "pointer on the peer (KM sharing), a key and a button held",
     "cable unplugged, plugged in again",
     {},
     [](FaultMatrix& m) {
       ASSERT_NO_FATAL_FAILURE(m.HoldKeyAndButtonOnB());
       m.cable.Unplug();
       // The cable's keyboard and mouse are gone from B: nothing they held stays down there.
       EXPECT_TRUE(
           Eventually([&] { return !m.Held('B', "0x48") && !m.Held('B', "0x01"); }, 5000, kControlPollMs))
           << m.Diagnosis();
       m.LetGo();
       EXPECT_TRUE(WaitForReply(m.programs.Socket('A'), "tray", "index=0 ", 10000));
       ASSERT_TRUE(m.cable.Plug());
       m.relink_note = "from the replug";
     },
     [](FaultMatrix& m) { EXPECT_TRUE(m.programs.WaitLinked(10000) && m.PointerToB()) << m.Diagnosis(); }},
    {"KmPeerKilled",
     "pointer on the peer (KM sharing), a key and a button held",
     "peer (B) killed, started again",
     {},
     [](FaultMatrix& m) {
       ASSERT_NO_FATAL_FAILURE(m.HoldKeyAndButtonOnB());
       m.programs.Kill('B');
       m.LetGo();
       ASSERT_TRUE(m.programs.Start('B'));
       m.relink_note = "from B's start";
     },
     [](FaultMatrix& m) { EXPECT_TRUE(m.programs.WaitLinked(10000) && m.PointerToB()) << m.Diagnosis(); }},
    {"FilesReplug",
     "file tree being sent",
     "cable unplugged in the middle, plugged in again",
     {"--cost"},
     [](FaultMatrix& m) {
       m.MakeTree();
       ASSERT_NO_FATAL_FAILURE(m.DropTreeAndAwaitPartial());
       UnplugAndReplug(m, 0, {"--cost"});
     },
     [](FaultMatrix& m) {
       m.ExpectTransferSettled();
       m.ExpectAFileGoesThrough();
     }},
    {"FilesReceiverKilled",
     "file tree being sent",
     "receiver (B) killed in the middle, started again",
     {"--cost"},
     [](FaultMatrix& m) {
       m.MakeTree();
       ASSERT_NO_FATAL_FAILURE(m.DropTreeAndAwaitPartial());
       m.programs.Kill('B');
       ASSERT_TRUE(m.programs.Start('B'));
       m.relink_note = "from B's start";
     },
     [](FaultMatrix& m) {
       m.ExpectTransferSettled();
       m.ExpectAFileGoesThrough();
     }},
    // "Exit" is disabled while the transfer window shows; the sender closes as Windows ends the session.
    {"FilesSenderClosed",
     "file tree being sent",
     "sender (A) closed by the session's end in the middle, started again",
     {"--cost"},
     [](FaultMatrix& m) {
       m.MakeTree();
       ASSERT_NO_FATAL_FAILURE(m.DropTreeAndAwaitPartial());
       ASSERT_EQ(m.programs.EndSession('A'), 0);
       ASSERT_TRUE(m.programs.Start('A'));
       m.relink_note = "from A's start";
     },
     [](FaultMatrix& m) {
       m.ExpectTransferSettled();
       m.ExpectAFileGoesThrough();
     }},
    UnitFaultRow("FilesCorruptUnits", "3 units corrupted on their way to B", "--set-b corrupt-reads=3"),
    UnitFaultRow("FilesDuplicateUnits", "3 units delivered twice to B", "--set-b duplicate-reads=3"),
    UnitFaultRow("FilesBusyUnits", "the cable busy for A's next 20 unit writes", "--set-a busy-writes=20"),
};

int RowPosition(const Row& row) {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (std::string(kRows[i].id) == row.id) return static_cast<int>(i) + 1;
  return 0;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace halvex::testing
