// The transfer window's notes on what did not arrive: a count and the last few, whatever their number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/Transfer_receive_notes.h"

namespace halvex::tray {
namespace {

TEST(ReceiveNotes, ACountAndTheLastFewHoweverManyCame) {
  ReceiveNotes notes;
  EXPECT_EQ(notes.Lines("entry"), std::vector<std::string>{"entry"});
  notes.Add("Refused: a");
  EXPECT_EQ(notes.Lines("entry"), (std::vector<std::string>{"entry", "Refused: a"}));
  for (int i = 0; i < 3000; ++i) notes.Add("Refused: " + std::to_string(i));
  EXPECT_EQ(notes.Count(), 3001u);
  EXPECT_EQ(notes.Lines("entry"),
            (std::vector<std::string>{"entry", "3001 files not saved; last: Refused: 2999", "Refused: 2998",
                                      "Refused: 2997"}));
  notes.Clear();
  EXPECT_EQ(notes.Lines("next"), std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace halvex::tray
