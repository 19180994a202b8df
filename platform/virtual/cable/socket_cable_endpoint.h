// The virtual PC's side of a cable end served by another process (halvex-cable or any model that
// speaks the virtual cable protocol) over a Unix-domain socket or tcp:127.0.0.1:PORT.
// Connect() plugs the end in; a closed connection, a reply that does not fit its request or a reply
// that does not come within the reply time-out unplugs it (every later request: "device gone").
// Keyboard, mouse and switch frames are handed to the input sink on a thread of their own, so a sink
// may call back into the endpoint.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/cable/cable_protocol.h"
#include "platform/virtual/cable/stream_socket.h"

namespace halvex::platform {

class SocketCableEndpoint : public CableEndpoint {
 public:
  explicit SocketCableEndpoint(std::string address, uint32_t reply_timeout_ms = 15000);
  ~SocketCableEndpoint() override;
  SocketCableEndpoint(const SocketCableEndpoint&) = delete;
  SocketCableEndpoint& operator=(const SocketCableEndpoint&) = delete;

  // Plugs in: connects and asks the cable to describe its units. False (with *error) on failure.
  bool Connect(std::string* error = nullptr);
  // Unplugs from this side.
  void Disconnect();
  // Called on the reader's thread each time a connection ends (the cable went away, or Disconnect);
  // replaces an earlier handler, and once the call returns the earlier one runs no more.
  void SetDisconnectHandler(std::function<void()> handler);
  const std::string& address() const { return address_; }

  std::vector<CableUnit> Describe() override;
  bool Connected() override;
  CommandReply Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<const uint8_t> out, uint32_t transfer_length) override;
  FileReply FileOpen(uint8_t unit, bool create) override;
  FileReply FileWrite(uint8_t unit, uint32_t offset, std::span<const uint8_t> data) override;
  FileReply FileRead(uint8_t unit, uint32_t offset, uint32_t length) override;
  FileReply FileClose(uint8_t unit) override;
  void SetInputSink(CableInputSink sink) override;

 private:
  // Sends one request and waits for its reply frame; nothing when the end is or becomes unplugged.
  std::optional<cable_protocol::Message> Transact(const cable_protocol::Request& request, uint8_t reply_type,
                                                  bool* timed_out = nullptr);
  // The same for a request already encoded: `head`, then `data` (the data of a data-out command,
  // sent from where it lies).
  std::optional<cable_protocol::Message> Transact(std::span<const uint8_t> head,
                                                  std::span<const uint8_t> data, uint8_t reply_type,
                                                  bool* timed_out);
  FileReply FileTransact(const cable_protocol::Request& request, uint8_t reply_type, uint32_t max_data);
  void ReadLoop(std::shared_ptr<StreamSocket> socket, uint64_t id);
  void DeliverLoop();
  void DropConnection();

  const std::string address_;
  const uint32_t reply_timeout_ms_;

  std::mutex request_mutex_;  // one outstanding request per end; held across a whole Transact

  std::mutex state_mutex_;
  std::condition_variable reply_ready_;
  std::shared_ptr<StreamSocket> socket_;
  bool connected_ = false;
  uint64_t connection_ = 0;  // counts connections, so a reader of an old one cannot touch a new one
  std::optional<cable_protocol::Frame> reply_;
  std::thread reader_;

  std::mutex input_mutex_;
  std::condition_variable input_ready_;
  std::deque<cable_protocol::Message> input_;
  bool stopping_ = false;
  CableInputSink sink_;
  std::thread deliverer_;

  std::mutex disconnect_mutex_;  // held while the handler runs
  std::function<void()> disconnect_handler_;
};

}  // namespace halvex::platform
