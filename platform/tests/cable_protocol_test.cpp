#include "platform/virtual/cable/cable_protocol.h"

#include <gtest/gtest.h>

namespace halvex::platform::cable_protocol {
namespace {

using Bytes = std::vector<uint8_t>;

// Expects exactly one frame in the bytes. The checks are EXPECT because gtest's ASSERT macros need
// a function returning void; value_or then lets the caller go on with an empty Frame instead of
// reading an empty optional.
Frame ReadOne(const Bytes& bytes) {
  FrameReader reader;
  reader.Feed(bytes);
  std::optional<Frame> frame = reader.Next();
  EXPECT_TRUE(frame.has_value());
  EXPECT_FALSE(reader.Next().has_value());
  return frame.value_or(Frame{});
}

// An inbound command carries only the size it expects, no data. Its length is 24: type, unit and
// cdb_length (3), the cdb (16), direction (1) and transfer_length (4).
CommandRequest PollCommand() {
  CommandRequest r;
  r.unit = 1;
  r.cdb_length = 16;
  r.cdb = {0xD8, 0x00, 0x03, 0x00, 0x32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'K', 'L'};
  r.direction = DataDirection::kIn;
  r.transfer_length = 8;
  return r;
}

TEST(CableProtocolGolden, Requests) {
  CommandRequest write;
  write.unit = 0;
  write.cdb_length = 6;
  write.direction = DataDirection::kOut;
  write.transfer_length = 2;
  write.data = {0xAB, 0xCD};
  FileWriteRequest file_write{1, 0x01020304, {9, 8, 7}};

  struct Case {
    const char* name;
    Request request;
    Bytes golden;
  } cases[] = {
      {"describe", DescribeRequest{}, {2, 0, 0, 0, 0x01, 1}},
      {"command in", PollCommand(), {24, 0, 0, 0, 0x02, 1, 16, 0xD8, 0x00, 0x03, 0x00, 0x32, 0, 0,
                                     0,  0, 0, 0, 0,    0, 0,  'K',  'L',  1,    8,    0,    0, 0}},
      {"command out", write, {26, 0, 0, 0, 0x02, 0, 6, 0, 0, 0, 0, 0, 0, 0,    0,
                              0,  0, 0, 0, 0,    0, 0, 0, 2, 2, 0, 0, 0, 0xAB, 0xCD}},
      {"file open", FileOpenRequest{1, true}, {3, 0, 0, 0, 0x03, 1, 1}},
      {"file write", file_write, {13, 0, 0, 0, 0x04, 1, 4, 3, 2, 1, 3, 0, 0, 0, 9, 8, 7}},
      {"file read", FileReadRequest{0, 512, 0x10000}, {10, 0, 0, 0, 0x05, 0, 0, 2, 0, 0, 0, 0, 1, 0}},
      {"file close", FileCloseRequest{1}, {2, 0, 0, 0, 0x06, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.request), c.golden);
    std::optional<Request> back = DecodeRequest(ReadOne(c.golden));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Encode(*back), c.golden);
  }
  // A command's head is its frame up to the data, which a sender writes after it.
  Bytes head = EncodeCommandHead(write);
  head.insert(head.end(), write.data.begin(), write.data.end());
  EXPECT_EQ(head, Encode(Request{write}));
  EXPECT_EQ(EncodeCommandHead(PollCommand()), Encode(Request{PollCommand()}));
}

TEST(CableProtocolGolden, Messages) {
  CableUnit disk{0, UnitKind::kRemovableDisk, 2048, 4095, {'H', 'a', 'l', 'v', 'e', 'x', ' ', ' '}};
  UnitsMessage units{1, {disk}};
  CommandDoneMessage done;
  done.reply.scsi_status = 2;
  done.reply.sense[2] = 0x09;
  done.reply.sense[12] = 0x91;
  done.reply.sense[13] = 0x90;
  CommandDoneMessage done_in;
  done_in.reply.transferred = 2;
  done_in.reply.data = {5, 0};
  FileDoneMessage read_done{kFileReadDone, {FileOutcome::kOk, 2, {0xDB, 0x0A}}};
  FileDoneMessage write_done{kFileWriteDone, {FileOutcome::kIoError, 3, {}}};

  struct Case {
    const char* name;
    Message message;
    Bytes golden;
  } cases[] = {
      {"units", units, {21,   0,    0, 0, 0x81, 1,   1,   0,   0,   0x00, 0x08, 0,  0,
                        0xFF, 0x0F, 0, 0, 'H',  'a', 'l', 'v', 'e', 'x',  ' ',  ' '}},
      {"command done, check condition", done, {25, 0, 0, 0, 0x82, 0,    2, 0, 0, 9, 0, 0, 0, 0, 0,
                                               0,  0, 0, 0, 0x91, 0x90, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"command done, data in", done_in, {27, 0, 0, 0, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,  0, 0, 0, 0,    0, 0, 0, 0, 2, 0, 0, 0, 5, 0}},
      {"file read done", read_done, {8, 0, 0, 0, 0x85, 0, 2, 0, 0, 0, 0xDB, 0x0A}},
      {"file write done", write_done, {6, 0, 0, 0, 0x84, 3, 3, 0, 0, 0}},
      {"keyboard", KeyboardMessage{0x02, 0x04}, {3, 0, 0, 0, 0x90, 0x02, 0x04}},
      {"mouse", MouseMessage{1, -126, 125, -1}, {5, 0, 0, 0, 0x91, 1, 0x82, 0x7D, 0xFF}},
      {"switched", SwitchedMessage{64}, {2, 0, 0, 0, 0x92, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.message), c.golden);
    const Frame frame = ReadOne(c.golden);
    std::optional<Message> back = DecodeMessage(frame);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Encode(*back), c.golden);
    // Decoded from a frame whose storage it may take for the data.
    std::optional<Message> moved = DecodeMessage(Frame(frame));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(Encode(*moved), c.golden);
  }
}

TEST(CableProtocol, FramesThatDoNotFitTheirTypeAreRejected) {
  // The length prefixes here match the bytes that follow, so the reader delivers each frame and
  // the refusal has to come from the decoder. as_request picks which one; a valid type given to
  // the wrong decoder must fail too.
  struct Case {
    const char* name;
    Bytes frame;
    bool as_request;
  } cases[] = {
      {"unknown request type", {2, 0, 0, 0, 0x07, 1}, true},
      {"describe too long", {3, 0, 0, 0, 0x01, 1, 0}, true},
      {"command short", {5, 0, 0, 0, 0x02, 0, 16, 0, 0}, true},
      {"command out, data missing",
       {24, 0, 0, 0, 0x02, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 0, 0},
       true},
      {"command, bad direction",
       {24, 0, 0, 0, 0x02, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
       true},
      {"command, cdb length 17",
       {24, 0, 0, 0, 0x02, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       true},
      {"file write length beyond frame", {13, 0, 0, 0, 0x04, 1, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3}, true},
      {"file open, create 2", {3, 0, 0, 0, 0x03, 0, 2}, true},
      {"reply type as request", {2, 0, 0, 0, 0x81, 1}, true},
      {"units count beyond frame", {3, 0, 0, 0, 0x81, 1, 1}, false},
      {"units, unknown kind",
       {21, 0, 0, 0, 0x81, 1, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       false},
      {"command done, data shorter than transferred",
       {26, 0, 0, 0, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1},
       false},
      {"file read done, data missing", {6, 0, 0, 0, 0x85, 0, 2, 0, 0, 0}, false},
      {"file close done with data", {7, 0, 0, 0, 0x86, 0, 0, 0, 0, 0, 1}, false},
      {"mouse short", {4, 0, 0, 0, 0x91, 0, 0, 0}, false},
      {"request type as message", {2, 0, 0, 0, 0x01, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame = ReadOne(c.frame);
    if (c.as_request) {
      EXPECT_FALSE(DecodeRequest(frame).has_value());
    } else {
      EXPECT_FALSE(DecodeMessage(frame).has_value());
    }
  }
}

TEST(CableProtocol, ReaderJoinsFramesSplitAnywhere) {
  Bytes stream = Encode(Request{PollCommand()});
  Bytes second = Encode(Request{FileCloseRequest{1}});
  stream.insert(stream.end(), second.begin(), second.end());
  // The stream is 28 + 6 = 34 bytes, giving 35 cuts, among them cuts inside a length prefix. At 0
  // and 34 one of the two feeds is empty.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    FrameReader reader;
    std::vector<Frame> frames;
    reader.Feed(std::span(stream).first(cut));
    while (auto f = reader.Next()) frames.push_back(*f);
    // Next has already been drained, so the reader must have kept the unfinished bytes. From cut
    // 28 on, the first frame is out before this feed.
    reader.Feed(std::span(stream).subspan(cut));
    while (auto f = reader.Next()) frames.push_back(*f);
    ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(frames[0].type, kCommand);
    EXPECT_EQ(frames[1].type, kFileClose);
    EXPECT_FALSE(reader.failed());
  }
}

TEST(CableProtocol, ReaderFailsOnZeroOrOversizedLength) {
  // Length 0 leaves no room for the type byte. The second prefix reads 0x01000001, one more than
  // the largest length accepted below.
  for (Bytes bad : {Bytes{0, 0, 0, 0, 1}, Bytes{0x01, 0x00, 0x00, 0x01, 0x01}}) {
    FrameReader reader;
    reader.Feed(bad);
    EXPECT_FALSE(reader.Next().has_value());
    // Next returns nothing both when bytes are still due and when the stream is broken; failed()
    // tells the two apart.
    EXPECT_TRUE(reader.failed());
  }
  // The largest allowed length is only waited for, not refused.
  FrameReader reader;
  // The prefix reads 0x01000000, or 16777216, and just one byte of that body has arrived.
  reader.Feed(Bytes{0x00, 0x00, 0x00, 0x01, 0x02});
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_FALSE(reader.failed());
}

}  // namespace
}  // namespace halvex::platform::cable_protocol
