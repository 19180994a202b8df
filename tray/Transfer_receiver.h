// The receive actions of the file messages: FileStart, FileData, FileEnd and TransferCancelled recreate
// the peer's files and folders under the Desktop folder. A file is there only once it has arrived
// whole: one that is cut (a cancel, a dropped link, the program closing, a size that does not match,
// a write that failed) is removed. A name that could leave the Desktop is refused, and a file whose
// name is taken is written beside it as "name (2).ext".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "tray/Transfer_receive_journal.h"

namespace halvex::tray {

// The transfer window's side of the receive actions. The receiver calls it on the receive thread; the
// owner carries each call out on the UI thread while the receive thread waits.
class ReceiveWindowPort {
 public:
  virtual ~ReceiveWindowPort() = default;
  // The entry being received: the memo shows `path`, the gauge runs 0 of `gauge_max`; the window
  // shows when hidden.
  virtual void ShowEntry(const std::string& path, int32_t gauge_max) = 0;
  virtual void AdvanceGauge() = 0;
  // Tells the user what did not arrive, on the memo under the current entry.
  virtual void AddNote(const std::string& note) = 0;
  // Closes the window when it is visible.
  virtual void CloseWindow() = 0;
};

// The gauge counts whole 64 KiB blocks of a file.
inline int32_t GaugeMaximum(uint32_t size) {
  return static_cast<int32_t>(size / 65536);
}

class FileReception {
 public:
  // `journal` (may be null) notes the file being written, for a start after a crash to remove.
  FileReception(platform::Files& files, ReceiveWindowPort& window, ReceiveJournal* journal = nullptr)
      : files_(files), window_(window), journal_(journal) {}
  ~FileReception() { DiscardPartial(); }

  // The user's Desktop folder, read at start-up.
  void SetDesktopDir(std::string desktop_dir) { desktop_dir_ = std::move(desktop_dir); }

  // Each takes the whole message (its length from MessageLength).
  void FileStart(std::span<const uint8_t> message);
  void FileData(std::span<const uint8_t> message);
  void FileEnd();
  void TransferCancelled();

  // The link dropped or the program closes: a file still being received is cut, so it is removed.
  // Any thread.
  void DiscardPartial();
  bool Receiving();

 private:
  // With lock_ held: closes the open file; removes it unless it arrived whole. Returns the note for the
  // user (empty when the file is complete or none was open); `cut_note` heads it when no whole file was
  // expected.
  std::string CloseFileLocked(bool complete_expected, const char* cut_note);
  // Creates the folder `path` (`relative` below the Desktop, ending in "\\") with its parents; when it
  // cannot be made, tells so once and remembers it. The Desktop itself ("") is always there.
  bool MakeFolder(const std::string& path, const std::string& relative);
  // Whether `relative` lies in a folder that could not be made.
  bool InFailedFolder(const std::string& relative) const;
  // The first existing folder of `relative` (below the Desktop) that is a junction or a symbolic link,
  // which a write would go through to wherever it leads; empty when there is none. The peer cannot make
  // one: the receiver creates only folders and files.
  std::string LinkOnTheWay(const std::string& relative);
  // Creates the file at `path` or at the first free "path (n)" (n in *number_taken, 1 for `path`
  // itself); null when none can be created.
  std::unique_ptr<platform::File> CreateFreeFile(std::string* path, int* number_taken);

  platform::Files& files_;
  ReceiveWindowPort& window_;
  ReceiveJournal* journal_;
  std::string desktop_dir_;

  // The receive thread writes, the link handling and the program's close discard: under lock_.
  std::mutex lock_;
  std::string rx_path_;
  std::string rx_requested_path_;  // the name the sender gave, before a free "(n)" name was chosen
  int rx_number_ = 0;              // the n of its "(n)" name, 1 for the name itself
  // Folders (relative, ending in "\\") that could not be made (receive thread).
  std::vector<std::string> failed_folders_;
  // For each name asked for: the first number that may still be free.
  std::unordered_map<std::string, int> next_number_;
  std::unique_ptr<platform::File> rx_file_;
  uint64_t expected_size_ = 0;
  uint64_t written_ = 0;
};

}  // namespace halvex::tray
