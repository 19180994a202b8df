/*
 * Connects PCs to the two ends of a Cable over stream sockets. Start opens both listeners and
 * gives each end an accept thread; AcceptLoop plugs the end in for a new connection and starts a
 * Serve thread, which turns received frames into endpoint calls through Handle and sends back the
 * replies. Input for the PC leaves on the same socket through the callbacks from SinkFor. A slot's
 * mutex guards which connection holds the end, and a connection's write_mutex keeps frames from
 * different threads apart.
 */
#include "cable/cable_server.h"

#include <chrono>
#include <filesystem>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/virtual/cable/cable_protocol.h"

namespace halvex::cable {

namespace cp = platform::cable_protocol;

// Shared by the slot, the serving thread and the input callbacks, so it lives until the last of
// them lets go. `open` is guarded by write_mutex and makes Send fail after Close; `finished` tells
// AcceptLoop that the end is free again.
struct CableServer::Connection {
  explicit Connection(platform::StreamSocket s) : socket(std::move(s)) {}
  bool Send(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(write_mutex);
    return open && socket.SendAll(bytes);
  }
  void Close() {
    std::lock_guard lock(write_mutex);
    open = false;
    socket.Shutdown();
  }
  std::mutex write_mutex;
  platform::StreamSocket socket;
  bool open = true;
  std::atomic<bool> finished{false};
};

namespace {

// Wait passed to Accept, so that AcceptLoop keeps coming back to look at stopping_ while no PC
// connects.
constexpr uint32_t kAcceptPollMs = 100;

cp::Message Handle(platform::CableEndpoint& end, const cp::Request& request) {
  if (std::holds_alternative<cp::DescribeRequest>(request)) {
    return cp::UnitsMessage{cp::kVersion, end.Describe()};
  }
  if (const auto* c = std::get_if<cp::CommandRequest>(&request)) {
    platform::CommandReply reply = end.Command(c->unit, std::span(c->cdb.data(), c->cdb_length), c->direction,
                                               c->data, c->transfer_length);
    // For data-out and no-data commands, whatever the endpoint left in the reply's data is not
    // sent to the PC.
    if (c->direction != platform::DataDirection::kIn) reply.data.clear();
    return cp::CommandDoneMessage{std::move(reply)};
  }
  if (const auto* o = std::get_if<cp::FileOpenRequest>(&request)) {
    return cp::FileDoneMessage{cp::kFileOpenDone, end.FileOpen(o->unit, o->create)};
  }
  if (const auto* w = std::get_if<cp::FileWriteRequest>(&request)) {
    return cp::FileDoneMessage{cp::kFileWriteDone, end.FileWrite(w->unit, w->offset, w->data)};
  }
  if (const auto* r = std::get_if<cp::FileReadRequest>(&request)) {
    return cp::FileDoneMessage{cp::kFileReadDone, end.FileRead(r->unit, r->offset, r->length)};
  }
  // The one request type left: std::get throws if the variant holds another, so a new request type
  // needs its own branch above.
  const auto& close = std::get<cp::FileCloseRequest>(request);
  return cp::FileDoneMessage{cp::kFileCloseDone, end.FileClose(close.unit)};
}

// Input for this end's PC goes out as frames between replies (the connection's write lock orders them).
platform::CableInputSink SinkFor(std::shared_ptr<CableServer::Connection> connection) {
  platform::CableInputSink sink;
  sink.keyboard = [connection](uint8_t modifiers, uint8_t usage) {
    connection->Send(cp::Encode(cp::Message{cp::KeyboardMessage{modifiers, usage}}));
  };
  sink.mouse = [connection](uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) {
    connection->Send(cp::Encode(cp::Message{cp::MouseMessage{buttons, dx, dy, wheel}}));
  };
  sink.switched = [connection](uint8_t argument) {
    connection->Send(cp::Encode(cp::Message{cp::SwitchedMessage{argument}}));
  };
  return sink;
}
}  // namespace

CableServer::CableServer(Cable& cable, std::array<std::string, 2> addresses) : cable_(cable) {
  for (int i = 0; i < 2; ++i) slots_[i].address = std::move(addresses[i]);
}

CableServer::~CableServer() {
  Stop();
}

// Both listeners must open before either end accepts; if the second fails, Stop closes the first
// as well. Stop also sets stopping_, which nothing clears, so a server that failed to start cannot
// be started again.
bool CableServer::Start(std::string* error) {
  for (int i = 0; i < 2; ++i) {
    EndSlot& slot = slots_[i];
    std::optional<platform::CableAddress> parsed = platform::ParseCableAddress(slot.address);
    if (!parsed) {
      *error = "not a cable address (a socket path or tcp:127.0.0.1:PORT): " + slot.address;
      Stop();
      return false;
    }
    slot.parsed = *parsed;
    std::string why;
    slot.listener = platform::StreamSocket::Listen(slot.parsed, &why);
    if (!slot.listener.valid()) {
      *error = slot.address + ": " + why;
      Stop();
      return false;
    }
    // With port 0 the system picks the port; storing it here lets BoundAddress report the real
    // one.
    if (slot.parsed.tcp) slot.parsed.port = slot.listener.LocalPort();
  }
  // No PC is plugged in until one connects.
  cable_.Unplug(0);
  cable_.Unplug(1);
  // Started only after both ends are unplugged; an earlier acceptor could plug an end in and have
  // that undone.
  for (int i = 0; i < 2; ++i) slots_[i].acceptor = std::thread([this, i] { AcceptLoop(i); });
  return true;
}

std::string CableServer::BoundAddress(int end) const {
  return slots_.at(end).parsed.ToString();
}

bool CableServer::Serving(int end) const {
  const EndSlot& slot = slots_.at(end);
  std::lock_guard lock(slot.mutex);
  return slot.connection && !slot.connection->finished;
}

void CableServer::AcceptLoop(int end) {
  EndSlot& slot = slots_[end];
  while (!stopping_) {
    platform::StreamSocket socket = slot.listener.Accept(kAcceptPollMs);
    if (!socket.valid()) continue;
    std::lock_guard lock(slot.mutex);
    if (stopping_) break;
    if (slot.connection && !slot.connection->finished) continue;  // one PC per end: the newcomer is closed
    // The previous Serve thread has finished but still needs a join, since assigning to a joinable
    // std::thread terminates the program.
    if (slot.server.joinable()) slot.server.join();
    auto connection = std::make_shared<Connection>(std::move(socket));
    slot.connection = connection;
    // The end is plugged in and its sink set before the serving thread starts, so the first
    // command already finds both in place.
    cable_.Replug(end);
    cable_.end(end).SetInputSink(SinkFor(connection));
    slot.server = std::thread([this, end, connection] { Serve(end, connection); });
  }
}

void CableServer::Serve(int end, std::shared_ptr<Connection> connection) {
#ifdef __linux__
  // The cost model's waits end on time: the default 50 us of timer slack would add to every command.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  cp::FrameReader frames;
  // Room for a whole data-out command (64 KiB of data and its header) in one read.
  std::vector<uint8_t> buffer(256 * 1024);
  bool good = true;
  while (good) {
    long n = connection->socket.Receive(buffer.data(), buffer.size());
    if (n <= 0) break;
    // Marks the arrival only when no partial frame is waiting, so a command that comes in several
    // pieces keeps the time of its first piece.
    if (frames.Buffered() == 0) cable_.CommandArriving(end, std::chrono::steady_clock::now());
    frames.Feed(std::span(buffer.data(), static_cast<size_t>(n)));
    // One read can hold several frames; each is answered before the next is decoded, so replies
    // keep the order of the requests.
    while (std::optional<cp::Frame> frame = frames.Next()) {
      std::optional<cp::Request> request = cp::DecodeRequest(*frame);
      if (!request || !connection->Send(cp::Encode(Handle(cable_.end(end), *request)))) {
        good = false;  // a frame that does not parse ends this connection only
        break;
      }
    }
    if (frames.failed()) good = false;
  }
  // Under the slot's lock, so that a PC plugging in again as soon as it sees this end unplugged
  // finds the slot free rather than still held by this connection.
  std::lock_guard lock(slots_[end].mutex);
  cable_.end(end).SetInputSink({});
  cable_.Unplug(end);
  connection->Close();
  // Set while the slot's lock is held: once AcceptLoop has the lock and sees this, the thread
  // needs no further lock and can be joined.
  connection->finished = true;
}

// Acceptors are joined first, so no new connection can appear while the existing ones are closed.
// The joinable and valid checks let it run after a partial Start and again from the destructor.
void CableServer::Stop() {
  stopping_ = true;
  for (EndSlot& slot : slots_) {
    if (slot.acceptor.joinable()) slot.acceptor.join();
  }
  for (EndSlot& slot : slots_) {
    std::shared_ptr<Connection> connection;
    {
      // The lock is released before the join below, because Serve takes the same lock on its way
      // out.
      std::lock_guard lock(slot.mutex);
      connection = slot.connection;
    }
    if (connection) connection->Close();
    if (slot.server.joinable()) slot.server.join();
    // Read before Close, so that a socket file is removed only if this server was listening on it.
    bool listened = slot.listener.valid();
    slot.listener.Close();
    if (listened && !slot.parsed.tcp) {
      std::error_code ignored;
      std::filesystem::remove(slot.parsed.path, ignored);
    }
  }
}

}  // namespace halvex::cable
