/*
 * Takes one line of text, carries it out on a virtual PC and answers in text that ends with "ok"
 * or "error" and a reason. Execute cuts the line into a name, the words after it and the same text
 * uncut, and Commands finds the handler for the name in a table; names the table lacks go on to
 * RunScreenCommand. The handlers act through the VirtualPc and build their answer from Field,
 * which quotes strings with ControlValue, while Unescape undoes the same escapes in text that
 * comes in. A Commands object lives for one line, so whatever lasts from one command to the next
 * is held by the virtual PC.
 */
#include "platform/virtual/pc/virtual_pc_control.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "platform/ui_dpi.h"
#include "platform/utf8.h"
#include "platform/virtual/pc/virtual_pc.h"
#include "platform/virtual/pc/virtual_pc_control_screen.h"

namespace halvex::platform {
namespace {

// The longest wait for the program's UI thread in WaitIdle and in the broadcasts; only the second
// message of SessionEnd has a limit of its own.
constexpr uint32_t kUiWaitMs = 5000;

// What a handler gives back. Execute prints the lines first and then decides between "ok" and
// "error" by the error text alone, so a failure must have a reason that is not empty.
struct Answer {
  std::string lines;
  std::string error;  // empty: ok
};

using Arguments = std::vector<std::string>;

// Two lower-case digits, so 10 gives "0a". The mask keeps a larger value from printing more than
// two, which matters because Unescape reads exactly two digits after \x.
std::string Hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02x", value & 0xFF);
  return buffer;
}

// Undoes the escapes the answers use, for text a command carries.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // For \x41 i stands on the x: the two digits give 'A', and i moves to the last digit so that
      // the loop's own step leaves the escape behind.
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Words in double quotes with the answers' escapes, separated by blanks: "C:\\a b" "x".
bool ParseQuotedList(const std::string& text, std::vector<std::string>* words) {
  // On false the words read before the bad spot are still in the list, so a caller must not use it
  // then.
  size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    // Blank or empty text is a valid list of no words; a caller that needs at least one must check
    // for that itself.
    if (i == text.size()) return true;
    if (text[i] != '"') return false;
    std::string raw;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      // Copies the backslash together with the character after it, so that an escaped quote does
      // not end the word. "a\"b" is gathered as a\"b and becomes a"b only in Unescape below.
      if (text[i] == '\\' && i + 1 < text.size()) raw += text[i++];
      raw += text[i];
    }
    if (i == text.size()) return false;  // no closing quote
    ++i;
    words->push_back(Unescape(raw));
  }
}

// Base 0 lets the text choose its notation: "20" is 20, "0x14" is 20 too, and a leading zero means
// octal, so "010" is 8. The whole text has to be a number. A number too large for long long comes
// back as the nearest limit and still counts as parsed, and after a false return the value may
// already have been written.
bool ParseInt(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 0);
  return *end == '\0';
}

// Starts with a blank so that fields can be strung straight after the first word of a line: name
// and "a b" give name="a b" with one space before it.
std::string Field(const std::string& key, const std::string& value) {
  return " " + key + "=" + ControlValue(value);
}
// Flags come through this overload as well and print as 0 or 1.
std::string Field(const std::string& key, long long value) {
  return " " + key + "=" + std::to_string(value);
}

// Gives the data as text and names its form in type. Data that does not fit its declared type is
// shown as hex and not refused.
std::string RegistryData(const RegistryValue& value, std::string* type) {
  const auto& d = value.data;
  switch (value.type) {
    case RegistryType::kDword:
      // A dword that is not four bytes long leaves the switch and is listed as hex bytes below.
      if (d.size() == 4) {
        *type = "dword";
        // Lowest byte first: 01 02 00 00 gives 1 + 512 = 513. The top byte is widened to unsigned
        // before the shift, as it could otherwise run into the sign bit of an int. The result is
        // read as signed, so four FF bytes print as -1.
        return std::to_string(
            static_cast<int32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24));
      }
      break;
    case RegistryType::kString:
    case RegistryType::kExpandString: {
      *type = value.type == RegistryType::kString ? "string" : "expand-string";
      std::string text(d.begin(), d.end());
      // Stops at the first terminator; data without one is kept whole, since find then returns
      // npos.
      return text.substr(0, text.find('\0'));
    }
    default:
      break;
  }
  *type = "hex(" + std::to_string(static_cast<uint32_t>(value.type)) + ")";
  // Here the type carries its number, and the bytes follow without gaps: 0A FF gives "0aff".
  std::string hex;
  for (uint8_t byte : d) hex += Hex2(byte);
  return hex;
}

// Cuts at the first backslash: HKCU\Software\X gives the current user's root and Software\X. The
// root's name may be in either case, the rest is passed on as written. On false neither output has
// been touched.
bool ParseRegistryPath(const std::string& path, RegistryRoot* root, std::string* rest) {
  size_t cut = path.find('\\');
  // Without a backslash cut is npos and the head is the whole text, so "HKLM" alone names the root
  // itself with an empty rest.
  std::string head = path.substr(0, cut);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 0x7F can be in a plain char.
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (head == "HKCU" || head == "HKEY_CURRENT_USER") {
    *root = RegistryRoot::kCurrentUser;
  } else if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") {
    *root = RegistryRoot::kLocalMachine;
  } else {
    return false;
  }
  *rest = cut == std::string::npos ? std::string() : path.substr(cut + 1);
  return true;
}

// The first word of an input-events line. The switch has no default, so a compiler that checks
// enum switches can point out a kind that was added and not named here.
const char* InjectedKind(InjectedInput::Kind kind) {
  switch (kind) {
    case InjectedInput::Kind::kMouse:
      return "mouse";
    case InjectedInput::Kind::kKey:
      return "key";
    case InjectedInput::Kind::kSetCursor:
      return "set-cursor";
    case InjectedInput::Kind::kCableMouse:
      return "cable-mouse";
    case InjectedInput::Kind::kCableKey:
      return "cable-key";
    case InjectedInput::Kind::kUserMouse:
      return "user-mouse";
    case InjectedInput::Kind::kUserKey:
      return "user-key";
  }
  return "?";
}

// Returns nothing at all when no hook was there, so such an event's line has no hook field.
std::string HookedField(InjectedInput::Hooked hooked) {
  switch (hooked) {
    case InjectedInput::Hooked::kNoHook:
      return {};
    case InjectedInput::Hooked::kPassed:
      return Field("hook", "passed");
    case InjectedInput::Hooked::kSwallowed:
      return Field("hook", "swallowed");
    case InjectedInput::Hooked::kPartly:
      return Field("hook", "partly");
  }
  return {};
}

// One handler for each command, all with the same signature so that a single table can hold them.
// A handler takes its words from args, or from rest when blanks inside the text matter.
class Commands {
 public:
  explicit Commands(VirtualPc& pc) : pc_(pc) {}

  // Picks the handler and checks the count of words before calling it.
  Answer Run(const std::string& name, const Arguments& args, const std::string& rest) {
    using Handler = Answer (Commands::*)(const Arguments&, const std::string&);
    // The number beside each handler is the fewest words it accepts. A handler may index args up
    // to that count without looking; anything beyond it, such as the optional word of
    // restart-shell or session-end, has to be checked there. Raise the number when a handler
    // starts to read one more word.
    static const std::map<std::string, std::pair<Handler, size_t>> table = {
        {"help", {&Commands::Help, 0}},
        {"sync", {&Commands::Sync, 0}},
        {"tray", {&Commands::Tray, 0}},
        {"menu", {&Commands::Menu, 0}},
        {"balloons", {&Commands::Balloons, 0}},
        {"restart-shell", {&Commands::RestartShell, 0}},
        {"shell-busy", {&Commands::ShellBusy, 1}},
        {"click-menu", {&Commands::ClickMenu, 1}},
        {"click-tray", {&Commands::ClickTray, 0}},
        {"dblclick-tray", {&Commands::DoubleClickTray, 0}},
        {"forms", {&Commands::Forms, 0}},
        {"form", {&Commands::FormControls, 1}},
        {"click-button", {&Commands::ClickButton, 2}},
        {"close-form", {&Commands::CloseForm, 1}},
        {"drop-files", {&Commands::DropFiles, 2}},
        {"desktop", {&Commands::Desktop, 0}},
        {"post", {&Commands::Post, 4}},
        {"session-end", {&Commands::SessionEnd, 0}},
        {"power", {&Commands::Power, 1}},
        {"power-requests", {&Commands::PowerRequests, 0}},
        {"suspend", {&Commands::Suspend, 0}},
        {"resume", {&Commands::Resume, 0}},
        {"query-remove", {&Commands::QueryRemove, 0}},
        {"lock-session", {&Commands::LockSession, 0}},
        {"unlock-session", {&Commands::UnlockSession, 0}},
        {"message-boxes", {&Commands::MessageBoxes, 0}},
        {"clear-message-boxes", {&Commands::ClearMessageBoxes, 0}},
        {"answer-message-box", {&Commands::AnswerMessageBox, 1}},
        {"cursor", {&Commands::Cursor, 0}},
        {"move-cursor", {&Commands::MoveCursor, 2}},
        {"key-state", {&Commands::KeyStateOf, 1}},
        {"set-toggle", {&Commands::SetToggle, 2}},
        {"input-events", {&Commands::InputEvents, 0}},
        {"clear-input-events", {&Commands::ClearInputEvents, 0}},
        {"user-mouse", {&Commands::UserMouse, 2}},
        {"user-mouse-to", {&Commands::UserMouseTo, 2}},
        {"user-button", {&Commands::UserButton, 2}},
        {"user-wheel", {&Commands::UserWheel, 1}},
        {"user-key", {&Commands::UserKey, 2}},
        {"user-scan", {&Commands::UserScan, 2}},
        {"screen", {&Commands::Screen, 0}},
        {"clipboard", {&Commands::ClipboardText, 0}},
        {"set-clipboard", {&Commands::SetClipboard, 0}},
        {"hold-clipboard", {&Commands::HoldClipboard, 1}},
        {"registry", {&Commands::RegistryValues, 1}},
        {"restarts", {&Commands::Restarts, 0}},
        {"debug-output", {&Commands::DebugOutput, 0}},
    };
    auto found = table.find(name);
    if (found == table.end()) {
      // Asked only after the table, so a name present in both places runs the handler from the
      // table. An empty result means that this is no screen command either.
      if (auto screen = RunScreenCommand(pc_, name, args)) return {screen->lines, screen->error};
      return Fail("unknown command " + ControlValue(name) + " (try help)");
    }
    // A lower limit, not an exact count: "post" with three words stops here, while a surplus word
    // goes through to the handler.
    if (args.size() < found->second.second)
      return Fail(name + " needs " + std::to_string(found->second.second) + " arguments");
    return (this->*found->second.first)(args, rest);
  }

 private:
  // Carries no lines, so a handler that fails halfway drops what it had gathered.
  static Answer Fail(const std::string& reason) { return {{}, reason}; }
  static Answer Done(std::string lines = {}) { return {std::move(lines), {}}; }

  // The names are written out by hand apart from those of the screen commands, so a new entry in
  // the table needs its name added here as well.
  Answer Help(const Arguments&, const std::string&) {
    return Done(
        "command balloons restart-shell [MS] shell-busy N\n"
        "command sync tray menu click-menu click-tray dblclick-tray forms form click-button close-form post\n"
        "command suspend resume query-remove session-end [cancel] power power-requests message-boxes "
        "clear-message-boxes "
        "answer-message-box cursor move-cursor\n"
        "command key-state set-toggle input-events clear-input-events screen clipboard set-clipboard "
        "hold-clipboard registry\n"
        "command restarts debug-output drop-files desktop lock-session unlock-session\n"
        "command user-mouse user-mouse-to user-button user-wheel user-key user-scan\n" +
        std::string("command ") + ScreenCommandNames() + "\n");
  }
  // Lets the caller wait until the UI thread is idle before it looks at what earlier commands have
  // brought about.
  Answer Sync(const Arguments&, const std::string&) {
    return pc_.ui().WaitIdle(kUiWaitMs) ? Done() : Fail("the program's UI thread did not answer");
  }
  Answer Tray(const Arguments&, const std::string&) {
    auto tray = pc_.ui().Tray();
    if (!tray) return Fail("no tray icon");
    std::string line = "tray" + Field("index", tray->image_index) + Field("visible", tray->visible) +
                       Field("hint", tray->hint);
    // The images field appears only when the icon has an image list with a name.
    if (!tray->image_list.empty()) line += Field("images", tray->image_list);
    return Done(line + Field("shown", tray->shown) + "\n");
  }
  Answer Balloons(const Arguments&, const std::string&) {
    auto tray = pc_.ui().Tray();
    if (!tray) return Fail("no tray icon");
    std::string lines;
    // An icon that has shown no balloons answers with a bare "ok"; the error is for a missing
    // icon.
    for (const auto& balloon : tray->balloons)
      lines += "balloon" + Field("title", balloon.title) + Field("text", balloon.text) + "\n";
    return Done(lines);
  }
  Answer RestartShell(const Arguments& args, const std::string&) {
    // Stays 0 when the command has no argument. The limits below also make sure that the later
    // cast to 32 bits loses nothing.
    long long down_ms = 0;
    if (!args.empty() && (!ParseInt(args[0], &down_ms) || down_ms < 0 || down_ms > 600000))
      return Fail("restart-shell takes the milliseconds the shell is away (0 to 600000)");
    pc_.ui().RestartShell(static_cast<uint32_t>(down_ms));
    return Done();
  }
  Answer ShellBusy(const Arguments& args, const std::string&) {
    long long count = 0;
    // The range is checked before the cast to int, so a huge or negative count cannot arrive as
    // some other number.
    if (!ParseInt(args[0], &count) || count < 0 || count > 1000)
      return Fail("shell-busy takes how many adds the shell refuses (0 to 1000)");
    pc_.ui().RefuseTrayAdds(static_cast<int>(count));
    return Done();
  }
  Answer Menu(const Arguments&, const std::string&) {
    auto tray = pc_.ui().Tray();
    if (!tray) return Fail("no tray icon");
    std::string lines;
    for (const auto& item : tray->menu) {
      lines += "item" + Field("name", item.name) + Field("caption", item.caption) +
               Field("visible", item.visible) + Field("enabled", item.enabled);
      // A negative index means an item without a picture, and its line then has no image field.
      if (item.image_index >= 0) lines += Field("image", item.image_index);
      lines += "\n";
    }
    return Done(lines);
  }
  Answer ClickMenu(const Arguments& args, const std::string&) {
    return pc_.ui().ClickMenuItem(args[0]) ? Done() : Fail("no menu item " + ControlValue(args[0]));
  }
  Answer ClickTray(const Arguments&, const std::string&) {
    return pc_.ui().ClickTray() ? Done() : Fail("no tray icon");
  }
  Answer DoubleClickTray(const Arguments&, const std::string&) {
    return pc_.ui().DoubleClickTray() ? Done() : Fail("no tray icon");
  }
  // The line that both forms and form print. The dpi field is there only when it differs from the
  // base value, so a reader must take its absence to mean kBaseDpi.
  static std::string FormLine(const FormSnapshot& form) {
    return "form" + Field("name", form.name) + Field("visible", form.visible) +
           Field("caption", form.caption) + Field("left", form.bounds.left) + Field("top", form.bounds.top) +
           Field("width", form.bounds.width) + Field("height", form.bounds.height) +
           Field("handle", static_cast<long long>(form.handle)) +
           (form.dpi != kBaseDpi ? Field("dpi", form.dpi) : std::string()) + "\n";
  }
  // Only for a form with a look of its own, so plain forms list as before.
  static std::string LookLine(const FormSnapshot& form) {
    const FormStyle& s = form.style;
    // Style and colour must both be at their defaults for the line to be left out; a colour alone
    // is enough to bring it in.
    if (s == FormStyle{} && form.colour == kDefaultColour) return "";
    char colour[16];
    // Eight hex digits with leading zeros, so every colour has the same width: 0xFF prints as
    // 0x000000FF.
    std::snprintf(colour, sizeof colour, "0x%08X", form.colour);
    return "look" + Field("alpha", s.alpha) + Field("topmost", s.topmost) +
           Field("tool-window", s.tool_window) + Field("caption-bar", s.caption_bar) +
           Field("system-buttons", s.system_buttons) + Field("colour", std::string(colour)) +
           Field("font", s.font_name) + Field("font-height", s.font_height) + Field("bold", s.font_bold) +
           Field("cursor", std::string(s.cursor == FormCursor::kSizeDiagonal ? "size-diagonal" : "arrow")) +
           Field("no-activate", s.no_activate) + "\n";
  }
  Answer Forms(const Arguments&, const std::string&) {
    std::string lines;
    for (const auto& form : pc_.ui().Forms()) lines += FormLine(form);
    return Done(lines);
  }
  // Builds the answer from one snapshot of the form, from the general line down to the controls.
  Answer FormControls(const Arguments& args, const std::string&) {
    auto form = pc_.ui().FindForm(args[0]);
    if (!form) return Fail("no form " + ControlValue(args[0]));
    std::string lines = FormLine(*form) + LookLine(*form);
    // Present only for a form that has an owner or is the active one; both fields are then given,
    // even when the owner is empty.
    if (!form->owner.empty() || form->active)
      lines += "window" + Field("owner", form->owner) + Field("active", form->active) + "\n";
    for (const auto& control : form->controls) {
      // The kind of control is the first word of its line, and the fields that follow depend on it
      // and on what the snapshot holds.
      lines += control.kind + Field("name", control.name) + Field("text", control.text);
      if (control.kind == "button") lines += Field("enabled", control.enabled);
      for (const auto& [key, value] : control.fields) lines += Field(key, value);
      // Images and glyph buttons: where the picture sits and which one it is.
      if (!control.picture.empty()) {
        lines += Field("left", control.bounds.left) + Field("top", control.bounds.top) +
                 Field("width", control.bounds.width) + Field("height", control.bounds.height) +
                 Field("picture", control.picture);
      }
      lines += "\n";
    }
    return Done(lines);
  }
  Answer ClickButton(const Arguments& args, const std::string&) {
    return pc_.ui().ClickButton(args[0], args[1]) ? Done() : Fail("no such button");
  }
  Answer CloseForm(const Arguments& args, const std::string&) {
    return pc_.ui().CloseForm(args[0]) ? Done() : Fail("no form " + ControlValue(args[0]));
  }
  // Takes the paths from rest, because args is cut at blanks and would tear "C:\\a b" in two. Only
  // the form's name comes from args.
  Answer DropFiles(const Arguments& args, const std::string& rest) {
    std::vector<std::string> paths;
    // The paths follow the form's name; a line without a space after it has none (and no crash).
    size_t after_form = rest.find(' ');
    if (after_form == std::string::npos || !ParseQuotedList(rest.substr(after_form), &paths) || paths.empty())
      return Fail("drop-files FORM \"PATH\"... (each path in double quotes)");
    // Looked up first, so that a false from DropFiles can be reported as a form that takes no
    // files and not as a wrong name.
    if (!pc_.ui().FindForm(args[0])) return Fail("no form " + ControlValue(args[0]));
    return pc_.ui().DropFiles(args[0], paths)
               ? Done()
               : Fail("form " + ControlValue(args[0]) + " takes no dropped files");
  }
  Answer Desktop(const Arguments&, const std::string&) {
    std::string desktop;
    auto key = pc_.registry().OpenKey(RegistryRoot::kCurrentUser, kShellFoldersKey, false);
    // A missing key and a missing value give the same error.
    if (!key || !key->ReadUnicodeString("Desktop", &desktop))
      return Fail("no Desktop folder in the registry");
    return Done("desktop" + Field("path", desktop) + "\n");
  }
  Answer Post(const Arguments& args, const std::string&) {
    auto form = pc_.ui().FindForm(args[0]);
    long long message = 0, wparam = 0, lparam = 0;
    if (!form) return Fail("no form " + ControlValue(args[0]));
    // All three go through ParseInt, so hex such as 0x10 works, and so does a negative LPARAM.
    if (!ParseInt(args[1], &message) || !ParseInt(args[2], &wparam) || !ParseInt(args[3], &lparam)) {
      return Fail("post FORM MESSAGE WPARAM LPARAM takes numbers");
    }
    // The handle comes from a snapshot, and the form may have closed since; the result of the post
    // is what tells.
    return pc_.ui().PostWindowMessage(form->handle, static_cast<uint32_t>(message),
                                      static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam))
               ? Done()
               : Fail("the form is gone");
  }
  // Sends one message with an LPARAM of 0 and lists what each form returned. No result at all
  // means that the wait ran out.
  Answer BroadcastAnswers(uint32_t message, uintptr_t wparam) {
    auto answers = pc_.ui().Broadcast(message, wparam, 0, kUiWaitMs);
    if (!answers) return Fail("the program's UI thread did not answer");
    std::string lines;
    for (const auto& [form, result] : *answers) {
      lines += "answer" + Field("form", form) + Field("result", static_cast<long long>(result)) + "\n";
    }
    return Done(lines);
  }
  // As Windows: the query to every window, then the end (wParam 1) when all allowed it, or its cancel
  // (wParam 0) when one refused; "cancel" is another program refusing. A window may take the time
  // Windows allows over the end, no more. Each answer comes with the reason a form gave for holding
  // the end, which the system's shutdown screen shows.
  Answer SessionEnd(const Arguments& args, const std::string&) {
    const bool other_refuses = !args.empty() && args[0] == "cancel";
    // Only the first word is looked at, and any other than "cancel" is refused before a message
    // goes out.
    if (!args.empty() && !other_refuses) return Fail("session-end takes nothing or cancel");
    auto queried = pc_.ui().Broadcast(window_message::kQueryEndSession, 0, 0, kUiWaitMs);
    if (!queried) return Fail("the program's UI thread did not answer");
    // From here on the flag can only go from true to false. With "cancel" it starts false, and no
    // form's consent brings it back.
    bool ending = !other_refuses;
    std::string lines;
    for (const auto& [form, result] : *queried) {
      lines += "answer" + Field("form", form) + Field("result", static_cast<long long>(result));
      auto snapshot = pc_.ui().FindForm(form);
      // The form may be gone by the time its snapshot is taken; it then simply has no reason to
      // show.
      if (auto reason = snapshot ? pc_.work_guards().SessionEndReason(snapshot->handle) : std::nullopt)
        lines += Field("reason", *reason);
      lines += "\n";
      // One refusal settles it: results 1, 0, 1 give ending=0. The loop still runs on, so that
      // every answer is listed.
      if (result == 0) ending = false;
    }
    // Sent whatever the outcome, since the forms were asked and have to learn how it ended. If
    // this wait fails, the answers gathered above are not printed.
    auto ended = pc_.ui().Broadcast(window_message::kEndSession, ending ? 1 : 0, 0, kSessionEndAllowanceMs);
    if (!ended) return Fail("the program took longer over the session's end than Windows allows");
    return Done(lines + "end-session" + Field("ending", ending ? 1 : 0) + "\n");
  }
  // As "powercfg /requests" lists them: what keeps the PC from sleeping.
  Answer PowerRequests(const Arguments&, const std::string&) {
    return Done("requests" +
                Field("system-required", static_cast<long long>(pc_.work_guards().ThreadsKeepingAwake())) +
                "\n");
  }
  Answer Power(const Arguments& args, const std::string&) {
    long long event = 0;
    // Any event number from 0 up is sent as it is. Unlike PowerEvents, this way does not pass on
    // the modern_standby setting.
    if (!ParseInt(args[0], &event) || event < 0)
      return Fail("power takes an event number (0 query suspend, 4 suspend)");
    return BroadcastAnswers(window_message::kPowerBroadcast, static_cast<uintptr_t>(event));
  }
  // The PC sleeps and wakes as Windows 8 and later tell it: PBT_APMSUSPEND, then on waking
  // PBT_APMRESUMEAUTOMATIC and (the user woke it) PBT_APMRESUMESUSPEND; on a Modern Standby PC only to
  // the windows registered for them.
  Answer PowerEvents(std::initializer_list<uintptr_t> events) {
    std::string lines;
    // The events go out in the order given, each one answered before the next is sent. A wait that
    // runs out ends the sequence, so the later events are never sent.
    for (uintptr_t event : events) {
      auto answers = pc_.ui().Broadcast(window_message::kPowerBroadcast, event, 0, kUiWaitMs,
                                        pc_.config().modern_standby);
      if (!answers) return Fail("the program's UI thread did not answer");
      for (const auto& [form, result] : *answers) {
        // The event is named on each line because one command can send several: a form that
        // answers both events of resume is listed twice.
        lines += "answer" + Field("event", static_cast<long long>(event)) + Field("form", form) +
                 Field("result", static_cast<long long>(result)) + "\n";
      }
    }
    return Done(lines);
  }
  Answer Suspend(const Arguments&, const std::string&) { return PowerEvents({power_event::kSuspend}); }
  Answer Resume(const Arguments&, const std::string&) {
    return PowerEvents({power_event::kResumeAutomatic, power_event::kResumeSuspend});
  }
  Answer QueryRemove(const Arguments&, const std::string&) {
    if (!pc_.virtual_drives().QueryRemove()) return Fail("the cable is in use: a handle on it stays open");
    return Done();
  }
  // The session is locked (or Ctrl+Alt+Del, a UAC prompt, another user takes the console): the input
  // goes elsewhere, the hooks see none of it, and the watching windows get the session-change notice.
  Answer LockSession(const Arguments&, const std::string&) { return SessionChange(true); }
  Answer UnlockSession(const Arguments&, const std::string&) { return SessionChange(false); }
  Answer SessionChange(bool locked) {
    // The input is switched before the notice goes out, so a window that handles the notice
    // already finds it in its new place, on locking as on unlocking. Should the wait below fail,
    // the switch stays made.
    pc_.input().SetInputElsewhere(locked);
    pc_.ui().NotifySessionChange(locked ? session_change::kSessionLock : session_change::kSessionUnlock);
    return pc_.ui().WaitIdle(kUiWaitMs) ? Done() : Fail("the program's UI thread did not answer");
  }
  Answer MessageBoxes(const Arguments&, const std::string&) {
    std::string lines;
    for (const auto& box : pc_.ui().MessageBoxes()) {
      lines += "box" + Field("caption", box.caption) + Field("text", box.text) + Field("style", box.style) +
               Field("answer", box.answer) + "\n";
    }
    return Done(lines);
  }
  Answer ClearMessageBoxes(const Arguments&, const std::string&) {
    pc_.ui().ClearMessageBoxes();
    return Done();
  }
  Answer AnswerMessageBox(const Arguments& args, const std::string&) {
    long long answer = 0;
    // The number is not compared with the buttons of any box; whatever parses is queued.
    if (!ParseInt(args[0], &answer))
      return Fail("answer-message-box takes a number (1 OK, 2 Cancel, 6 Yes, 7 No)");
    pc_.ui().QueueMessageBoxAnswer(static_cast<int>(answer));
    return Done();
  }
  Answer Cursor(const Arguments&, const std::string&) {
    CursorPoint at = pc_.input().CursorPosition();
    return Done("cursor" + Field("x", at.x) + Field("y", at.y) + "\n");
  }
  Answer MoveCursor(const Arguments& args, const std::string&) {
    long long x = 0, y = 0;
    if (!ParseInt(args[0], &x) || !ParseInt(args[1], &y)) return Fail("move-cursor X Y takes numbers");
    pc_.input().SetCursorPosition(static_cast<int32_t>(x), static_cast<int32_t>(y));
    // Answers with the position read back and not the one asked for, so the caller sees where the
    // cursor really is. The user-mouse commands do the same.
    return Cursor({}, {});
  }
  // Accepts 0 to 255, in decimal or as 0x14, and writes the key only on success, so the cast never
  // cuts a value short.
  static bool ParseKey(const std::string& text, uint8_t* key) {
    long long value = 0;
    if (!ParseInt(text, &value) || value < 0 || value > 255) return false;
    *key = static_cast<uint8_t>(value);
    return true;
  }
  Answer KeyStateOf(const Arguments& args, const std::string&) {
    uint8_t key = 0;
    if (!ParseKey(args[0], &key)) return Fail("key-state takes a virtual-key code (0x14 Caps Lock)");
    // Laid out like the result of GetKeyState: the top bit means held, the lowest bit toggled.
    // 0x8001 is a key that is both.
    uint16_t state = static_cast<uint16_t>(pc_.input().KeyState(key));
    return Done("key" + Field("vk", key) + Field("held", (state & 0x8000) != 0) +
                Field("toggled", state & 1) + "\n");
  }
  Answer SetToggle(const Arguments& args, const std::string&) {
    uint8_t key = 0;
    // Compared as text, so only a bare 0 or 1 will do; 0x1 is refused.
    if (!ParseKey(args[0], &key) || (args[1] != "0" && args[1] != "1")) return Fail("set-toggle VK 0|1");
    pc_.input().SetToggle(key, args[1] == "1");
    return Done();
  }
  Answer InputEvents(const Arguments&, const std::string&) {
    std::string lines;
    for (const auto& event : pc_.input().Injected()) {
      lines += std::string(InjectedKind(event.kind)) + Field("flags", event.flags);
      // Key events show their codes, all others a position. A new key kind has to be added to this
      // test as well as to InjectedKind, or its line will show x and y.
      if (event.kind == InjectedInput::Kind::kKey || event.kind == InjectedInput::Kind::kCableKey ||
          event.kind == InjectedInput::Kind::kUserKey) {
        lines += Field("vk", event.virtual_key) + Field("scan", event.scan_code);
      } else {
        lines += Field("x", event.x) + Field("y", event.y);
        // Setting the cursor has nothing but a position, so that kind has no data field.
        if (event.kind != InjectedInput::Kind::kSetCursor) lines += Field("data", event.data);
      }
      lines += HookedField(event.hooked) + "\n";
    }
    return Done(lines);
  }
  Answer ClearInputEvents(const Arguments&, const std::string&) {
    pc_.input().ClearInjected();
    return Done();
  }
  // The user's own mouse and keyboard: hardware input, through the hooks. Each answers once the
  // event has been handled.
  Answer UserMouse(const Arguments& args, const std::string&) {
    long long dx = 0, dy = 0;
    if (!ParseInt(args[0], &dx) || !ParseInt(args[1], &dy)) return Fail("user-mouse DX DY takes numbers");
    pc_.input().UserMouseMove(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    return Cursor({}, {});
  }
  Answer UserMouseTo(const Arguments& args, const std::string&) {
    long long x = 0, y = 0;
    if (!ParseInt(args[0], &x) || !ParseInt(args[1], &y)) return Fail("user-mouse-to X Y takes numbers");
    pc_.input().UserMouseTo(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return Cursor({}, {});
  }
  // False means that the word was neither of the two. The output is set to false even then, so
  // callers must go by the return value.
  static bool ParseDownUp(const std::string& text, bool* down) {
    *down = text == "down";
    return text == "down" || text == "up";
  }
  Answer UserButton(const Arguments& args, const std::string&) {
    static const std::map<std::string, VirtualInput::Button> buttons = {
        {"left", VirtualInput::Button::kLeft},
        {"right", VirtualInput::Button::kRight},
        {"middle", VirtualInput::Button::kMiddle}};
    auto button = buttons.find(args[0]);
    bool down = false;
    // The name is checked first; when it is unknown the iterator is the map's end and must not be
    // read.
    if (button == buttons.end() || !ParseDownUp(args[1], &down))
      return Fail("user-button left|right|middle down|up");
    pc_.input().UserButton(button->second, down);
    return Done();
  }
  Answer UserWheel(const Arguments& args, const std::string&) {
    long long amount = 0;
    // The limits are those of a signed 16-bit number, the size in which Windows carries a wheel
    // movement. -120 is one notch towards the user.
    if (!ParseInt(args[0], &amount) || amount < -32768 || amount > 32767)
      return Fail("user-wheel AMOUNT (+120 one notch away from the user)");
    pc_.input().UserWheel(static_cast<int32_t>(amount));
    return Done();
  }
  Answer UserKey(const Arguments& args, const std::string&) {
    uint8_t key = 0;
    bool down = false;
    if (!ParseKey(args[0], &key) || !ParseDownUp(args[1], &down)) return Fail("user-key VK down|up (0x41 A)");
    pc_.input().UserKey(key, down);
    return Done();
  }
  // A key by its position: a set-1 scan code as 0xNN, "e" after it for an E0 key ("0x1Ce" the keypad's
  // Enter; "0x1e" is the plain A).
  Answer UserScan(const Arguments& args, const std::string&) {
    std::string text = args[0];
    // The length tells the suffix from a digit: "0x1Ce" has five characters and is extended,
    // "0x1e" has four and is not.
    bool extended = text.size() == 5 && (text.back() == 'e' || text.back() == 'E');
    if (extended) text.pop_back();
    // Without the suffix there must be exactly 0x and two hex digits. "0x100" has five characters
    // but no e at its end, so it fails here.
    bool form = text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                std::isxdigit(static_cast<unsigned char>(text[2])) &&
                std::isxdigit(static_cast<unsigned char>(text[3]));
    // 0 stands for a badly formed code, which the test below refuses together with a real 0x00.
    unsigned long scan = form ? std::strtoul(text.c_str() + 2, nullptr, 16) : 0;
    bool down = false;
    // Set 1 uses the top bit to mark a release, so codes end at 0x7F, and down or up is given as a
    // word of its own.
    if (scan == 0 || scan > 0x7F || !ParseDownUp(args[1], &down))
      return Fail("user-scan SCAN down|up (0x10 the US Q, 0x1Ce the keypad's Enter)");
    pc_.input().UserScan({static_cast<uint8_t>(scan), extended}, down);
    return Done();
  }
  Answer Screen(const Arguments&, const std::string&) {
    ScreenMetrics screen = pc_.input().Screen();
    return Done("screen" + Field("width", screen.width) + Field("height", screen.height) + "\n");
  }
  Answer ClipboardText(const Arguments&, const std::string&) {
    std::u16string text;
    if (!pc_.clipboard().GetText(&text)) return Fail("no text on the clipboard");
    // Field escapes line breaks and tabs, so a text of several lines still makes one line of
    // answer.
    return Done("clipboard" + Field("text", Utf8FromUtf16(text)) + "\n");
  }
  Answer SetClipboard(const Arguments&, const std::string& rest) {
    // Uses rest, so blanks inside the text survive. Those at its end are trimmed by Execute and
    // have to be written as an escape: a\x20 sets "a" and a space. With no text at all an empty
    // string is set.
    return pc_.clipboard().SetText(Utf16FromUtf8(Unescape(rest))) ? Done() : Fail("the clipboard is busy");
  }
  // Another program opens the clipboard and keeps it open for MS milliseconds.
  Answer HoldClipboard(const Arguments& args, const std::string&) {
    long long ms = 0;
    if (!ParseInt(args[0], &ms) || ms < 0 || ms > 600000) return Fail("hold-clipboard MS (0 to 600000)");
    pc_.clipboard().Hold(static_cast<uint32_t>(ms));
    return Done();
  }
  Answer RegistryValues(const Arguments&, const std::string& rest) {
    RegistryRoot root;
    std::string path;
    // The path is the whole rest of the line, as key names can contain blanks. It is taken
    // literally, without quotes or escapes.
    if (!ParseRegistryPath(rest, &root, &path)) return Fail("registry HKCU\\path or HKLM\\path");
    auto key = pc_.registry().OpenKey(root, path, false);
    if (!key) return Fail("no key " + ControlValue(rest));
    std::string lines;
    for (const auto& name : key->ValueNames()) {
      RegistryValue value;
      // A name that was listed but can no longer be read is passed over, and the others are still
      // shown.
      if (!key->QueryValue(name, &value)) continue;
      std::string type;
      std::string data = RegistryData(value, &type);
      lines += "value" + Field("name", name) + Field("type", type) + Field("data", data) + "\n";
    }
    // Subkeys come after all the values, by name only; to see inside one takes another command
    // with the longer path.
    for (const auto& name : key->SubkeyNames()) lines += "key" + Field("name", name) + "\n";
    return Done(lines);
  }
  Answer Restarts(const Arguments&, const std::string&) {
    return Done("restarts" + Field("count", pc_.instance().RestartRequests()) + "\n");
  }
  Answer DebugOutput(const Arguments&, const std::string&) {
    std::string lines;
    for (const auto& line : pc_.DebugLines()) lines += "debug" + Field("text", line) + "\n";
    return Done(lines);
  }

  // Not owned: the virtual PC has to outlive this object.
  VirtualPc& pc_;
};

}  // namespace

// Writes a value so that it stays one word on one line, and Unescape can restore what stands
// between the quotes. Text without awkward characters is returned bare.
std::string ControlValue(const std::string& text) {
  // Empty text counts as not plain and becomes "", so a field never ends at its equals sign.
  bool plain = !text.empty();
  // Read as unsigned so that the bytes of UTF-8 text, all 0x80 or above, do not compare as less
  // than a blank; they pass through unchanged.
  for (unsigned char c : text) {
    // An equals sign brings on the quotes, since it would look like the start of a field, but
    // needs no escape inside them.
    if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F || c == '=') plain = false;
  }
  if (plain) return text;
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Always two digits, so a digit that follows in the text is not drawn in: byte 01 and
          // then "2" gives \x012, which reads back as the same two characters.
          out += "\\x" + Hex2(c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string VirtualPcControl::Execute(const std::string& line) {
  std::string trimmed = line;
  // Takes off the line ending in either style along with blanks at the end, so handlers never see
  // them in rest.
  while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == '\n' || trimmed.back() == ' ')) {
    trimmed.pop_back();
  }
  size_t start = trimmed.find_first_not_of(' ');
  // Only blanks, or nothing: answered here, as there is no name to look up.
  if (start == std::string::npos) return "error empty command\n";
  trimmed = trimmed.substr(start);
  size_t cut = trimmed.find(' ');
  std::string name = trimmed.substr(0, cut);
  // Drops just the one blank after the name and keeps any others. A line with only a name needs
  // its own case, because npos + 1 wraps round to 0 and would return the name as the rest.
  std::string rest = cut == std::string::npos ? std::string() : trimmed.substr(cut + 1);
  Arguments args;
  // Splits at any run of white space, tabs included, and knows nothing of quotes; a command that
  // takes quoted text must parse rest.
  std::istringstream words(rest);
  for (std::string word; words >> word;) args.push_back(word);
  Answer answer = Commands(pc_).Run(name, args, rest);
  // The lines come first even when there is an error, so the last line of the answer is always the
  // one that tells how it went.
  return answer.lines + (answer.error.empty() ? "ok\n" : "error " + answer.error + "\n");
}

}  // namespace halvex::platform
