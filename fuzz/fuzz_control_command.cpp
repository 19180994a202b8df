// Control commands arrive on the PC's socket from scripts: any line must get an answer, never a crash.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "platform/virtual/pc/virtual_pc.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace {

// One PC for the whole run: commands only change its in-memory state and its registry file.
halvex::platform::VirtualPc& Pc() {
  static std::unique_ptr<halvex::platform::VirtualPc> pc = [] {
    halvex::platform::VirtualPcConfig config;
    config.root = std::filesystem::temp_directory_path() / "halvex-fuzz-control-pc";
    // A small screen, so an image command costs microseconds (a 1920 x 1080 PNG took tens of
    // milliseconds, and inputs that write one crowd the corpus); the commands' paths are the same.
    config.screen_width = 64;
    config.screen_height = 48;
    return std::make_unique<halvex::platform::VirtualPc>(config);
  }();
  return *pc;
}

// The image commands read or write a host file at the path they are given: from the fuzzer that is
// any path (the fuzzer's folder, "/G", a file of the checkout, a device that blocks). The words stay as
// many as the input has, but each names a file in the PC's folder (.pgm kept, a "/" one in a folder
// that is not there, so the failing write is still met): a run touches nothing outside that folder.
std::string Confined(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return line;
  size_t cut = line.find(' ', start);
  std::string name = line.substr(start, cut == std::string::npos ? cut : cut - start);
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  if (name != "screen-image" && name != "pip-image" && name != "set-screen") return line;
  const std::filesystem::path folder = Pc().HostPath("C:\\");
  std::string confined = name;
  std::istringstream words(cut == std::string::npos ? std::string() : line.substr(cut + 1));
  for (std::string word; words >> word;) {
    const bool pgm = word.size() >= 4 && word.compare(word.size() - 4, 4, ".pgm") == 0;
    std::filesystem::path file =
        word.find('/') != std::string::npos ? folder / "missing" / "image" : folder / "image";
    confined += " " + file.string() + (pgm ? ".pgm" : ".png");
  }
  return confined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.rfind("sync", 0) == 0 || line.rfind("session-end", 0) == 0 || line.rfind("power", 0) == 0) {
    return 0;  // these wait for a UI thread, which the fuzzer does not run
  }
  if (line.rfind("restart-shell", 0) == 0) return 0;  // the shell stays away up to 10 minutes of real time
  halvex::platform::VirtualPcControl control(Pc());
  std::string answer = control.Execute(Confined(line));
  if (answer.empty() || answer.back() != '\n') __builtin_trap();
  return 0;
}
