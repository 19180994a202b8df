// Golden bytes of the link messages and the length of every code in the message table.
#include <gtest/gtest.h>

#include <vector>

#include "tray/link_block.h"
#include "tray/link_messages.h"

namespace halvex::tray {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const LinkMessage& m) {
  return Bytes(m.begin(), m.end());
}

// Every fixed message is 16 bytes, so a test gives only the leading bytes and resize fills the
// rest with zeros. Comparing whole messages this way also proves that the unused tail is zero.
Bytes Padded(Bytes head) {
  head.resize(16);
  return head;
}

TEST(LinkMessages, FixedMessagesHaveTheirGoldenBytes) {
  EXPECT_EQ(Of(messages::Goodbye()), Padded({0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Of(messages::SuspendQuery()), Padded({0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x01}));
  EXPECT_EQ(Of(messages::OpenPip()), Padded({0xFF, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x02}));
  EXPECT_EQ(Of(messages::StartKmSwitch()), Padded({0xFF, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x04}));
  EXPECT_EQ(Of(messages::RemoteFormLinked()), Padded({0xFF, 0x0F, 0x00, 0x03, 0x00, 0x00, 0x04}));
  EXPECT_EQ(Of(messages::EdgeAcknowledge()), Padded({0xFC, 0x08}));
  EXPECT_EQ(Of(EncodePeerSuspending()), Padded({0xFB, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x01}));
  EXPECT_EQ(Of(EncodeCloseTransferWindow()), Padded({0xF6}));
}

TEST(LinkMessages, EdgeAndRemoteInputFieldsSitAtTheirBytesAndRoundTrip) {
  // The values differ from one another, so a swapped field shows: kind 5 lands in byte 1,
  // left_edge 1 in byte 4, vertical 200 in byte 6 and lock_keys 0x0B in byte 7.
  LinkMessage edge = EncodeEdgeEvent({5, 1, 200, 0x0B});
  EXPECT_EQ(Of(edge), Padded({0xFC, 5, 0, 0, 1, 0, 200, 0x0B}));
  EdgeEvent e = DecodeEdgeEvent(edge);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.left_edge, 1);
  EXPECT_EQ(e.vertical, 200);
  EXPECT_EQ(e.lock_keys, 0x0B);

  // Coordinates travel high byte first: 0x0780 goes out as 07 80 and reads back as 1920, 0x0437 as
  // 04 37 and reads back as 1079. Both have two non-zero bytes, so a swapped order fails.
  LinkMessage remote = EncodeRemoteInput({4, 0x02, 0x0780, 0x0437, 5});
  EXPECT_EQ(Of(remote), Padded({0xFD, 4, 0x02, 0x07, 0x80, 0x04, 0x37, 5}));
  RemoteInput r = DecodeRemoteInput(remote);
  EXPECT_EQ(r.x, 1920);
  EXPECT_EQ(r.y, 1079);
  EXPECT_EQ(r.flags, 2);
  EXPECT_EQ(r.lock_keys, 5);
}

TEST(LinkMessages, ClipboardTextIsCodeBigEndianLengthKindText) {
  Bytes text = BytesFromUtf16(u"Hi");
  Bytes m = EncodeClipboardText(text);
  // The length counts the text's bytes, not its characters or the kind byte: "Hi" is two UTF-16
  // units, so 00 04, and the message takes 4 + 4 = 8 bytes. The text itself is low byte first,
  // unlike the length.
  EXPECT_EQ(m, (Bytes{0x91, 0x00, 0x04, 0x01, 'H', 0, 'i', 0}));
  ClipboardTextView view = DecodeClipboardText(m);
  EXPECT_EQ(view.kind, 1);
  EXPECT_EQ(Utf16FromBytes(view.text), u"Hi");
  // A zero code unit ends the text, as for a zero-terminated string.
  EXPECT_EQ(Utf16FromBytes(Bytes{'a', 0, 0, 0, 'b', 0}), u"a");
}

TEST(LinkBlock, MessageLengthOfEveryCode) {
  struct Case {
    // Just the bytes that decide the length. For 0xD1 0x02 the code's low four bits are the
    // count's high part: 0x1 and 0x02 give 0x102, plus 2 bytes of head.
    Bytes head;
    std::optional<size_t> length;
  };
  const Case cases[] = {
      {{0x91, 0x01, 0x02, 1}, 4 + 0x0102},   // ClipboardText: 4 + N
      {{0xA7, 0x12}, 2},                     // RowSelect
      {{0xB0, 0x00}, 2},                     // ColumnSelect
      {{0xCF, 0xFF, 0x10}, 3},               // RunFill
      {{0xD1, 0x02}, 2 + 0x102},             // LiteralRun: 12-bit count
      {{0xE0, 0x33}, 2},                     // LastPixel
      {{0xED, 0, 0, 0, 0}, 5},               // ScreenChunkHeader
      {{0xEE}, 1},                           // FrameEnd
      {{0xF2, 0, 0, 0, 9, 0x00, 0x06}, 13},  // FileStart: 7 + L
      {{0xF3, 0x10, 0x00}, 3 + 0x1000},      // FileData: 3 + L
      {{0xF4}, 1},
      {{0xF5}, 1},
      {{0xF6}, 16},
      {{0xF7}, 1},
      {{0xFB}, 16},
      {{0xFC}, 16},
      {{0xFD}, 16},
      {{0xFF}, 16},
      {{0xFE}, std::nullopt},  // EndOfBlock has no length: it ends the block
      {{0x00}, std::nullopt},
      {{0x90}, std::nullopt},
      {{0x92}, std::nullopt},
      {{0xE1}, std::nullopt},
      {{0xEC}, std::nullopt},
      {{0xEF}, std::nullopt},
      {{0xF1}, std::nullopt},
      {{0xF8}, std::nullopt},
      {{0xFA}, std::nullopt},
      {{0x75}, std::nullopt},
      {{0x13}, std::nullopt},
  };
  for (const Case& c : cases) {
    Bytes block = c.head;
    // Zeros after the head keep the length fields readable. The block stays shorter than some
    // results, such as 3 + 0x1000 for FileData, so MessageLength gives the declared length even
    // when the message runs past the buffer.
    block.resize(32);
    EXPECT_EQ(MessageLength(block, 0), c.length) << "code " << int(c.head[0]);
    // 0xFE is the one code that counts as a message code yet has no length, so a caller can't use
    // one check in place of the other.
    EXPECT_EQ(IsMessageCode(c.head[0]), c.length.has_value() || c.head[0] == 0xFE)
        << "code " << int(c.head[0]);
  }
  // A length field cut off by the end of the buffer gives no length rather than a read past it.
  EXPECT_EQ(MessageLength(Bytes{0x91, 0x00}, 0), std::nullopt);
  // The length's low byte would be at index 6, one past these six bytes.
  EXPECT_EQ(MessageLength(Bytes{0xF2, 0, 0, 0, 0, 0}, 0), std::nullopt);
}

TEST(LinkBlock, SyncBlockNeedsAllOfItsFirst61166BytesEqual) {
  Bytes block(kLinkBlockSize, 0x13);
  EXPECT_TRUE(IsSyncBlock(block));
  block[kSyncLength] = 0x00;  // beyond the sync pattern: still a sync block
  EXPECT_TRUE(IsSyncBlock(block));
  // The last byte of the pattern, which is still compared.
  block[kSyncLength - 1] = 0x00;
  EXPECT_FALSE(IsSyncBlock(block));
  // Starts as zeros so that the last check can show that FillSyncBlock writes nothing past the
  // pattern.
  Bytes filled(kLinkBlockSize, 0);
  FillSyncBlock(filled, kSyncUp);
  EXPECT_EQ(filled[0], 0x75);
  EXPECT_EQ(filled[kSyncLength - 1], 0x75);
  EXPECT_EQ(filled[kSyncLength], 0x00);
}

}  // namespace
}  // namespace halvex::tray
