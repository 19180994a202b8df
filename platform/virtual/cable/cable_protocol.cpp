#include "platform/virtual/cable/cable_protocol.h"

#include <cstring>

#include "wire/byte_order.h"

namespace halvex::platform::cable_protocol {
namespace {

// Unit and kind take 1 byte each, total_kib and last_lba 4 each and the vendor 8, which makes 18.
// This must change together with the record written for UnitsMessage and the loop in DecodeUnits.
constexpr size_t kUnitRecordBytes = 18;

// Builds one frame: the length field is patched in by Finish().
class FrameWriter {
 public:
  explicit FrameWriter(uint8_t type) : bytes_(4, 0) { bytes_.push_back(type); }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    wire::StoreLe32(&bytes_[bytes_.size() - 4], v);
  }
  void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // `following`: bytes of the frame that the caller sends after these.
  std::vector<uint8_t> Finish(uint32_t following = 0) {
    uint32_t length = static_cast<uint32_t>(bytes_.size() - 4) + following;
    wire::StoreLe32(bytes_.data(), length);
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a payload front to back; every read is checked against the end.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const uint8_t> payload) : payload_(payload) {}
  // Reads `owned`, whose storage a Vector() that takes all the rest may keep.
  explicit PayloadReader(std::vector<uint8_t>* owned) : payload_(*owned), owned_(owned) {}
  size_t remaining() const { return payload_.size() - pos_; }
  bool U8(uint8_t* v) {
    if (remaining() < 1) return false;
    *v = payload_[pos_++];
    return true;
  }
  bool U32(uint32_t* v) {
    if (remaining() < 4) return false;
    *v = wire::LoadLe32(&payload_[pos_]);
    pos_ += 4;
    return true;
  }
  bool Bytes(size_t count, uint8_t* out) {
    if (remaining() < count) return false;
    if (count != 0) std::memcpy(out, payload_.data() + pos_, count);
    pos_ += count;
    return true;
  }
  bool Vector(size_t count, std::vector<uint8_t>* out) {
    if (remaining() < count) return false;
    if (owned_ != nullptr && count == remaining() && count != 0) {
      // The payload's own storage becomes the data: a 64 KiB unit is not copied into a fresh one.
      const size_t skip = pos_;
      *out = std::move(*owned_);
      out->erase(out->begin(), out->begin() + static_cast<std::ptrdiff_t>(skip));
      owned_ = nullptr;
      payload_ = {};
      pos_ = 0;
      return true;
    }
    out->assign(payload_.begin() + pos_, payload_.begin() + pos_ + count);
    pos_ += count;
    return true;
  }

 private:
  std::span<const uint8_t> payload_;
  std::vector<uint8_t>* owned_ = nullptr;
  size_t pos_ = 0;
};

std::vector<uint8_t> EncodeOne(const DescribeRequest& r) {
  FrameWriter w(kDescribe);
  w.U8(r.version);
  return w.Finish();
}
FrameWriter CommandHead(const CommandRequest& r) {
  FrameWriter w(kCommand);
  w.U8(r.unit);
  w.U8(r.cdb_length);
  w.Bytes(r.cdb);
  w.U8(static_cast<uint8_t>(r.direction));
  w.U32(r.transfer_length);
  return w;
}
std::vector<uint8_t> EncodeOne(const CommandRequest& r) {
  FrameWriter w = CommandHead(r);
  if (r.direction == DataDirection::kOut) w.Bytes(r.data);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const FileOpenRequest& r) {
  FrameWriter w(kFileOpen);
  w.U8(r.unit);
  w.U8(r.create ? 1 : 0);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const FileWriteRequest& r) {
  FrameWriter w(kFileWrite);
  w.U8(r.unit);
  w.U32(r.offset);
  w.U32(static_cast<uint32_t>(r.data.size()));
  w.Bytes(r.data);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const FileReadRequest& r) {
  FrameWriter w(kFileRead);
  w.U8(r.unit);
  w.U32(r.offset);
  w.U32(r.length);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const FileCloseRequest& r) {
  FrameWriter w(kFileClose);
  w.U8(r.unit);
  return w.Finish();
}

std::vector<uint8_t> EncodeOne(const UnitsMessage& m) {
  FrameWriter w(kUnits);
  w.U8(m.version);
  // The count is a single byte, so a list must stay within 255 units to match the records that
  // follow.
  w.U8(static_cast<uint8_t>(m.units.size()));
  for (const CableUnit& u : m.units) {
    w.U8(u.unit);
    w.U8(static_cast<uint8_t>(u.kind));
    w.U32(u.total_kib);
    w.U32(u.last_lba);
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(u.vendor.data()), u.vendor.size()));
  }
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const CommandDoneMessage& m) {
  FrameWriter w(kCommandDone);
  w.U8(static_cast<uint8_t>(m.reply.outcome));
  w.U8(m.reply.scsi_status);
  w.Bytes(m.reply.sense);
  // Data-in replies carry their bytes, and then `transferred` is their count.
  w.U32(m.reply.data.empty() ? m.reply.transferred : static_cast<uint32_t>(m.reply.data.size()));
  w.Bytes(m.reply.data);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const FileDoneMessage& m) {
  FrameWriter w(m.type);
  w.U8(static_cast<uint8_t>(m.reply.outcome));
  // Only a read reply carries bytes, and its length is taken from them, not from reply.length. The
  // other replies send reply.length alone.
  if (m.type == kFileReadDone) {
    w.U32(static_cast<uint32_t>(m.reply.data.size()));
    w.Bytes(m.reply.data);
  } else {
    w.U32(m.reply.length);
  }
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const KeyboardMessage& m) {
  FrameWriter w(kKeyboard);
  w.U8(m.modifiers);
  w.U8(m.usage);
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const MouseMessage& m) {
  FrameWriter w(kMouse);
  w.U8(m.buttons);
  // Signed movements travel as their two's complement byte: -1 goes out as 0xFF, and DecodeMessage
  // casts it back.
  w.U8(static_cast<uint8_t>(m.dx));
  w.U8(static_cast<uint8_t>(m.dy));
  w.U8(static_cast<uint8_t>(m.wheel));
  return w.Finish();
}
std::vector<uint8_t> EncodeOne(const SwitchedMessage& m) {
  FrameWriter w(kSwitched);
  w.U8(m.argument);
  return w.Finish();
}

std::optional<Request> DecodeCommand(PayloadReader& in) {
  CommandRequest r;
  uint8_t direction = 0;
  if (!in.U8(&r.unit) || !in.U8(&r.cdb_length) || !in.Bytes(kCdbBytes, r.cdb.data()) || !in.U8(&direction) ||
      !in.U32(&r.transfer_length)) {
    return std::nullopt;
  }
  // The direction is checked before the cast, so no value outside the enum gets into a request. A
  // CDB must have at least one byte and at most what the fixed field holds.
  if (r.cdb_length == 0 || r.cdb_length > kCdbBytes || direction > 2) return std::nullopt;
  r.direction = static_cast<DataDirection>(direction);
  if (r.direction == DataDirection::kOut) {
    // Data must fill the rest of the payload exactly. For the other directions, DecodeRequest
    // refuses leftover bytes.
    if (in.remaining() != r.transfer_length || !in.Vector(r.transfer_length, &r.data)) return std::nullopt;
  }
  return r;
}

std::optional<Message> DecodeUnits(PayloadReader& in) {
  UnitsMessage m;
  uint8_t count = 0;
  // The size is settled here for all records, two units needing exactly 36 bytes, so the reads in
  // the loop can't run short and their results are ignored.
  if (!in.U8(&m.version) || !in.U8(&count) || in.remaining() != count * kUnitRecordBytes) return std::nullopt;
  for (uint8_t i = 0; i < count; ++i) {
    CableUnit u;
    uint8_t kind = 0;
    in.U8(&u.unit);
    in.U8(&kind);
    if (kind != static_cast<uint8_t>(UnitKind::kRemovableDisk) &&
        kind != static_cast<uint8_t>(UnitKind::kCdrom)) {
      return std::nullopt;
    }
    u.kind = static_cast<UnitKind>(kind);
    in.U32(&u.total_kib);
    in.U32(&u.last_lba);
    in.Bytes(u.vendor.size(), reinterpret_cast<uint8_t*>(u.vendor.data()));
    m.units.push_back(u);
  }
  return m;
}

std::optional<Message> DecodeCommandDone(PayloadReader& in) {
  CommandDoneMessage m;
  uint8_t outcome = 0;
  if (!in.U8(&outcome) || !in.U8(&m.reply.scsi_status) || !in.Bytes(kSenseBytes, m.reply.sense.data()) ||
      !in.U32(&m.reply.transferred)) {
    return std::nullopt;
  }
  if (outcome > 2) return std::nullopt;
  m.reply.outcome = static_cast<CommandOutcome>(outcome);
  // Either no data (no data or data out) or exactly `transferred` data-in bytes.
  if (in.remaining() != 0) {
    // With 512 in `transferred`, exactly 512 bytes must follow. A payload that ends at the count
    // is accepted too, and then `transferred` stands without data.
    if (in.remaining() != m.reply.transferred || !in.Vector(m.reply.transferred, &m.reply.data)) {
      return std::nullopt;
    }
  }
  return m;
}

std::optional<Message> DecodeFileDone(uint8_t type, PayloadReader& in) {
  FileDoneMessage m;
  m.type = static_cast<FrameType>(type);
  uint8_t outcome = 0;
  if (!in.U8(&outcome) || !in.U32(&m.reply.length)) return std::nullopt;
  // FileOutcome has no value 1, so a plain upper bound would not do here.
  if (outcome != 0 && outcome != 2 && outcome != 3) return std::nullopt;
  m.reply.outcome = static_cast<FileOutcome>(outcome);
  if (type == kFileReadDone) {
    // A read reply of length 0 passes with empty data. Extra bytes after the other replies are
    // caught in DecodeMessage.
    if (in.remaining() != m.reply.length || !in.Vector(m.reply.length, &m.reply.data)) return std::nullopt;
  }
  return m;
}

std::optional<Message> DecodeMessageFrom(uint8_t type, PayloadReader& in) {
  std::optional<Message> result;
  switch (type) {
    case kUnits:
      result = DecodeUnits(in);
      break;
    case kCommandDone:
      result = DecodeCommandDone(in);
      break;
    case kFileOpenDone:
    case kFileWriteDone:
    case kFileReadDone:
    case kFileCloseDone:
      result = DecodeFileDone(type, in);
      break;
    case kKeyboard: {
      KeyboardMessage m;
      if (in.U8(&m.modifiers) && in.U8(&m.usage)) result = m;
      break;
    }
    case kMouse: {
      MouseMessage m;
      uint8_t dx = 0, dy = 0, wheel = 0;
      if (in.U8(&m.buttons) && in.U8(&dx) && in.U8(&dy) && in.U8(&wheel)) {
        m.dx = static_cast<int8_t>(dx);
        m.dy = static_cast<int8_t>(dy);
        m.wheel = static_cast<int8_t>(wheel);
        result = m;
      }
      break;
    }
    case kSwitched: {
      SwitchedMessage m;
      if (in.U8(&m.argument)) result = m;
      break;
    }
    default:
      return std::nullopt;
  }
  if (in.remaining() != 0) return std::nullopt;
  return result;
}

}  // namespace

std::vector<uint8_t> Encode(const Request& request) {
  return std::visit([](const auto& r) { return EncodeOne(r); }, request);
}

std::vector<uint8_t> Encode(const Message& message) {
  return std::visit([](const auto& m) { return EncodeOne(m); }, message);
}

std::vector<uint8_t> EncodeCommandHead(const CommandRequest& request) {
  const bool out = request.direction == DataDirection::kOut;
  return CommandHead(request).Finish(out ? request.transfer_length : 0);
}

std::optional<Request> DecodeRequest(const Frame& frame) {
  PayloadReader in(frame.payload);
  std::optional<Request> result;
  switch (frame.type) {
    case kDescribe: {
      DescribeRequest r;
      if (in.U8(&r.version)) result = r;
      break;
    }
    case kCommand:
      result = DecodeCommand(in);
      break;
    case kFileOpen: {
      FileOpenRequest r;
      uint8_t create = 0;
      // Values other than 0 and 1 are refused, not taken as true.
      if (in.U8(&r.unit) && in.U8(&create) && create <= 1) {
        r.create = create == 1;
        result = r;
      }
      break;
    }
    case kFileWrite: {
      FileWriteRequest r;
      uint32_t length = 0;
      if (in.U8(&r.unit) && in.U32(&r.offset) && in.U32(&length) && in.remaining() == length &&
          in.Vector(length, &r.data)) {
        result = r;
      }
      break;
    }
    case kFileRead: {
      FileReadRequest r;
      if (in.U8(&r.unit) && in.U32(&r.offset) && in.U32(&r.length)) result = r;
      break;
    }
    case kFileClose: {
      FileCloseRequest r;
      if (in.U8(&r.unit)) result = r;
      break;
    }
    default:
      return std::nullopt;
  }
  // Bytes left over make the whole frame invalid: a close request with two payload bytes fails
  // though its unit was read. A payload that ran short leaves `result` empty, which the return
  // below passes on.
  if (in.remaining() != 0) return std::nullopt;
  return result;
}

std::optional<Message> DecodeMessage(const Frame& frame) {
  PayloadReader in(frame.payload);
  return DecodeMessageFrom(frame.type, in);
}

std::optional<Message> DecodeMessage(Frame&& frame) {
  PayloadReader in(&frame.payload);
  return DecodeMessageFrom(frame.type, in);
}

void FrameReader::Feed(std::span<const uint8_t> bytes) {
  // After a bad length the position of the next frame is unknown, so further input is ignored.
  if (failed_) return;
  // Drop consumed bytes before growing, so the buffer stays about one frame long.
  if (start_ != 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536 && start_ * 2 > buffer_.size()) {
    // Moving the tail only when more than 64 KiB and over half the buffer are consumed keeps the
    // copying small: with 70000 of 100000 bytes used up, 30000 move.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::Next() {
  if (failed_) return std::nullopt;
  size_t available = buffer_.size() - start_;
  if (available < 4) return std::nullopt;
  uint32_t length = wire::LoadLe32(&buffer_[start_]);
  if (length == 0 || length > kMaxFrameLength) {
    failed_ = true;
    return std::nullopt;
  }
  if (available - 4 < length) return std::nullopt;
  Frame frame;
  frame.type = buffer_[start_ + 4];
  auto payload_begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 5);
  frame.payload.assign(payload_begin, payload_begin + (length - 1));
  start_ += 4 + length;
  return frame;
}

}  // namespace halvex::platform::cable_protocol
