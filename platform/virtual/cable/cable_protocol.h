// The frames of the virtual cable protocol (version 1): the one place where their bytes are laid out.
// A frame is `u32 length` (little-endian, bytes after the field, at most 16 MiB), `u8 type`, payload.
// Requests travel PC -> cable, messages cable -> PC. Decoders check every length against the type and
// return nothing for a frame that does not fit; the caller then ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::platform::cable_protocol {

inline constexpr uint8_t kVersion = 1;
inline constexpr uint32_t kMaxFrameLength = 16u * 1024 * 1024;
inline constexpr size_t kCdbBytes = 16;
inline constexpr size_t kSenseBytes = 18;

enum FrameType : uint8_t {
  kDescribe = 0x01,
  kCommand = 0x02,
  kFileOpen = 0x03,
  kFileWrite = 0x04,
  kFileRead = 0x05,
  kFileClose = 0x06,
  kUnits = 0x81,
  kCommandDone = 0x82,
  kFileOpenDone = 0x83,
  kFileWriteDone = 0x84,
  kFileReadDone = 0x85,
  kFileCloseDone = 0x86,
  kKeyboard = 0x90,
  kMouse = 0x91,
  kSwitched = 0x92,
};

// PC -> cable.
struct DescribeRequest {
  uint8_t version = kVersion;
};
struct CommandRequest {
  uint8_t unit = 0;
  uint8_t cdb_length = 0;
  std::array<uint8_t, kCdbBytes> cdb{};
  DataDirection direction = DataDirection::kNone;
  uint32_t transfer_length = 0;
  std::vector<uint8_t> data;  // kOut only; its size is transfer_length
};
struct FileOpenRequest {
  uint8_t unit = 0;
  bool create = false;
};
struct FileWriteRequest {
  uint8_t unit = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> data;
};
struct FileReadRequest {
  uint8_t unit = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};
struct FileCloseRequest {
  uint8_t unit = 0;
};
using Request = std::variant<DescribeRequest, CommandRequest, FileOpenRequest, FileWriteRequest,
                             FileReadRequest, FileCloseRequest>;

// Cable -> PC.
struct UnitsMessage {
  uint8_t version = kVersion;
  std::vector<CableUnit> units;
};
struct CommandDoneMessage {
  CommandReply reply;  // reply.data is sent only for a data-in command
};
struct FileDoneMessage {
  FrameType type = kFileOpenDone;  // 0x83..0x86, the request it answers
  FileReply reply;                 // reply.data only for kFileReadDone
};
struct KeyboardMessage {
  uint8_t modifiers = 0;
  uint8_t usage = 0;
};
struct MouseMessage {
  uint8_t buttons = 0;
  int8_t dx = 0;
  int8_t dy = 0;
  int8_t wheel = 0;
};
struct SwitchedMessage {
  uint8_t argument = 0;
};
using Message = std::variant<UnitsMessage, CommandDoneMessage, FileDoneMessage, KeyboardMessage, MouseMessage,
                             SwitchedMessage>;

// One whole frame as read off the stream.
struct Frame {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> Encode(const Request& request);
std::vector<uint8_t> Encode(const Message& message);

// A COMMAND's frame up to its data: for a data-out request, Encode() is these bytes followed by its
// transfer_length data bytes, which a sender may then write from where they lie instead of copying
// them into the frame.
std::vector<uint8_t> EncodeCommandHead(const CommandRequest& request);

std::optional<Request> DecodeRequest(const Frame& frame);
std::optional<Message> DecodeMessage(const Frame& frame);
// The same, keeping the frame's storage for the data of a data-in or file-read reply.
std::optional<Message> DecodeMessage(Frame&& frame);

// The reply type that answers a request type (0x01 -> 0x81, ...).
inline uint8_t ReplyTypeFor(uint8_t request_type) {
  return static_cast<uint8_t>(request_type | 0x80);
}

// Cuts a byte stream into frames. Feed bytes as they arrive and take frames with Next(). A length field
// of zero or above the limit makes the reader fail for good: the stream cannot be resynchronised.
class FrameReader {
 public:
  void Feed(std::span<const uint8_t> bytes);
  std::optional<Frame> Next();
  bool failed() const { return failed_; }
  // Bytes fed but not yet taken as frames: the start of a frame still arriving.
  size_t Buffered() const { return buffer_.size() - start_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;  // first byte not yet consumed
  bool failed_ = false;
};

}  // namespace halvex::platform::cable_protocol
