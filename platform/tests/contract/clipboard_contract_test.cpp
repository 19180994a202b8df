// The clipboard facet's contract (platform/clipboard.h), one source for both backends: the virtual PC's
// clipboard in the linux presets, the system's under Wine in the windows preset.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clipboard.h"
#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {
namespace {

TEST(ClipboardContract, TextRoundTripsAndTheRegistrationAndEachChangeAreToldOnTheUiThread) {
  ContractPlatform pc("clipboard-contract");
  Clipboard& clipboard = pc->clipboard();
  Ui& ui = pc->ui();
  int events = 0;
  bool on_ui_thread = true;
  clipboard.SetOnChange([&] {
    ++events;
    on_ui_thread = on_ui_thread && ui.IsUiThread();
  });
  // The change notices come through the UI thread's messages, from the system in its own time.
  auto pump_until = [&](int wanted) {
    for (int i = 0; i < 200 && events < wanted; ++i) {
      ui.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return events;
  };
  EXPECT_EQ(pump_until(1), 1) << "the registration's own";
  const uint32_t before = clipboard.SequenceNumber();
  ASSERT_TRUE(clipboard.SetText(u"Gr\u00fc\u00dfe \u65e5\u672c")) << BackendName();
  EXPECT_GE(pump_until(2), 2);
  EXPECT_TRUE(on_ui_thread);
  std::u16string text;
  ASSERT_TRUE(clipboard.GetText(&text));
  EXPECT_EQ(text, u"Gr\u00fc\u00dfe \u65e5\u672c");
  EXPECT_NE(clipboard.SequenceNumber(), before);

  clipboard.SetOnChange({});
  const int stopped_at = events;
  ASSERT_TRUE(clipboard.SetText(u"after the end"));
  for (int i = 0; i < 5; ++i) ui.ProcessMessages();
  EXPECT_EQ(events, stopped_at) << "no notice after the end";
}

}  // namespace
}  // namespace halvex::platform::contract
