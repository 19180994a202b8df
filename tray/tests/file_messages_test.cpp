// Golden bytes of the file messages and their own packets.
#include <gtest/gtest.h>

#include <vector>

#include "tray/FILEThread_messages.h"

namespace halvex::tray {
namespace {

TEST(FileMessages, FileStartGoldenBytes) {
  FileStartMessage m = EncodeFileStart(0x00012345, u"F\\\u00e9.txt");
  const std::vector<uint8_t> head = {0xF2, 0x00, 0x01, 0x23, 0x45, 0x02, 0x00, 'F', 0, '\\', 0, 0xE9,
                                     0,    '.',  0,    't',  0,    'x',  0,    't', 0, 0,    0};
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + head.size()), head);
  EXPECT_EQ(m.size(), 519u);
  for (size_t i = head.size(); i < m.size(); ++i) ASSERT_EQ(m[i], 0) << i;
  // A folder: size 0, the name ends in "\".
  FileStartMessage folder = EncodeFileStart(0, u"F\\S\\");
  EXPECT_EQ(std::vector<uint8_t>(folder.begin(), folder.begin() + 15),
            (std::vector<uint8_t>{0xF2, 0, 0, 0, 0, 0x02, 0x00, 'F', 0, '\\', 0, 'S', 0, '\\', 0}));
}

TEST(FileMessages, FileStartDecodesUpToTheFirstZeroWithinTheNameField) {
  FileStartMessage m = EncodeFileStart(100000, u"a\\b.txt");
  FileStartView view = DecodeFileStart(m);
  EXPECT_EQ(view.size, 100000u);
  EXPECT_EQ(view.name, u"a\\b.txt");

  // A name field longer than 512 bytes with no zero: read up to 512 bytes, cut at 255 units.
  std::vector<uint8_t> long_field(7 + 600, 'x');
  long_field[0] = 0xF2;
  long_field[5] = 0x02;
  long_field[6] = 0x58;
  for (size_t i = 8; i < long_field.size(); i += 2) long_field[i] = 0;
  view = DecodeFileStart(long_field);
  EXPECT_EQ(view.name, std::u16string(255, u'x'));
  // A short field (another peer's L) is read as far as it goes.
  std::vector<uint8_t> short_field = {0xF2, 0, 0, 0, 5, 0, 3, 'a', 0, 'b'};
  EXPECT_EQ(DecodeFileStart(short_field).name, u"a");
}

TEST(FileMessages, OwnPacketLayouts) {
  std::vector<uint8_t> buffer(kLinkBlockSize, 0xAA);
  Packet packet(buffer.data(), kLinkBlockSize);
  struct Case {
    uint16_t length;
    bool last;
    std::vector<uint8_t> expected_tail;  // the bytes after the data
  };
  for (const Case& c : {Case{0, true, {0xF4, 0xFE}}, Case{65280, true, {0xF4, 0xFE}}, Case{1, false, {0xFE}},
                        Case{65280, false, {0xFE}}}) {
    FinishFileDataPacket(packet, c.length, c.last);
    EXPECT_EQ(buffer[0], 0xF3);
    EXPECT_EQ(buffer[1] << 8 | buffer[2], c.length);
    std::vector<uint8_t> tail(buffer.begin() + 3 + c.length,
                              buffer.begin() + 3 + c.length + c.expected_tail.size());
    EXPECT_EQ(tail, c.expected_tail) << c.length;
  }
  WriteControlPacket(packet, code::kTransferCancelled);
  EXPECT_EQ(buffer[0], 0xF7);
  EXPECT_EQ(buffer[1], 0xFE);
}

}  // namespace
}  // namespace halvex::tray
