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
#include "tests/halvex_process_harness.h"

namespace halvex::testing {
namespace {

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
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (!programs.PipEnabled(pc)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
    for (const char* vk : {"0x01", "0x02", "0x04", "0x10", "0x11", "0x12", "0x1B", "0x5B", "0x5C", "0x41"}) {
      std::string answer = programs.Ask(pc, std::string("key-state ") + vk);
      EXPECT_NE(answer.find("held=0"), std::string::npos) << "PC " << pc << " key " << vk << ": " << answer;
    }
  }

  std::string relink_note;  // what the relink time measures, for the table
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
    std::string time = time_text;
    if (!relink_note.empty()) time += " (" + relink_note + ")";
    out << "| " << row.feature << " | " << row.fault << " | " << outcome << " | " << time << " |\n";
    std::printf("| %s | %s | %s | %s |\n", row.feature, row.fault, outcome.c_str(), time.c_str());
  }

 private:
  platform::testing::TempFolder folder_;

 public:
  CableProcess cable;
  TwoPrograms programs;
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
  ASSERT_TRUE(programs.WaitLinked(kRelinkLimitMs)) << programs.Outputs();

  row.apply(*this);
  if (HasFatalFailure()) return;
  const auto recovered = Clock::now();
  ASSERT_TRUE(programs.WaitBothLinked(kRelinkLimitMs)) << programs.Outputs();
  relink_ms = MsSince(recovered);
  // The link carries the programs' messages again: "KM Switch" on A reaches B.
  ASSERT_TRUE(programs.WaitLinked(10000)) << programs.Outputs();
  if (row.after) row.after(*this);

  ExpectNothingHeld('A');
  ExpectNothingHeld('B');
  // Nobody hangs: both close from their menus, the cable stops orderly.
  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
  if (!HasFailure()) outcome = "relinked";
}

// The unplug: both PCs lose the cable (tray icon 0), then it goes back in after `out_ms`.
void UnplugAndReplug(FaultMatrix& m, int out_ms) {
  m.cable.Unplug();
  EXPECT_TRUE(WaitForReply(m.programs.Socket('A'), "tray", "index=0 ", 10000));
  EXPECT_TRUE(WaitForReply(m.programs.Socket('B'), "tray", "index=0 ", 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(out_ms));
  ASSERT_TRUE(m.cable.Plug());
  m.relink_note = "from the replug";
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
