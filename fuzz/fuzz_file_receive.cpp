// The file receive actions with arbitrary names, sizes and data, in any order: nothing is ever
// created, written or removed outside the Desktop folder. Every path the receiver hands the files
// facet is read as Windows reads it and must stay inside the Desktop; the files themselves live in
// memory, so an input costs no disk work.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/memory_files.h"
#include "tray/FILEThread_messages.h"
#include "tray/Transfer_desktop_names.h"
#include "tray/Transfer_receiver.h"

namespace {

using namespace halvex;

constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";
constexpr int kMaxActions = 16;

// Files in memory behind a check of every path the receiver writes, creates or removes: read as
// Windows reads it, it must stay inside the Desktop folder. The first one that does not stops the run.
class DesktopGuard : public platform::Files {
 public:
  HALVEX_NOT_FUZZED std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                                         uint32_t* error) override {
    if (mode != platform::OpenMode::kReadExisting) Check(path);
    return files_.Open(path, mode, error);
  }
  HALVEX_NOT_FUZZED bool Exists(const std::string& path) override { return files_.Exists(path); }
  HALVEX_NOT_FUZZED bool Delete(const std::string& path) override {
    Check(path);
    return files_.Delete(path);
  }
  HALVEX_NOT_FUZZED bool CreateFolders(const std::string& path) override {
    Check(path);
    return files_.CreateFolders(path);
  }
  HALVEX_NOT_FUZZED bool IsFolder(const std::string& path) override { return files_.IsFolder(path); }

 private:
  HALVEX_NOT_FUZZED static void Check(const std::string& path) {
    if (!InsideDesktop(path)) {
      std::fprintf(stderr, "outside the Desktop: %s\n", path.c_str());
      std::abort();
    }
    // And below it, only names the receiver's own rules accept, spelled as they land (no control or
    // direction characters, no trailing dots or blanks, no devices).
    std::string rest = path.substr(std::min(path.size(), std::string_view(kDesktop).size() + 1));
    if (!rest.empty() && rest != "\\" && tray::ResolveDesktopName(std::string_view(rest)).relative != rest) {
      std::fprintf(stderr, "a name the receiver refuses: %s\n", path.c_str());
      std::abort();
    }
  }
  // The Desktop's path (without regard to case), then components that never climb above it. Windows
  // drops trailing dots and blanks, so ". ." climbs like ".."; a colon names another drive or a stream.
  // The Desktop itself may be named: creating it, or failing to open it as a file, is harmless.
  HALVEX_NOT_FUZZED static bool InsideDesktop(std::string_view path) {
    std::string_view desktop = kDesktop;
    if (path.size() < desktop.size()) return false;
    for (size_t i = 0; i < desktop.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(path[i])) !=
          std::tolower(static_cast<unsigned char>(desktop[i])))
        return false;
    }
    std::string_view rest = path.substr(desktop.size());
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') return false;  // "Desktop2\\x"
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
      std::string_view part = rest.substr(start, i - start);
      start = i + 1;
      if (part.find(':') != std::string_view::npos) return false;
      size_t trimmed = part.find_last_not_of(". ");
      if (trimmed == std::string_view::npos) {
        // Only dots and blanks: "" and "." stay, two dots or more climb.
        if (std::count(part.begin(), part.end(), '.') >= 2 && --depth < 0) return false;
      } else {
        ++depth;
      }
    }
    return true;
  }

  fuzzing::MemoryFiles files_;
};

struct NoWindow : tray::ReceiveWindowPort {
  void ShowEntry(const std::string&, int32_t) override {}
  void AdvanceGauge() override {}
  void AddNote(const std::string&) override {}
  void CloseWindow() override {}
};

// Names built from the characters that matter to paths, with any UTF-16 unit now and then.
std::u16string Name(const uint8_t*& data, const uint8_t* end) {
  static constexpr char16_t kAlphabet[] = u".\\/:aC N~*\u0001\u202e\u00b9";
  std::u16string name;
  size_t length = data < end ? *data++ % 64 : 0;
  while (length-- > 0 && data < end) {
    uint8_t b = *data++;
    if (b < 240 || data == end) {
      name += kAlphabet[b % 13];
    } else {
      name += static_cast<char16_t>(b << 8 | *data++);
    }
  }
  return name;
}

}  // namespace

// Near 10 000 inputs a second, under it on a loaded machine, by the work itself: up to sixteen
// receive actions, each name decoded, checked and turned into paths through the files facet. A corpus
// took 110 us an input under the sanitizers (12 us without).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoWindow window;
  DesktopGuard files;  // each input starts from an empty Desktop
  const uint8_t* end = data + size;
  tray::FileReception receiver(files, window);
  receiver.SetDesktopDir(kDesktop);
  // Sixteen actions reach every state of the receiver (a file open or not, a name taken, a cancel);
  // longer inputs would only slow the run.
  for (int action = 0; action < kMaxActions && data < end; ++action) {
    switch (*data++ % 5) {
      case 0: {
        std::u16string name = Name(data, end);
        uint32_t file_size = data < end ? *data++ : 0;
        receiver.FileStart(tray::EncodeFileStart(file_size, name));
        break;
      }
      case 1: {
        size_t length = data < end ? *data++ : 0;
        length = std::min<size_t>(length, static_cast<size_t>(end - data));
        std::vector<uint8_t> message = {tray::code::kFileData, 0, static_cast<uint8_t>(length)};
        message.insert(message.end(), data, data + length);
        data += length;
        receiver.FileData(message);
        break;
      }
      case 2:
        receiver.FileEnd();
        break;
      case 3:
        receiver.TransferCancelled();
        break;
      default:
        receiver.DiscardPartial();
        break;
    }
  }
  return 0;
}
