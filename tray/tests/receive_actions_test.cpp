// The receive actions of the control messages on a running program: input injected into the PC,
// the clipboard, the tray icon and the link state.
#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_ui_image.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::tray {
namespace {

using platform::InjectedInput;
using Kind = platform::InjectedInput::Kind;
namespace vk = platform::virtual_key;
namespace mf = platform::mouse_flag;
constexpr uint32_t kExt = platform::key_flag::kExtendedKey;
constexpr uint32_t kUp = platform::key_flag::kKeyUp;

class ReceiveActions : public ::testing::Test {
 protected:
  // The locale has to be in the config before the PC is built. Injected input is cleared last, so
  // a test sees only the events that follow Start.
  void Start(uint32_t locale = 0x0409) {
    platform::VirtualPcConfig config;
    config.root = folder.path();
    config.locale_id = locale;
    pc = std::make_unique<platform::VirtualPc>(config);
    program = std::make_unique<testing::HalvexOnPc>(*pc, library);
    ASSERT_NE(program->form(), nullptr);
    form = program->form();
    pc->input().ClearInjected();
  }
  std::vector<InjectedInput> Injected() { return pc->input().Injected(); }

  platform::testing::TempFolder folder{"rx"};
  std::unique_ptr<platform::VirtualPc> pc;
  testing::FakeLinkLibrary library;
  std::unique_ptr<testing::HalvexOnPc> program;
  testing::TKVMFormProbe* form = nullptr;
};

// Comparisons cover whole events, so the scan code matters too: 0x45 is expected for every key,
// whichever virtual key is sent.
InjectedInput Key(uint8_t key, uint32_t flags) {
  InjectedInput e;
  e.kind = Kind::kKey;
  e.virtual_key = key;
  e.scan_code = 0x45;
  e.flags = flags;
  return e;
}
InjectedInput Mouse(uint32_t flags, int32_t data = 0) {
  InjectedInput e;
  e.kind = Kind::kMouse;
  e.flags = flags;
  e.data = data;
  return e;
}
InjectedInput Cursor(int32_t x, int32_t y) {
  InjectedInput e;
  e.kind = Kind::kSetCursor;
  e.x = x;
  e.y = y;
  return e;
}
// One press and one release flip a lock key once, so the order of the two events is part of what
// is compared.
std::vector<InjectedInput> Toggle(uint8_t key) {
  return {Key(key, kExt), Key(key, kExt | kUp)};
}

TEST_F(ReceiveActions, SetLockKeysTogglesOnlyTheKeysThatDiffer) {
  Start();
  pc->input().SetToggle(vk::kNumLock, true);
  // Num Lock is already on and Caps Lock is off, so only Caps Lock is pressed. The kEdgeSender bit
  // in the same byte names no lock key and must inject nothing.
  form->km().SetLockKeys(lock_bit::kCaps | lock_bit::kNum | lock_bit::kEdgeSender);
  EXPECT_EQ(Injected(), Toggle(vk::kCapital));
  pc->input().ClearInjected();
  // The first call left Caps Lock and Num Lock on. Asking for Scroll Lock alone therefore flips
  // all three: Scroll on, then Caps and Num off, in that order.
  form->km().SetLockKeys(lock_bit::kScroll);
  std::vector<InjectedInput> expected = Toggle(vk::kScroll);
  for (uint8_t key : {vk::kCapital, vk::kNumLock}) {
    auto t = Toggle(key);
    expected.insert(expected.end(), t.begin(), t.end());
  }
  EXPECT_EQ(Injected(), expected);
}

TEST_F(ReceiveActions, JapaneseCapsLockIsPressedWithShift) {
  // 0x0411 is the Japanese locale. Shift must go down before Caps Lock and come up after it, so
  // the four events are nested.
  Start(0x0411);
  form->km().SetLockKeys(lock_bit::kCaps);
  EXPECT_EQ(Injected(),
            (std::vector<InjectedInput>{Key(vk::kShift, kExt), Key(vk::kCapital, kExt),
                                        Key(vk::kCapital, kExt | kUp), Key(vk::kShift, kExt | kUp)}));
}

TEST_F(ReceiveActions, RemoteInputKindsInjectTheirEvents) {
  Start();
  struct Case {
    RemoteInput input;
    std::vector<InjectedInput> events;
  };
  const Case cases[] = {
      {{3, 1, 0, 0, 0}, {Mouse(mf::kWheel, 120)}},
      {{3, 0, 0, 0, 0}, {Mouse(mf::kWheel, -120)}},
      {{4, 0, 100, 200, 0}, {Cursor(100, 200)}},
      {{4, 0x02, 5, 6, 0}, {Cursor(5, 6), Mouse(0x02)}},
      {{7, 0, 0, 0, 0}, {Cursor(1919, 1079)}},  // parked on the primary's last pixel
      {{9, 0, 0, 0, 0}, {Mouse(mf::kLeftDown), Mouse(mf::kLeftUp), Mouse(mf::kLeftDown), Mouse(mf::kLeftUp)}},
      {{10, 0x08, 0, 0, 0}, {Mouse(0x08)}},
      {{10, 0, 0, 0, 0}, {}},
      {{11, 0x02, 1, 1, 0}, {}},
  };
  for (const Case& c : cases) {
    pc->input().ClearInjected();
    form->km().ApplyRemoteInput(c.input);
    EXPECT_EQ(Injected(), c.events) << "kind " << int(c.input.kind) << " flags " << int(c.input.flags);
  }
  // Kind 7 shows the hiding window, kind 6 hides it again and sets the lock keys.
  EXPECT_TRUE(pc->ui().FindForm("MouseHide")->visible);
  pc->input().ClearInjected();
  form->km().ApplyRemoteInput({6, 0, 0, 0, lock_bit::kScroll});
  EXPECT_FALSE(pc->ui().FindForm("MouseHide")->visible);
  EXPECT_EQ(Injected(), Toggle(vk::kScroll));
}

TEST_F(ReceiveActions, EdgeCrossingPlacesTheCursorAndAcknowledges) {
  Start();
  form->link().LinkUp.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the writer has seen the link up
  struct Case {
    EdgeEvent event;
    platform::CursorPoint at;
  };
  for (Case c :
       {Case{{5, 0, 255, 8}, {8, 1079}}, Case{{5, 1, 0, 8}, {1908, 0}}, Case{{5, 0, 128, 8}, {8, 542}}}) {
    form->km().ApplyEdgeEvent(c.event);
    EXPECT_EQ(pc->input().CursorPosition(), c.at);
    EXPECT_EQ(form->TrayIndex(), 4);
    EXPECT_FALSE(form->km().state().EdgeEntering());
  }
  form->km().ApplyEdgeEvent({8, 0, 0, 0});
  EXPECT_FALSE(form->km().state().KmOnPeer()) << "an acknowledgement nobody waits for";
  form->km_state().Arm();
  ASSERT_TRUE(form->km_state().BeginSwitching());
  form->km().ApplyEdgeEvent({8, 0, 0, 0});
  EXPECT_TRUE(form->km().state().KmOnPeer());
  // Every crossing was acknowledged with FC 08.
  ASSERT_TRUE(testing::Eventually([&] {
    size_t acks = 0;
    for (const auto& b : library.Sent()) {
      for (size_t at = 0; b[at] == 0xFC; at += 16) acks += b[at + 1] == 8;
    }
    return acks == 3;
  }));
}

TEST_F(ReceiveActions, GoodbyePeerStateDropsTheLinkState) {
  Start();
  form->link().LinkUp.store(true);
  form->link().PipImageValid.store(true);
  form->km_state().Arm();
  form->ApplyPeerState(DecodePeerState(messages::Goodbye()));
  EXPECT_EQ(form->ScrCommand(), 15);
  EXPECT_FALSE(form->link().LinkUp.load());
  EXPECT_FALSE(form->link().PipImageValid.load());
  EXPECT_FALSE(form->km().state().KmArmed());
  EXPECT_EQ(form->TrayIndex(), 1);
  EXPECT_EQ(pc->input().CursorPosition(), (platform::CursorPoint{960, 540}));
  EXPECT_FALSE(program->Item("nPIP").enabled);
}

TEST_F(ReceiveActions, PeerStateSharingOnParksTheCursor) {
  Start();
  form->program().Mode.store(2);  // this side's own choice, until the peer's takes its place
  form->ApplyPeerState(DecodePeerState(messages::StartKmSwitch()));
  EXPECT_EQ(form->program().Mode.load(), 0);
  EXPECT_TRUE(form->km().state().KmArmed());
  EXPECT_TRUE(pc->ui().FindForm("MouseHide")->visible);
  // Sharing parks the cursor on the last pixel of the 1920 x 1080 screen, while remote input of
  // kind 7 sends it to 1921, 1081.
  EXPECT_EQ(pc->input().CursorPosition(), (platform::CursorPoint{1919, 1079}));
  EXPECT_EQ(form->TrayIndex(), 4);
  // The peer opens its PIP on this screen.
  form->ApplyPeerState(DecodePeerState(messages::OpenPip()));
  EXPECT_EQ(form->ScrCommand(), 12);
  EXPECT_EQ(form->program().Mode.load(), 1);
  // PIP and sharing exclude each other: the one message disarms sharing and hides the window that
  // covered it.
  EXPECT_FALSE(form->km().state().KmArmed());
  EXPECT_FALSE(pc->ui().FindForm("MouseHide")->visible);
  EXPECT_TRUE(program->Item("nPIP").enabled);
}

TEST_F(ReceiveActions, PeerStateCloseEndsTheProgram) {
  Start();
  form->ApplyPeerState({0, 0, link_control::kCloseProgram, 0});
  // The program need not have ended when the call returns, so the test waits for it.
  EXPECT_TRUE(testing::Eventually([&] { return program->Ended(); }));
}

TEST_F(ReceiveActions, ClipboardTextOfKindOneReachesTheClipboard) {
  Start();
  auto deliver = [&](const std::u16string& text, uint8_t kind) {
    auto message = EncodeClipboardText(BytesFromUtf16(text), kind);
    form->files().ClipboardText(DecodeClipboardText(message));
  };
  pc->clipboard().SetText(u"before");
  // The program sees that change first: handled after the peer's message, it would take the peer's
  // mark for its own (a copy from the peer is not sent back) and clear it.
  program->Idle();
  deliver(u"ignored", 0);
  std::u16string now;
  pc->clipboard().GetText(&now);
  EXPECT_EQ(now, u"before");
  // Another kind changes nothing here, so the user's next copy is not taken for the peer's.
  EXPECT_FALSE(form->files().ClipboardFromPeer());
  deliver(u"Grüße", 1);
  pc->clipboard().GetText(&now);
  EXPECT_EQ(now, u"Grüße");
  deliver(u"", 1);
  ASSERT_TRUE(pc->clipboard().GetText(&now));
  EXPECT_EQ(now, u"");
}

TEST_F(ReceiveActions, PeerSuspendingHandsTheInputBack) {
  Start();
  form->km_state().PeerTookPointer();
  form->km().PeerSuspending();
  EXPECT_FALSE(form->km().state().KmOnPeer());
  EXPECT_TRUE(form->km().WakePeerIsPending());
  EXPECT_EQ(form->TrayIndex(), 1);
}

// The screen stream's markers on the receive thread: a header of the size shown needs no UI step, and
// the rows a block changed are painted after the block, so the last chunk before a pause or a stop
// shows too (painted only at a frame end, it never did: no frame end follows it).
TEST_F(ReceiveActions, TheRowsABlockChangedArePaintedWithoutAFrameEnd) {
  Start();
  ScreenSharing& screen = form->screen();
  auto& image = dynamic_cast<platform::VirtualImage&>(screen.viewer().image());
  const std::vector<uint8_t> header = {0xED, 0x00, 0x40, 0x00, 0x20};  // 64 x 32
  screen.ScreenMarker(header);                                         // a new size: resized on the UI thread
  ASSERT_TRUE(form->link().PipImageValid.load());
  ASSERT_EQ(image.Bitmap().width(), 64);
  image.BandsRepainted();
  const uint64_t repaints = image.Repaints();
  // The next chunk: the same size, rows 5 and 9 changed, and the stream pauses before its frame end.
  screen.ScreenMarker(header);
  for (const std::vector<uint8_t>& message :
       {std::vector<uint8_t>{0xA0, 5}, {0xB0, 0}, {0xC0, 4, 0x30}, {0xA0, 9}, {0xB0, 2}, {0xC0, 3, 0x31}})
    screen.ScreenRun(message);
  EXPECT_EQ(image.Repaints(), repaints);  // nothing painted in the middle of the block
  screen.BlockDone();
  EXPECT_EQ(image.Repaints(), repaints + 1);
  EXPECT_EQ(image.BandsRepainted(), (std::pair<int32_t, int32_t>{5, 10}));
  EXPECT_EQ(image.Bitmap().PixelAt(9, 4), 0x31);
  screen.BlockDone();  // nothing changed since
  EXPECT_EQ(image.Repaints(), repaints + 1);
}

}  // namespace
}  // namespace halvex::tray
