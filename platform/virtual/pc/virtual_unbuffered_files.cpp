// Unbuffered files on virtual drives: Open.bin of a cable unit over the end's file channel, and plain
// files of the PC. Both keep the alignment rule of unbuffered I/O.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/files.h"
#include "platform/virtual/pc/virtual_drive_parts.h"

namespace halvex::platform {
namespace {

// Returns false so that a caller can set the code and fail in one statement; callers may pass a
// null error.
bool Fail(uint32_t* error, uint32_t code) {
  if (error) *error = code;
  return false;
}

// A lost device has its own code whatever the operation; other failures get the code the caller
// chose for it.
uint32_t ErrorOf(FileOutcome outcome, uint32_t io_error) {
  return outcome == FileOutcome::kDeviceGone ? win_error::kDevNotExist : io_error;
}

// Holds the unit's channel claim, taken by OpenCableFile, until it is destroyed. The position is
// kept here and sent with each request, so the far end needs no seek.
class CableFile : public UnbufferedFile {
 public:
  CableFile(std::shared_ptr<CableEndpoint> end, uint8_t unit, std::shared_ptr<VirtualDriveState> state,
            uint32_t vanished_error)
      : end_(std::move(end)),
        unit_(unit),
        state_(std::move(state)),
        generation_(state_->Generation(end_->Connected())),
        vanished_error_(vanished_error) {
    state_->HandleOpened();
  }
  ~CableFile() override {
    // The end closes its file before the claim is released; in the other order a new opener could
    // take the unit and have its own file closed by this call.
    end_->FileClose(unit_);
    state_->ReleaseChannelFile(unit_);
    state_->HandleClosed();
  }

  // Only stores the offset and so cannot fail; alignment and range are checked by the next Read or
  // Write.
  bool Seek(uint64_t offset, uint32_t*) override {
    position_ = offset;
    return true;
  }

  bool Read(void* buffer, uint32_t length, uint32_t* got, uint32_t* error) override {
    *got = 0;
    if (!Reachable(length, buffer, error)) return false;
    // The cast loses nothing, because Reachable has checked that the whole range fits in 32 bits.
    FileReply reply = end_->FileRead(unit_, static_cast<uint32_t>(position_), length);
    if (reply.outcome != FileOutcome::kOk) return Fail(error, ErrorOf(reply.outcome, win_error::kReadFault));
    // A reply never fills more than was asked, nor more than it carries.
    uint32_t moved = std::min({reply.length, length, static_cast<uint32_t>(reply.data.size())});
    // An empty reply may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (moved > 0) std::memcpy(buffer, reply.data.data(), moved);
    // A short read advances by what arrived. If that is no multiple of the sector size, the next
    // transfer is refused until a Seek restores the alignment.
    position_ += moved;
    *got = moved;
    return true;
  }

  bool Write(const void* data, uint32_t length, uint32_t* written, uint32_t* error) override {
    *written = 0;
    if (!Reachable(length, data, error)) return false;
    FileReply reply = end_->FileWrite(unit_, static_cast<uint32_t>(position_),
                                      std::span<const uint8_t>(static_cast<const uint8_t*>(data), length));
    if (reply.outcome != FileOutcome::kOk) return Fail(error, ErrorOf(reply.outcome, win_error::kWriteFault));
    // The end's count is capped at the request, so the position never moves past the data given.
    uint32_t moved = std::min(reply.length, length);
    position_ += moved;
    *written = moved;
    return true;
  }

  // Sends nothing to the end: it only tells whether the volume is still the one opened.
  bool Flush() override { return !Vanished(); }

 private:
  // The volume this file was opened on is gone for good, even when the cable is back.
  bool Vanished() { return state_->Generation(end_->Connected()) != generation_; }

  // Runs before each transfer. A vanished volume is reported ahead of a bad argument, with the
  // code given at opening. The end of the range must itself fit in 32 bits, so a transfer ending
  // at 4294967296 is refused.
  bool Reachable(uint32_t length, const void* buffer, uint32_t* error) {
    if (Vanished()) return Fail(error, vanished_error_);
    if (!SectorAligned(position_, length, buffer)) return Fail(error, win_error::kInvalidParameter);
    // The file channel carries 32-bit offsets.
    if (position_ + length > std::numeric_limits<uint32_t>::max())
      return Fail(error, win_error::kInvalidParameter);
    return true;
  }

  std::shared_ptr<CableEndpoint> end_;
  uint8_t unit_;
  std::shared_ptr<VirtualDriveState> state_;
  // Taken at opening and compared on each use, so a later volume on the same unit is not mistaken
  // for this one.
  const uint64_t generation_;
  const uint32_t vanished_error_;
  uint64_t position_ = 0;
};

// Adds a position and the alignment rule to a File that reads and writes at explicit offsets. It
// has neither the 32-bit limit nor the generation check of CableFile.
class PlainUnbufferedFile : public UnbufferedFile {
 public:
  explicit PlainUnbufferedFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  bool Seek(uint64_t offset, uint32_t*) override {
    position_ = offset;
    return true;
  }

  bool Read(void* buffer, uint32_t length, uint32_t* got, uint32_t* error) override {
    *got = 0;
    if (!SectorAligned(position_, length, buffer)) return Fail(error, win_error::kInvalidParameter);
    size_t moved = 0;
    // On failure the error comes from the file itself, and the position stays put.
    if (!file_->ReadAt(position_, buffer, length, &moved, error)) return false;
    position_ += moved;
    *got = static_cast<uint32_t>(moved);
    return true;
  }

  bool Write(const void* data, uint32_t length, uint32_t* written, uint32_t* error) override {
    *written = 0;
    if (!SectorAligned(position_, length, data)) return Fail(error, win_error::kInvalidParameter);
    if (!file_->WriteAt(position_, data, length, error)) return false;
    // WriteAt reports no count, so success is taken as the full length.
    position_ += length;
    *written = length;
    return true;
  }

  bool Flush() override { return file_->Flush(); }

 private:
  std::unique_ptr<File> file_;
  uint64_t position_ = 0;
};

}  // namespace

// All three must be multiples of kSectorSize, the memory address included. A length of two sectors
// passes, one sector plus a byte fails, and zero passes.
bool SectorAligned(uint64_t position, uint32_t length, const void* buffer) {
  return position % kSectorSize == 0 && length % kSectorSize == 0 &&
         reinterpret_cast<uintptr_t>(buffer) % kSectorSize == 0;
}

// Claims the unit, opens the file at the end, then hands both to a CableFile. On failure it
// returns null with the error set.
std::unique_ptr<UnbufferedFile> OpenCableFile(std::shared_ptr<CableEndpoint> end, uint8_t unit,
                                              UnbufferedOpen how, std::shared_ptr<VirtualDriveState> state,
                                              uint32_t vanished_error, uint32_t* error) {
  // Open.bin is opened without sharing: a second opener (a scanner, an indexer) is refused.
  if (!state->TakeChannelFile(unit)) {
    Fail(error, win_error::kSharingViolation);
    return nullptr;
  }
  FileReply reply = end->FileOpen(unit, how == UnbufferedOpen::kCreateAlways);
  // kOpenAlways tries the existing file first and creates one only after an I/O error. A lost
  // device is not retried.
  if (reply.outcome == FileOutcome::kIoError && how == UnbufferedOpen::kOpenAlways)
    reply = end->FileOpen(unit, true);
  if (reply.outcome != FileOutcome::kOk) {
    // No CableFile exists yet to give the claim back, and without this the unit would go on
    // refusing openers.
    state->ReleaseChannelFile(unit);
    Fail(error, ErrorOf(reply.outcome, how == UnbufferedOpen::kExisting ? win_error::kFileNotFound
                                                                        : win_error::kAccessDenied));
    return nullptr;
  }
  // From here the CableFile's destructor closes the file and releases the claim.
  return std::make_unique<CableFile>(std::move(end), unit, std::move(state), vanished_error);
}

std::unique_ptr<UnbufferedFile> MakeUnbufferedFile(std::unique_ptr<File> file) {
  return std::make_unique<PlainUnbufferedFile>(std::move(file));
}

}  // namespace halvex::platform
