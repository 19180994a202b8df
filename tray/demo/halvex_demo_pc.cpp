// halvex-demo-pc: the Halvex program on the virtual PC named by the environment, with a narrator that
// prints what happens on this PC (tray icon, menu, link, message boxes, clipboard, cursor, input) and
// a scripted user who acts once the link is up. Used by scripts/demo and the two-process tests.
//
//   halvex-demo-pc --name A [--actions clipboard,move,edge,switch] [--close-after MS] [--timeout MS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/pc/virtual_pc.h"
#include "tray/Main.h"
#include "tray/Main_program.h"
#include "tray/link_library_instance.h"

namespace {

using namespace halvex;
using Clock = std::chrono::steady_clock;

// A negative close_after_ms also switches off the close step in main, so such a run ends through
// the timeout unless the program ends by itself.
struct Options {
  std::string name = "PC";
  std::vector<std::string> actions;
  int close_after_ms = -1;  // after the link is up; -1 stays until the timeout
  int timeout_ms = 30000;
};

// Arguments are read in pairs of key and value, so a last key without a value is ignored and an
// unknown key is skipped together with its value. "--actions clipboard,move" gives two entries,
// run in that order. Text that is not a number becomes 0 through atoi, and 0 for --close-after
// asks for the close as soon as the link has settled.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--name") o.name = value;
    if (key == "--close-after") o.close_after_ms = std::atoi(value.c_str());
    if (key == "--timeout") o.timeout_ms = std::atoi(value.c_str());
    if (key == "--actions") {
      std::stringstream list(value);
      std::string action;
      while (std::getline(list, action, ',')) o.actions.push_back(action);
    }
  }
  return o;
}

const char* IconMeaning(int index) {
  switch (index) {
    case 0:
      return "no cable";
    case 1:
      return "cable ready";
    case 2:
      return "picture-in-picture";
    case 3:
      return "file transfer";
    case 4:
      return "keyboard and mouse shared";
    case 6:
      return "busy";
    default:
      return "?";
  }
}

// Works on UTF-16 units, not characters: units below 0x80 pass unchanged and others print as '?',
// so a surrogate pair shows as two question marks.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Keeps the last value seen of each thing it watches, so Look can run on every poll and still
// print only changes. Look reads the form and therefore belongs on the UI thread, while Say is
// also called from the main and program threads.
class Narrator {
 public:
  Narrator(const std::string& name, platform::VirtualPc& pc) : name_(name), pc_(pc) {}
  void Say(const std::string& line) {
    std::printf("[%s] %s\n", name_.c_str(), line.c_str());
    // Flushed after each line because output into a pipe is otherwise held back until a buffer
    // fills, and a reader following two processes would see the lines late.
    std::fflush(stdout);
  }
  // Reports what changed since the last look.
  void Look(tray::TKVMForm& form) {
    auto tray = pc_.ui().Tray();
    if (tray && tray->image_index != icon_) {
      icon_ = tray->image_index;
      Say("tray icon " + std::to_string(icon_) + " (" + IconMeaning(icon_) + ")");
    }
    if (tray) {
      std::string enabled;
      for (const auto& item : tray->menu) {
        if (item.enabled && item.visible) enabled += (enabled.empty() ? "" : ", ") + item.caption;
      }
      // menu_ starts as "-", which differs from an empty list, so a menu without usable items is
      // still reported once, as "none".
      if (enabled != menu_) {
        menu_ = enabled;
        Say("menu items usable: " + (enabled.empty() ? std::string("none") : enabled));
      }
    }
    bool linked = form.link().LinkUp.load();
    if (linked != linked_) {
      linked_ = linked;
      Say(linked ? "link up: the peer program answered our sync blocks" : "link down");
    }
    auto boxes = pc_.ui().MessageBoxes();
    // Prints only the boxes past the count already reported: with boxes_ at 2 and four boxes in
    // the list, indexes 2 and 3 are printed.
    for (size_t i = boxes_; i < boxes.size(); ++i) Say("message box: \"" + boxes[i].text + "\"");
    boxes_ = boxes.size();
    std::u16string text;
    if (pc_.clipboard().GetText(&text) && text != clipboard_) {
      clipboard_ = text;
      Say("clipboard now holds: \"" + Narrow(text) + "\"");
    }
    platform::CursorPoint at = pc_.input().CursorPosition();
    if (!(at == cursor_)) {
      cursor_ = at;
      Say("cursor at " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    bool on_peer = form.km().state().KmOnPeer();
    if (on_peer != km_on_peer_) {
      km_on_peer_ = on_peer;
      Say(on_peer ? "this PC's keyboard and mouse now go to the peer" : "keyboard and mouse back on this PC");
    }
  }

 private:
  std::string name_;
  platform::VirtualPc& pc_;
  int icon_ = -1;
  std::string menu_ = "-";
  bool linked_ = false;
  size_t boxes_ = 0;
  std::u16string clipboard_;
  platform::CursorPoint cursor_{-1, -1};
  bool km_on_peer_ = false;
};

void Act(const std::string& action, tray::TKVMForm& form, platform::VirtualPc& pc, Narrator& say) {
  if (action == "clipboard") {
    std::u16string text = u"Hello from the other PC";
    say.Say("user copies \"" + Narrow(text) + "\": it goes to the peer as ClipboardText");
    pc.clipboard().SetText(text);
    form.files().SendClipboardText(text);
  } else if (action == "move") {
    say.Say("remote control moves the peer's cursor to 400,300 (RemoteInput kind 4)");
    form.PostLinkMessage(tray::EncodeRemoteInput({tray::remote_kind::kMove, 0, 400, 300, 0}));
  } else if (action == "edge") {
    say.Say("cursor leaves this screen at the right edge, half way down (EdgeEvent kind 5)");
    // The crossing is marked as waiting before the event is posted, so that an acknowledgement,
    // however quick, finds this side already in the switching state.
    form.km().state().BeginSwitching();
    form.PostLinkMessage(
        tray::EncodeEdgeEvent({tray::edge_kind::kCrossing, 0, 128, tray::lock_bit::kEdgeSender}));
  } else if (action == "switch") {
    say.Say("user chooses \"Switch KVM\": vendor command F0 13 FF AA 04 to the cable");
    pc.ui().ClickMenuItem("SW_KVM");
  }
}

}  // namespace

// Halvex runs on a thread of its own while the main thread polls it and plays the user. The form
// pointer stays null until RunHalvex hands the form over, and from then on each step on the form
// goes through Synchronize. The exit code of Halvex is only narrated; this process returns 0.
int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  platform::VirtualPc pc(platform::VirtualPcConfig::FromEnvironment());
  Narrator narrator(options.name, pc);
  tray::InstanceLinkLibrary library(pc);
  std::atomic<tray::TKVMForm*> form{nullptr};
  std::atomic<bool> ended{false};
  narrator.Say("Halvex starts on this virtual PC");
  std::thread program([&] {
    int code = tray::RunHalvex(pc, library, [&](tray::TKVMForm& f) { form.store(&f); });
    narrator.Say("Halvex ended with exit code " + std::to_string(code));
    ended.store(true);
  });

  auto start = Clock::now();
  // The default time point stands for "not linked yet" and is compared as such below.
  Clock::time_point linked_at{};
  size_t next_action = 0;
  bool close_sent = false;
  while (!ended.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tray::TKVMForm* f = form.load();
    if (!f) continue;
    // The form is touched only on the UI thread, where it exists while the loop runs; once the loop has
    // ended the step is refused.
    bool ran = pc.ui().Synchronize([&] {
      narrator.Look(*f);
      bool settled = f->link().LinkUp.load() && !f->link().SyncNeeded.load();
      // Set once, when the link is up and no sync is still asked for. A later link drop does not
      // clear it, so the schedule of actions keeps running from the first link.
      if (settled && linked_at == Clock::time_point{}) linked_at = Clock::now();
      if (linked_at != Clock::time_point{}) {
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - linked_at).count();
        // One action every 700 ms after the link is up, so each one's effect shows on its own.
        if (next_action < options.actions.size() && since >= 500 + 700 * static_cast<long>(next_action)) {
          // At most one action runs per poll, due at 500, 1200, 1900 ms and so on after the link
          // settled. The index advances before Act runs, so an unknown action name is passed over
          // without effect.
          Act(options.actions[next_action++], *f, pc, narrator);
        }
        // Independent of the actions still waiting: with --close-after 1000 the exit is chosen
        // before the second action falls due at 1200 ms.
        if (!close_sent && options.close_after_ms >= 0 && since >= options.close_after_ms) {
          narrator.Say("user chooses \"Exit\": the program tells the peer and closes");
          pc.ui().ClickMenuItem("nExit");
          close_sent = true;
        }
      }
    });
    if (!ran) break;
    auto running = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Counted from the start of the process, not from the link, so a PC whose peer does not answer
    // closes too. close_sent keeps a second close from being requested while the first is under
    // way.
    if (!close_sent && running > options.timeout_ms) {
      narrator.Say("time is up: closing");
      pc.ui().CloseForm("KVMForm");
      close_sent = true;
    }
  }
  // The program thread uses pc, library, narrator and the atomics by reference, so it must end
  // before these locals are destroyed.
  program.join();
  return 0;
}
