// The file receive actions with arbitrary names, sizes and data, in any order: nothing is ever
// created, written or removed outside the Desktop folder. Every path the receiver hands the files
// facet is mapped the way the PC maps it and checked against the Desktop's folder on the host.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/FILEThread_messages.h"
#include "tray/Transfer_receiver.h"

namespace {

using namespace halvex;

constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";

// Forwards to the PC's files; stops the run at the first path that reaches outside the Desktop.
class DesktopGuard : public platform::Files {
 public:
  explicit DesktopGuard(platform::VirtualPc& pc) : pc_(pc), desktop_(pc.HostPath(kDesktop)) {}
  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                       uint32_t* error) override {
    if (mode != platform::OpenMode::kReadExisting) Check(path);
    return pc_.files().Open(path, mode, error);
  }
  bool Exists(const std::string& path) override { return pc_.files().Exists(path); }
  bool Delete(const std::string& path) override {
    Check(path);
    return pc_.files().Delete(path);
  }
  bool CreateFolders(const std::string& path) override {
    Check(path);
    return pc_.files().CreateFolders(path);
  }
  bool IsFolder(const std::string& path) override { return pc_.files().IsFolder(path); }

 private:
  void Check(const std::string& path) {
    std::filesystem::path host = pc_.HostPath(path);
    if (host.empty()) return;  // names no file: the PC refuses it
    auto relative = host.lexically_normal().lexically_relative(desktop_);
    if (relative.empty() || *relative.begin() == "..") {
      std::fprintf(stderr, "outside the Desktop: %s\n", path.c_str());
      std::abort();
    }
  }
  platform::VirtualPc& pc_;
  std::filesystem::path desktop_;
};

struct NoWindow : tray::ReceiveWindowPort {
  void ShowEntry(const std::string&, int32_t) override {}
  void AdvanceGauge() override {}
  void AddNote(const std::string&) override {}
  void CloseWindow() override {}
};

// Names built from the characters that matter to paths, with any UTF-16 unit now and then.
std::u16string Name(const uint8_t*& data, const uint8_t* end) {
  static constexpr char16_t kAlphabet[] = u".\\/:aC N~*";
  std::u16string name;
  size_t length = data < end ? *data++ % 64 : 0;
  while (length-- > 0 && data < end) {
    uint8_t b = *data++;
    if (b < 240 || data == end) {
      name += kAlphabet[b % 10];
    } else {
      name += static_cast<char16_t>(b << 8 | *data++);
    }
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::testing::VirtualPcFixture pc("fuzz-file-rx");
  static DesktopGuard files(*pc.pc);
  static NoWindow window;
  const uint8_t* end = data + size;
  {
    tray::FileReception receiver(files, window);
    receiver.SetDesktopDir(kDesktop);
    while (data < end) {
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
  }
  // Each input starts from an empty Desktop.
  std::error_code ec;
  std::filesystem::path desktop = pc.pc->HostPath(kDesktop);
  for (const auto& entry : std::filesystem::directory_iterator(desktop, ec))
    std::filesystem::remove_all(entry, ec);
  return 0;
}
