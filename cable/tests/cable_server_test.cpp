// A cable served in-process over loopback TCP to two SocketCableEndpoints (runs under Wine too).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cable/cable_server.h"
#include "cable/tests/cable_fixture.h"
#include "platform/virtual/cable/cable_protocol.h"
#include "platform/virtual/cable/socket_cable_endpoint.h"

namespace halvex::cable::testing {
namespace {

using platform::CommandOutcome;
using platform::SocketCableEndpoint;
using platform::StreamSocket;
namespace cp = platform::cable_protocol;

// Events arrive on the endpoint's delivery thread: wait for them with a generous bound.
class EventLog {
 public:
  // The lock covers both the push and the size check in WaitFor, so an event that arrives just as
  // a waiter goes to sleep still wakes it.
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Returns whatever has arrived once the bound runs out, even if it is fewer than asked for, so a
  // failed comparison shows which events are missing. The log is not emptied between calls: counts
  // run from the first event, as in WaitFor(3) followed by WaitFor(5).
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Up to 500 sleeps of 10 ms, about five seconds. The condition runs once more for the return
// value, so it must be repeatable.
bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

struct ServedCable {
  // Port 0 lets the system choose a free port, so the real address is known only after Start,
  // through BoundAddress. A constructor cannot use ASSERT, hence the flag that tests check before
  // going on.
  ServedCable() : cable(CableConfig{}), server(cable, {"tcp:127.0.0.1:0", "tcp:127.0.0.1:0"}) {
    std::string error;
    started = server.Start(&error);
    EXPECT_TRUE(started) << error;
  }
  // Hands back the endpoint even when Connect failed. Tests declare it after the ServedCable, so
  // it is destroyed before the server it talks to.
  std::unique_ptr<SocketCableEndpoint> Plug(int end) {
    auto endpoint = std::make_unique<SocketCableEndpoint>(server.BoundAddress(end), 5000);
    std::string error;
    EXPECT_TRUE(endpoint->Connect(&error)) << error;
    return endpoint;
  }
  // Declared before the server, which is built on it: the cable is constructed first and destroyed
  // last.
  Cable cable;
  CableServer server;
  bool started = false;
};

// The offer goes high byte first: offer 1 becomes the bytes 0x00, 0x01.
Bytes Poll(platform::CableEndpoint& end, uint16_t offer) {
  Bytes cdb = Vendor({0xD8, 0x00, 0x03, static_cast<uint8_t>(offer >> 8), static_cast<uint8_t>(offer)});
  return end.Command(0, cdb, DataDirection::kIn, {}, 8).data;
}

TEST(CableServer, TwoPcsTalkThroughTheServedCable) {
  ServedCable s;
  ASSERT_TRUE(s.started);
  EXPECT_FALSE(s.cable.Plugged(0)) << "nothing plugged before a PC connects";
  auto a = s.Plug(0);
  auto b = s.Plug(1);
  // The server notes a plug on its own side of the connection, which may be later than Connect
  // returning here.
  ASSERT_TRUE(WaitUntil([&] { return s.cable.Plugged(0) && s.cable.Plugged(1); }));

  std::vector<platform::CableUnit> units = a->Describe();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].kind, platform::UnitKind::kCdrom);
  CommandReply chip = a->Command(0, Vendor({0xF0, 0x00}), DataDirection::kIn, {}, 12);
  EXPECT_EQ(chip.data.size(), 12u);
  EXPECT_EQ(chip.data[3], 0x17);
  // The same opcode without the Vendor wrapping is refused with CHECK CONDITION. The sense code
  // 05/24/00 is the SCSI "invalid field in CDB".
  CommandReply check = a->Command(0, Bytes{0xF0, 0x00}, DataDirection::kIn, {}, 12);
  EXPECT_EQ(check.scsi_status, 2);
  EXPECT_EQ(SenseCode(check), 0x052400u);

  // A poll answers 7 only once the other end has polled too, so each end polls once before the
  // answer is checked.
  Poll(*a, 0);
  Poll(*b, 0);
  EXPECT_EQ(Poll(*a, 1)[0], 7);
  EXPECT_EQ(
      a->Command(0, Vendor({0xD9, 0x2A, 0xFF}), DataDirection::kOut, MakeUnit(3, 0x77), 65536).scsi_status,
      0);
  // The first byte turns from 7 to 5 while a unit waits for this end. B then reads back exactly
  // the unit A wrote.
  EXPECT_EQ(Poll(*b, 0)[0], 5);
  EXPECT_EQ(b->Command(0, Vendor({0xD9, 0x28, 0x64}), DataDirection::kIn, {}, 65536).data, MakeUnit(3, 0x77));

  // Input frames reach B's PC between its replies; a sink may call back into its endpoint.
  EventLog at_b;
  platform::CableInputSink sink;
  sink.keyboard = [&](uint8_t m, uint8_t u) {
    at_b.Add("key " + std::to_string(m) + " " + std::to_string(u));
  };
  // Describe is a full request made on the delivery thread. Getting two units back shows that
  // replies are still read while an input event is being handled.
  sink.mouse = [&](uint8_t buttons, int8_t dx, int8_t, int8_t) {
    at_b.Add("mouse " + std::to_string(buttons) + " " + std::to_string(dx) + " units " +
             std::to_string(b->Describe().size()));
  };
  sink.switched = [&](uint8_t argument) { at_b.Add("switch " + std::to_string(argument)); };
  b->SetInputSink(sink);
  a->Command(1, Vendor({0xF0, 0x13, 0xFF, 0xCC, 0x81, 0x01, 0x29}), DataDirection::kNone, {}, 0);
  // 0x02 arrives as the buttons and 0xF6 as dx, a signed byte: 246 - 256 = -10.
  a->Command(1, Vendor({0xF0, 0x13, 0xFF, 0xCC, 0x82, 0, 0, 0x02, 0xF6, 0, 0}), DataDirection::kNone, {}, 0);
  a->Command(1, Vendor({0xF0, 0x13, 0xFF, 0xAA, 2}), DataDirection::kNone, {}, 0);
  EXPECT_EQ(at_b.WaitFor(3), (std::vector<std::string>{"key 1 41", "mouse 2 -10 units 2", "switch 2"}));
  // Unplugged, B's PC lets go of what the cable's keyboard and mouse held.
  b->Disconnect();
  // The release events call the same sinks, but the endpoint is already disconnected, so Describe
  // returns no units and the mouse line ends in 0.
  EXPECT_EQ(at_b.WaitFor(5), (std::vector<std::string>{"key 1 41", "mouse 2 -10 units 2", "switch 2",
                                                       "key 0 0", "mouse 0 0 units 0"}));
  // at_b is declared after b and so is destroyed first. Emptying the sink drops the callbacks that
  // refer to it.
  b->SetInputSink({});

  // The Open.bin channel travels as file frames.
  EXPECT_EQ(a->FileOpen(0, true).outcome, platform::FileOutcome::kOk);
  EXPECT_EQ(a->FileWrite(0, 0, Bytes(4096, 1)).length, 4096u);
  platform::FileReply read = a->FileRead(0, 1024, 8);
  EXPECT_EQ(read.data, Bytes(8, 1));
  EXPECT_EQ(a->FileClose(0).outcome, platform::FileOutcome::kOk);
}

TEST(CableServer, ABadFrameUnplugsOnlyThatEnd) {
  ServedCable s;
  ASSERT_TRUE(s.started);
  auto b = s.Plug(1);
  std::string error;
  // A bare socket can send bytes that a SocketCableEndpoint would not encode.
  StreamSocket raw = StreamSocket::Connect(*platform::ParseCableAddress(s.server.BoundAddress(0)), &error);
  ASSERT_TRUE(raw.valid()) << error;
  ASSERT_TRUE(WaitUntil([&] { return s.cable.Plugged(0); }));

  // The first four bytes, low byte first, give 3, the number of bytes after them.
  const Bytes bad_frame{3, 0, 0, 0, 0x01, 1, 2};  // DESCRIBE one byte too long
  ASSERT_TRUE(raw.SendAll(bad_frame));
  uint8_t byte = 0;
  // Zero is an orderly close and a negative value an error such as a reset; either may be seen
  // when the other side closes.
  EXPECT_LE(raw.Receive(&byte, 1), 0) << "the cable closed the connection";
  EXPECT_TRUE(WaitUntil([&] { return !s.cable.Plugged(0); }));

  EXPECT_TRUE(b->Connected());
  EXPECT_EQ(b->Describe().size(), 2u);
  auto a = s.Plug(0);  // plugged in again
  EXPECT_EQ(a->Describe().size(), 2u);
}

TEST(CableServer, UnpluggingFromThePcSide) {
  ServedCable s;
  ASSERT_TRUE(s.started);
  auto a = s.Plug(0);
  ASSERT_TRUE(WaitUntil([&] { return s.cable.Plugged(0); }));
  a->Disconnect();
  // The endpoint's own state changes at once, while the server's view of the plug, checked below,
  // needs a wait.
  EXPECT_FALSE(a->Connected());
  EXPECT_TRUE(a->Describe().empty());
  EXPECT_EQ(a->Command(0, Bytes(6, 0), DataDirection::kNone, {}, 0).outcome, CommandOutcome::kDeviceGone);
  EXPECT_TRUE(WaitUntil([&] { return !s.cable.Plugged(0); }));
  EXPECT_TRUE(a->Connect());
  // Six zero bytes are TEST UNIT READY, which moves no data. It completes on the same endpoint
  // object after reconnecting.
  EXPECT_EQ(a->Command(0, Bytes(6, 0), DataDirection::kNone, {}, 0).outcome, CommandOutcome::kCompleted);
}

// A stand-in cable that answers each request with the bytes a test gives (or not at all).
struct ScriptedCable {
  // Listening starts here, before any thread runs, so a client can connect even if Accept has not
  // been reached yet.
  ScriptedCable() {
    std::string error;
    listener = StreamSocket::Listen(*platform::ParseCableAddress("tcp:127.0.0.1:0"), &error);
    address = "tcp:127.0.0.1:" + std::to_string(listener.LocalPort());
  }
  // Serves one connection and one request. The request is not parsed, and an empty reply means
  // that nothing is sent.
  void AnswerOnce(Bytes reply) {
    peer = std::thread([this, reply] {
      connection = listener.Accept(5000);
      uint8_t buffer[256];
      if (connection.Receive(buffer, sizeof buffer) > 0 && !reply.empty()) connection.SendAll(reply);
      connection.Receive(buffer, sizeof buffer);  // until the client gives up
    });
  }
  // The thread uses the listener and the connection, so it must end before they are destroyed.
  // Endpoints declared after the ScriptedCable go first, which closes their socket and lets the
  // last Receive return.
  ~ScriptedCable() {
    if (peer.joinable()) peer.join();
  }
  StreamSocket listener;
  StreamSocket connection;
  std::string address;
  std::thread peer;
};

// A data-out command's data go from the caller's buffer, after the frame's head: what reaches the
// cable must still be the one frame the protocol lays out, and its reply must still be read.
TEST(SocketCableEndpoint, ADataOutCommandReachesTheCableAsItsEncodedFrame) {
  Bytes unit(65536);
  // Each block of 256 bytes is shifted by one from the block before, so a lost, repeated or
  // swapped block shows up: byte 0 is 0, byte 256 is 1792 + 1, which is 1 modulo 256.
  for (size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const Bytes cdb = Vendor({0xF0, 0x13});
  cp::CommandRequest request;
  request.cdb_length = static_cast<uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
  request.direction = DataDirection::kOut;
  request.transfer_length = static_cast<uint32_t>(unit.size());
  request.data = unit;
  const Bytes expected = cp::Encode(cp::Request{request});

  ScriptedCable cable;
  Bytes received;
  // AnswerOnce replies after a single Receive of at most 256 bytes; a frame of over 64 KiB has to
  // be collected over many.
  cable.peer = std::thread([&] {
    cable.connection = cable.listener.Accept(5000);
    cp::FrameReader frames;
    Bytes buffer(4096);
    for (bool whole = false; !whole;) {
      long n = cable.connection.Receive(buffer.data(), buffer.size());
      if (n <= 0) return;
      // The raw bytes are kept beside the parsed frame, so the comparison at the end covers the
      // head and the data byte for byte.
      received.insert(received.end(), buffer.begin(), buffer.begin() + n);
      frames.Feed(std::span(buffer.data(), static_cast<size_t>(n)));
      whole = frames.Next().has_value();
    }
    CommandReply done;
    done.transferred = static_cast<uint32_t>(unit.size());
    cable.connection.SendAll(cp::Encode(cp::Message{cp::CommandDoneMessage{done}}));
    cable.connection.Receive(buffer.data(), buffer.size());  // until the client goes
  });
  SocketCableEndpoint end(cable.address, 5000);
  ASSERT_TRUE(end.Connect());
  CommandReply reply = end.Command(0, cdb, DataDirection::kOut, unit, 0);
  EXPECT_EQ(reply.outcome, CommandOutcome::kCompleted);
  EXPECT_EQ(reply.transferred, unit.size());
  end.Disconnect();
  // The thread fills received without a lock, so it may be read only after the join. Disconnect
  // comes first because it ends the thread's last Receive.
  cable.peer.join();
  // A plain comparison keeps a failure from printing both buffers of over 64 KiB.
  EXPECT_TRUE(received == expected) << "received " << received.size() << " bytes, expected "
                                    << expected.size();
}

TEST(SocketCableEndpoint, RepliesThatDoNotComeOrDoNotFitUnplug) {
  {
    ScriptedCable silent;
    silent.AnswerOnce({});
    // The answer never comes, so this test lasts as long as the timeout: 200 ms instead of the
    // 5000 used elsewhere.
    SocketCableEndpoint end(silent.address, 200);
    ASSERT_TRUE(end.Connect());
    EXPECT_EQ(end.Command(0, Bytes(6, 0), DataDirection::kNone, {}, 0).outcome, CommandOutcome::kTimedOut);
    EXPECT_FALSE(end.Connected());
  }
  {
    // Four data bytes for a command that asked for two.
    CommandReply reply;
    reply.data = {1, 2, 3, 4};
    ScriptedCable greedy;
    greedy.AnswerOnce(cp::Encode(cp::Message{cp::CommandDoneMessage{reply}}));
    SocketCableEndpoint end(greedy.address, 2000);
    ASSERT_TRUE(end.Connect());
    // A reply that breaks the protocol counts as a lost device, not as a timeout, and the endpoint
    // drops the connection.
    EXPECT_EQ(end.Command(0, Vendor({0xF0, 0x00}), DataDirection::kIn, {}, 2).outcome,
              CommandOutcome::kDeviceGone);
    EXPECT_FALSE(end.Connected());
  }
  {
    // A reply of another type.
    ScriptedCable confused;
    confused.AnswerOnce(cp::Encode(cp::Message{cp::FileDoneMessage{cp::kFileCloseDone, {}}}));
    SocketCableEndpoint end(confused.address, 2000);
    ASSERT_TRUE(end.Connect());
    EXPECT_TRUE(end.Describe().empty());
    EXPECT_FALSE(end.Connected());
  }
  // Nothing is expected to listen on port 1, so the connection is refused.
  SocketCableEndpoint nowhere("tcp:127.0.0.1:1");
  std::string error;
  EXPECT_FALSE(nowhere.Connect(&error));
  EXPECT_FALSE(SocketCableEndpoint("tcp:10.0.0.1:80").Connect(&error)) << "only loopback";
}

}  // namespace
}  // namespace halvex::cable::testing
