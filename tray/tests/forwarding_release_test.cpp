// The one release when forwarding ends, with its two ways of forwarding held apart: the keys going
// through the viewer (PipControl, the program's state) and the pointer on the peer (the sharing's
// state). Each way's end releases, unless the other way still forwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "tray/UMouseHide_km_report.h"
#include "tray/tests/main_form_fixture.h"

namespace halvex::tray {
namespace {

using testing::Bytes;
using testing::MainForm;

class ForwardingRelease : public MainForm {
 protected:
  void SetUp() override {
    Start();
    Arrive("DE");  // the drive takes the reports; the hooks are installed
    cable->Clear();
  }
  testing::TKVMFormProbe& form() { return *program->form(); }
  // A release is the only mouse report while nothing moves the mouse.
  size_t Releases() {
    form().km().FlushReports(5000);
    std::vector<Bytes> commands = cable->Commands();
    return std::count_if(commands.begin(), commands.end(),
                         [](const Bytes& cdb) { return cdb.size() > 4 && cdb[4] == km_report_kind::kMouse; });
  }
  void TypeA() {  // the key A, down and up
    pc->input().UserKey(0x41, true);
    pc->input().UserKey(0x41, false);
  }
  void SetPipControl(bool on) {
    program->OnUi([&] { form().program().SetPipControl(on); });
  }
};

TEST_F(ForwardingRelease, EachWayReleasesOnceWhenTheOtherForwardsNothing) {
  SetPipControl(true);
  TypeA();
  EXPECT_EQ(Releases(), 0u);
  SetPipControl(false);
  EXPECT_EQ(Releases(), 1u) << "the pointer left the viewer's image";

  // The pointer goes to the peer while the keys go through the viewer too.
  program->OnUi([&] {
    KmState& state = form().km_state();
    state.Arm();
    ASSERT_TRUE(state.BeginSwitching());
    ASSERT_TRUE(state.PeerTookPointer());
  });
  SetPipControl(true);
  TypeA();
  SetPipControl(false);
  EXPECT_EQ(Releases(), 1u) << "the pointer still forwards";
  program->OnUi([&] { form().km_state().ReturnToThisPc(); });
  EXPECT_EQ(Releases(), 2u);

  // And the other way round: the pointer's return releases nothing while the viewer forwards.
  program->OnUi([&] {
    KmState& state = form().km_state();
    ASSERT_TRUE(state.BeginSwitching());
    ASSERT_TRUE(state.PeerTookPointer());
  });
  SetPipControl(true);
  TypeA();
  program->OnUi([&] { form().km_state().ReturnToThisPc(); });
  EXPECT_EQ(Releases(), 2u) << "the keys still go through the viewer";
  SetPipControl(false);
  EXPECT_EQ(Releases(), 3u);
}

}  // namespace
}  // namespace halvex::tray
