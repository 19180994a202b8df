// The virtual PC's work guards keep Windows' rules: the execution state is the calling thread's own, and
// a session-end reason is taken only on the thread of a window that exists.
#include <gtest/gtest.h>

#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace halvex::platform {
namespace {

using testing::VirtualPcFixture;

TEST(VirtualWorkGuards, AnAwakeHoldIsItsThreadsOwn) {
  VirtualPcFixture fixture("guards-awake");
  VirtualWorkGuards& guards = fixture.pc->work_guards();
  VirtualPcControl control(*fixture.pc);
  auto hold = guards.KeepAwake();
  EXPECT_EQ(guards.ThreadsKeepingAwake(), 1u);
  EXPECT_EQ(control.Execute("power-requests"), "requests system-required=1\nok\n");
  // Released on another thread, it releases that thread's state, not this one's.
  std::thread([&] { hold.reset(); }).join();
  EXPECT_EQ(guards.ThreadsKeepingAwake(), 1u);
  guards.KeepAwake().reset();
  EXPECT_EQ(guards.ThreadsKeepingAwake(), 0u) << "one release ends all of the thread's holds";
}

TEST(VirtualWorkGuards, ASessionEndReasonNeedsTheWindowsOwnThread) {
  VirtualPcFixture fixture("guards-session");
  VirtualWorkGuards& guards = fixture.pc->work_guards();
  auto form = fixture.pc->ui().CreateForm("Busy", "Busy", {0, 0, 100, 100});
  form->SetMessageHandler([](const WindowMessage& message, intptr_t* result) {
    if (message.message != window_message::kQueryEndSession) return false;
    *result = 0;
    return true;
  });
  EXPECT_EQ(guards.HoldSessionEnd(form->Handle() + 1, "x"), nullptr) << "no such window";
  std::unique_ptr<WorkGuard> elsewhere;
  std::thread([&] { elsewhere = guards.HoldSessionEnd(form->Handle(), "x"); }).join();
  EXPECT_EQ(elsewhere, nullptr) << "taken on another thread";

  auto hold = guards.HoldSessionEnd(form->Handle(), "Writing firmware");
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(guards.SessionEndReason(form->Handle()), "Writing firmware");
  VirtualPcControl control(*fixture.pc);
  EXPECT_EQ(control.Execute("session-end"),
            "answer form=Busy result=0 reason=\"Writing firmware\"\nend-session ending=0\nok\n");
  hold.reset();
  EXPECT_EQ(guards.SessionEndReason(form->Handle()), std::nullopt);
  EXPECT_EQ(control.Execute("session-end"), "answer form=Busy result=0\nend-session ending=0\nok\n");
}

}  // namespace
}  // namespace halvex::platform
