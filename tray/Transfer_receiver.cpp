#include "tray/Transfer_receiver.h"

#include <algorithm>

#include "platform/utf8.h"
#include "tray/FILEThread_messages.h"
#include "tray/Transfer_desktop_names.h"

namespace halvex::tray {
namespace {

constexpr const char* kCutNote = "Removed, not received completely: ";

// Free names tried beside a taken one before the file is given up.
constexpr int kMaxNumberedNames = 9999;
// Folders that could not be made, remembered so that what lies in them is not told one by one.
constexpr size_t kMaxFailedFolders = 64;
// Names whose next free number is remembered; a peer sending ever new names only empties the list.
constexpr size_t kMaxRememberedNames = 4096;

std::string ParentOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// What the memo shows of a refused name: as it came, with one spelling of the separator, and a "?" for
// each character that would hide or turn what follows it.
std::string ShownName(std::u16string_view name) {
  std::u16string shown(name);
  for (char16_t& c : shown) {
    if (c == u'/') c = u'\\';
    if (c < 32 || (c >= u'\u202a' && c <= u'\u202e') || (c >= u'\u2066' && c <= u'\u2069')) c = u'?';
  }
  return platform::Utf8FromUtf16(shown);
}

}  // namespace

void FileReception::FileStart(std::span<const uint8_t> message) {
  FileStartView start = DecodeFileStart(message);
  const DesktopName name = ResolveDesktopName(start.name);
  const std::string shown = ShownName(start.name);
  const std::string requested_path =
      desktop_dir_ + "\\" + (name.refusal == NameRefusal::kNone ? name.relative : shown);
  std::string path = requested_path;  // CreateFreeFile may choose a free "(n)" name instead
  std::string note;
  {
    std::lock_guard lock(lock_);
    // A file still open never got its FileEnd: it is cut. When it is the same file starting over (a
    // sender starts the file again whenever it hears this side's sync), the whole copy follows, and
    // the cut start needs no note.
    const bool again = rx_file_ && rx_requested_path_ == requested_path;
    note = CloseFileLocked(false, kCutNote);
    if (again) note.clear();
  }
  if (!note.empty()) window_.AddNote(note);

  int32_t gauge_max = GaugeMaximum(start.size);
  if (name.refusal != NameRefusal::kNone || desktop_dir_.empty()) {
    window_.ShowEntry(path, gauge_max);
    window_.AddNote(name.refusal != NameRefusal::kNone
                        ? RefusalText(name.refusal)
                        : "Refused: this PC has no Desktop folder to save it in.");
    return;
  }
  if (std::string link = LinkOnTheWay(name.relative); !link.empty()) {
    window_.ShowEntry(path, gauge_max);
    window_.AddNote("Not saved: " + link + " is a link that may lead out of the Desktop folder.");
    return;
  }
  // What lies in a folder that could not be made is not saved either; that folder's note says so once.
  if (InFailedFolder(name.relative)) {
    window_.ShowEntry(path, gauge_max);
    return;
  }
  if (name.IsFolder()) {
    window_.ShowEntry(path, gauge_max);
    MakeFolder(path, name.relative);  // one that exists already is merged into
    return;
  }
  // A peer must not fill the drive: a file that cannot fit is not begun.
  uint64_t free_bytes = 0;
  if (files_.FreeSpace(desktop_dir_, &free_bytes) && free_bytes < start.size) {
    window_.ShowEntry(path, gauge_max);
    window_.AddNote("Not saved: the disk has no room for its " + std::to_string(start.size) + " bytes.");
    return;
  }
  // A sender names the folders first; a file that comes without them still gets its folder.
  if (!MakeFolder(ParentOf(path), ParentOf(name.relative))) {
    window_.ShowEntry(path, gauge_max);
    return;
  }
  int number = 0;
  std::unique_ptr<platform::File> file = CreateFreeFile(&path, &number);
  window_.ShowEntry(path, gauge_max);
  if (!file) {
    window_.AddNote("Not saved: the file could not be created.");
    return;
  }
  platform::FileId id;
  const bool identified = file->GetId(&id);
  std::lock_guard lock(lock_);
  // A file that cannot be told from another is not noted: a later start must not remove the wrong one.
  if (journal_ && identified) journal_->Begin(path, id);
  rx_requested_path_ = requested_path;
  rx_number_ = number;
  rx_path_ = path;
  rx_file_ = std::move(file);
  expected_size_ = start.size;
  written_ = 0;
}

void FileReception::FileData(std::span<const uint8_t> message) {
  std::span<const uint8_t> data = FileDataBytes(message);
  std::string note;
  {
    std::lock_guard lock(lock_);
    if (rx_file_) {
      // More than was announced is never written (a peer could fill the drive), and a file that
      // could not be written whole goes at once, not at its FileEnd.
      if (written_ + data.size() > expected_size_) {
        note = CloseFileLocked(false, "Removed, more came than its announced size: ");
      } else if (!rx_file_->WriteAt(written_, data.data(), data.size())) {
        note = CloseFileLocked(false, "Removed, it could not be written: ");
      } else {
        written_ += data.size();
      }
    }
  }
  if (!note.empty()) window_.AddNote(note);
  window_.AdvanceGauge();
}

void FileReception::FileEnd() {
  std::string note;
  {
    std::lock_guard lock(lock_);
    note = CloseFileLocked(true, kCutNote);
  }
  if (!note.empty()) window_.AddNote(note);
}

void FileReception::TransferCancelled() {
  {
    std::lock_guard lock(lock_);
    CloseFileLocked(false, kCutNote);
  }
  window_.CloseWindow();
}

void FileReception::DiscardPartial() {
  std::lock_guard lock(lock_);
  CloseFileLocked(false, kCutNote);
}

bool FileReception::Receiving() {
  std::lock_guard lock(lock_);
  return rx_file_ != nullptr;
}

std::string FileReception::CloseFileLocked(bool complete_expected, const char* cut_note) {
  if (!rx_file_) return {};
  const bool flushed = rx_file_->Flush();
  bool whole = complete_expected && written_ == expected_size_ && flushed;
  rx_file_.reset();
  if (!whole && files_.Delete(rx_path_)) {
    // Its name is free again: a file that starts over takes it back.
    if (auto it = next_number_.find(rx_requested_path_); it != next_number_.end())
      it->second = std::min(it->second, rx_number_);
  }
  if (journal_) journal_->End();
  if (whole) return {};
  if (!complete_expected) return cut_note + rx_path_;
  return flushed ? "Removed, its size does not match what was sent: " + rx_path_
                 : "Removed, it could not be written whole: " + rx_path_;
}

bool FileReception::MakeFolder(const std::string& path, const std::string& relative) {
  // The Desktop itself: a failure there is told by the file that cannot be created in it.
  if (relative.empty()) {
    files_.CreateFolders(path);
    return true;
  }
  if (files_.CreateFolders(path)) {
    std::erase(failed_folders_, relative);
    return true;
  }
  if (failed_folders_.size() >= kMaxFailedFolders) failed_folders_.erase(failed_folders_.begin());
  failed_folders_.push_back(relative);
  window_.AddNote("Not saved, nor anything in it: the folder " + path +
                  " could not be made (a file there may have its name).");
  return false;
}

bool FileReception::InFailedFolder(const std::string& relative) const {
  for (const std::string& folder : failed_folders_) {
    if (relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

std::string FileReception::LinkOnTheWay(const std::string& relative) {
  // Only the folders below the Desktop: the Desktop itself may well be one the user moved.
  for (size_t cut = relative.find('\\'); cut != std::string::npos; cut = relative.find('\\', cut + 1)) {
    const std::string folder = desktop_dir_ + "\\" + relative.substr(0, cut);
    uint32_t attributes = 0;
    if (!files_.GetAttributes(folder, &attributes)) break;  // the rest is yet to be made
    if ((attributes & platform::file_attribute::kReparsePoint) != 0) return folder;
  }
  return {};
}

std::unique_ptr<platform::File> FileReception::CreateFreeFile(std::string* path, int* number_taken) {
  const std::string wanted = *path;
  int resume = 2;
  {
    // Past the name itself, the search goes on from the last number it gave this name: thousands of
    // files of one name cost a few tries each, not one for every name taken before them. The name
    // itself is always tried first: the user may have removed the one received before.
    std::lock_guard lock(lock_);
    if (auto it = next_number_.find(wanted); it != next_number_.end()) resume = std::max(2, it->second);
  }
  for (int number = 1; number <= kMaxNumberedNames; number = number == 1 ? resume : number + 1) {
    std::string candidate = number == 1 ? wanted : NumberedName(wanted, number);
    if (files_.Exists(candidate)) continue;
    uint32_t error = 0;
    auto file = files_.Open(candidate, platform::OpenMode::kCreateNew, &error);
    if (file) {
      std::lock_guard lock(lock_);
      if (next_number_.size() >= kMaxRememberedNames) next_number_.clear();
      if (number > 1) next_number_[wanted] = number + 1;
      *path = candidate;
      *number_taken = number;
      return file;
    }
    if (error != platform::win_error::kFileExists && error != platform::win_error::kAlreadyExists)
      return nullptr;
  }
  return nullptr;
}

}  // namespace halvex::tray
