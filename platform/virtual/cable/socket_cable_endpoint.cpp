#include "platform/virtual/cable/socket_cable_endpoint.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace halvex::platform {

namespace cp = cable_protocol;

namespace {

bool IsInputFrame(uint8_t type) {
  return type == cp::kKeyboard || type == cp::kMouse || type == cp::kSwitched;
}

FileReply Gone() {
  return FileReply{FileOutcome::kDeviceGone, 0, {}};
}

}  // namespace

SocketCableEndpoint::SocketCableEndpoint(std::string address, uint32_t reply_timeout_ms)
    : address_(std::move(address)), reply_timeout_ms_(reply_timeout_ms) {
  deliverer_ = std::thread([this] { DeliverLoop(); });
}

SocketCableEndpoint::~SocketCableEndpoint() {
  // The reader is joined first, so nothing more is queued when the deliverer is told to stop.
  // Because both threads are joined, the endpoint must not be destroyed from the sink or the
  // disconnect handler.
  Disconnect();
  {
    std::lock_guard lock(input_mutex_);
    // Set under the mutex so the change cannot fall between the deliverer's check and its sleep,
    // which would lose the wake-up.
    stopping_ = true;
  }
  input_ready_.notify_all();
  deliverer_.join();
}

bool SocketCableEndpoint::Connect(std::string* error) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  std::optional<CableAddress> address = ParseCableAddress(address_);
  if (!address) {
    why = "not a cable address: " + address_;
    return false;
  }
  // Comes before request_mutex_ is taken: it wakes a Transact that holds that mutex and could
  // otherwise keep this call waiting for the whole reply time-out.
  DropConnection();
  std::lock_guard request(request_mutex_);
  // The old reader must be joined before reader_ is assigned below: assigning to a joinable
  // std::thread terminates the program.
  if (reader_.joinable()) reader_.join();
  auto socket = std::make_shared<StreamSocket>(StreamSocket::Connect(*address, &why));
  if (!socket->valid()) return false;
  uint64_t id = 0;
  {
    std::lock_guard lock(state_mutex_);
    socket_ = socket;
    connected_ = true;
    id = ++connection_;
    reply_.reset();
  }
  reader_ = std::thread([this, socket, id] { ReadLoop(socket, id); });
  return true;
}

void SocketCableEndpoint::Disconnect() {
  DropConnection();
  std::lock_guard request(request_mutex_);
  if (reader_.joinable()) reader_.join();
}

void SocketCableEndpoint::DropConnection() {
  std::shared_ptr<StreamSocket> socket;
  {
    std::lock_guard lock(state_mutex_);
    connected_ = false;
    socket = socket_;
  }
  reply_ready_.notify_all();
  if (socket) socket->Shutdown();  // the reader sees the end and leaves
}

void SocketCableEndpoint::ReadLoop(std::shared_ptr<StreamSocket> socket, uint64_t id) {
  cp::FrameReader frames;
  std::vector<uint8_t> buffer(64 * 1024);
  bool good = true;
  while (good) {
    long n = socket->Receive(buffer.data(), buffer.size());
    if (n <= 0) break;
    frames.Feed(std::span(buffer.data(), static_cast<size_t>(n)));
    while (good) {
      std::optional<cp::Frame> frame = frames.Next();
      if (!frame) {
        good = !frames.failed();
        break;
      }
      if (IsInputFrame(frame->type)) {
        std::optional<cp::Message> message = cp::DecodeMessage(*frame);
        if (!message) {
          good = false;
          break;
        }
        {
          std::lock_guard lock(input_mutex_);
          input_.push_back(std::move(*message));
        }
        input_ready_.notify_one();
        continue;
      }
      std::lock_guard lock(state_mutex_);
      if (id != connection_ || reply_) {
        good = false;  // a reply nobody asked for: the stream is out of step
        break;
      }
      reply_ = std::move(*frame);
      reply_ready_.notify_all();
    }
  }
  {
    std::lock_guard lock(state_mutex_);
    if (id == connection_) connected_ = false;
  }
  reply_ready_.notify_all();
  {
    // The cable's keyboard and mouse are unplugged with it: what they held is let go, after the
    // reports that came before.
    std::lock_guard lock(input_mutex_);
    input_.push_back(cp::KeyboardMessage{0, 0});
    input_.push_back(cp::MouseMessage{0, 0, 0, 0});
  }
  input_ready_.notify_one();
  socket->Shutdown();
  std::lock_guard lock(disconnect_mutex_);
  if (disconnect_handler_) disconnect_handler_();
}

void SocketCableEndpoint::SetDisconnectHandler(std::function<void()> handler) {
  std::lock_guard lock(disconnect_mutex_);
  disconnect_handler_ = std::move(handler);
}

void SocketCableEndpoint::DeliverLoop() {
  std::unique_lock lock(input_mutex_);
  for (;;) {
    input_ready_.wait(lock, [this] { return stopping_ || !input_.empty(); });
    if (stopping_) return;
    cp::Message message = std::move(input_.front());
    input_.pop_front();
    // The sink runs from a copy with the mutex released, so it may call SetInputSink while the
    // reader keeps queueing.
    CableInputSink sink = sink_;
    lock.unlock();
    if (auto* k = std::get_if<cp::KeyboardMessage>(&message)) {
      if (sink.keyboard) sink.keyboard(k->modifiers, k->usage);
    } else if (auto* m = std::get_if<cp::MouseMessage>(&message)) {
      if (sink.mouse) sink.mouse(m->buttons, m->dx, m->dy, m->wheel);
    } else if (auto* s = std::get_if<cp::SwitchedMessage>(&message)) {
      if (sink.switched) sink.switched(s->argument);
    }
    lock.lock();
  }
}

void SocketCableEndpoint::SetInputSink(CableInputSink sink) {
  std::lock_guard lock(input_mutex_);
  sink_ = std::move(sink);
}

bool SocketCableEndpoint::Connected() {
  std::lock_guard lock(state_mutex_);
  return connected_;
}

std::optional<cp::Message> SocketCableEndpoint::Transact(const cp::Request& request, uint8_t reply_type,
                                                         bool* timed_out) {
  return Transact(cp::Encode(request), {}, reply_type, timed_out);
}

std::optional<cp::Message> SocketCableEndpoint::Transact(std::span<const uint8_t> head,
                                                         std::span<const uint8_t> data, uint8_t reply_type,
                                                         bool* timed_out) {
  std::lock_guard request_lock(request_mutex_);
  std::shared_ptr<StreamSocket> socket;
  uint64_t id = 0;
  {
    std::lock_guard lock(state_mutex_);
    if (!connected_) return std::nullopt;
    socket = socket_;
    id = connection_;
    reply_.reset();
  }
  if (!socket->SendAll(head, data)) {
    DropConnection();
    return std::nullopt;
  }
  cp::Frame frame;
  {
    std::unique_lock lock(state_mutex_);
    bool answered = reply_ready_.wait_for(lock, std::chrono::milliseconds(reply_timeout_ms_), [&] {
      return reply_.has_value() || !connected_ || connection_ != id;
    });
    if (!reply_) {
      if (!answered && timed_out != nullptr) *timed_out = true;
      lock.unlock();
      DropConnection();  // a late reply would answer the next request: the stream cannot be trusted
      return std::nullopt;
    }
    frame = std::move(*reply_);
    reply_.reset();
  }
  std::optional<cp::Message> message;
  if (frame.type == reply_type) message = cp::DecodeMessage(std::move(frame));
  if (!message) DropConnection();
  return message;
}

std::vector<CableUnit> SocketCableEndpoint::Describe() {
  std::optional<cp::Message> message = Transact(cp::DescribeRequest{}, cp::kUnits);
  if (!message) return {};
  return std::get<cp::UnitsMessage>(*message).units;
}

CommandReply SocketCableEndpoint::Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                                          std::span<const uint8_t> out, uint32_t transfer_length) {
  cp::CommandRequest request;
  request.unit = unit;
  request.cdb_length = static_cast<uint8_t>(std::min(cdb.size(), request.cdb.size()));
  std::copy_n(cdb.begin(), request.cdb_length, request.cdb.begin());
  request.direction = direction;
  if (direction == DataDirection::kOut) {
    request.transfer_length = static_cast<uint32_t>(out.size());
  } else {
    request.transfer_length = direction == DataDirection::kIn ? transfer_length : 0;
    out = {};
  }
  CommandReply failed;
  bool timed_out = false;
  // The data go from the caller's buffer: a 64 KiB unit is neither copied nor given fresh memory.
  std::optional<cp::Message> message =
      Transact(cp::EncodeCommandHead(request), out, cp::kCommandDone, &timed_out);
  if (!message) {
    failed.outcome = timed_out ? CommandOutcome::kTimedOut : CommandOutcome::kDeviceGone;
    return failed;
  }
  CommandReply reply = std::move(std::get<cp::CommandDoneMessage>(*message).reply);
  bool fits = direction == DataDirection::kIn
                  ? reply.data.size() == reply.transferred && reply.transferred <= request.transfer_length
                  : reply.data.empty();
  if (!fits) {
    DropConnection();
    failed.outcome = CommandOutcome::kDeviceGone;
    return failed;
  }
  return reply;
}

FileReply SocketCableEndpoint::FileTransact(const cp::Request& request, uint8_t reply_type,
                                            uint32_t max_data) {
  std::optional<cp::Message> message = Transact(request, reply_type);
  if (!message) return Gone();
  FileReply reply = std::move(std::get<cp::FileDoneMessage>(*message).reply);
  // max_data is the length asked for by a read and 0 for open, write and close, so a single data
  // byte in those replies ends the connection.
  if (reply.data.size() > max_data) {
    DropConnection();
    return Gone();
  }
  return reply;
}

FileReply SocketCableEndpoint::FileOpen(uint8_t unit, bool create) {
  return FileTransact(cp::FileOpenRequest{unit, create}, cp::kFileOpenDone, 0);
}

FileReply SocketCableEndpoint::FileWrite(uint8_t unit, uint32_t offset, std::span<const uint8_t> data) {
  return FileTransact(cp::FileWriteRequest{unit, offset, std::vector<uint8_t>(data.begin(), data.end())},
                      cp::kFileWriteDone, 0);
}

FileReply SocketCableEndpoint::FileRead(uint8_t unit, uint32_t offset, uint32_t length) {
  return FileTransact(cp::FileReadRequest{unit, offset, length}, cp::kFileReadDone, length);
}

FileReply SocketCableEndpoint::FileClose(uint8_t unit) {
  return FileTransact(cp::FileCloseRequest{unit}, cp::kFileCloseDone, 0);
}

}  // namespace halvex::platform
