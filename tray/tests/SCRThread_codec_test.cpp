#include "tray/SCRThread_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "tray/SCRThread_encoder.h"
#include "tray/tests/screen_stream_helpers.h"

namespace halvex::tray {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(uint32_t row, const Bytes& newest, const Bytes& reference) {
  // EncodeRow gets a bare pointer and no size, so the buffer must have the worst-case length
  // before the call; the returned length then trims it.
  Bytes out(MaxRowBytes(newest.size()));
  out.resize(EncodeRow(row, newest, reference, out.data()));
  return out;
}

// `coded` is the exact output expected when `newest` is coded against `reference` as row number
// `row`.
struct RowCase {
  const char* name;
  uint32_t row;
  Bytes reference;
  Bytes newest;
  Bytes coded;
};

Bytes Repeat(size_t n, uint8_t v) {
  return Bytes(n, v);
}
Bytes With(Bytes row, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
  for (auto [at, v] : changes) row[at] = v;
  return row;
}

// In the expected bytes the high half of a code byte names the message and the low half holds the
// top bits of a 12-bit number: A1 23 selects row 0x123, B1 AB column 0x1AB, and C1 FF 30 fills 511
// pixels with 0x30. D0 starts a literal with its count, and E0 carries the last pixel of the row.
// A run never takes in column W-1, which is why a one-colour row of 8 is a fill of 7 plus E0.
TEST(ScreenRowEncoder, GoldenRows) {
  const Bytes ref = Repeat(8, 0x10);
  const Bytes stripes = {5, 9, 5, 9, 5, 9, 5, 9};
  const std::vector<RowCase> cases = {
      {"unchanged row: nothing", 3, ref, ref, {}},
      {"only the last pixel", 3, ref, With(ref, {{7, 0x20}}), {0xA0, 0x03, 0xB0, 0x07, 0xE0, 0x20}},
      {"W-2 and W-1 changed, different: run to W-2, then LastPixel without a column select",
       3,
       ref,
       With(ref, {{6, 0x20}, {7, 0x21}}),
       {0xA0, 0x03, 0xB0, 0x06, 0xD0, 0x01, 0x20, 0xE0, 0x21}},
      {"W-2 and W-1 changed, equal",
       3,
       ref,
       With(ref, {{6, 0x20}, {7, 0x20}}),
       {0xA0, 0x03, 0xB0, 0x06, 0xC0, 0x01, 0x20, 0xE0, 0x20}},
      {"alternating changes: a column select and a literal of one per pixel",
       3,
       ref,
       With(ref, {{0, 1}, {2, 2}, {4, 3}, {6, 4}}),
       {0xA0, 0x03, 0xB0, 0x00, 0xD0, 0x01, 0x01, 0xB0, 0x02, 0xD0, 0x01,
        0x02, 0xB0, 0x04, 0xD0, 0x01, 0x03, 0xB0, 0x06, 0xD0, 0x01, 0x04}},
      {"alternating changes equal to the next pixel: a fill of one per pixel",
       3,
       stripes,
       Repeat(8, 9),
       {0xA0, 0x03, 0xB0, 0x00, 0xC0, 0x01, 0x09, 0xB0, 0x02, 0xC0, 0x01,
        0x09, 0xB0, 0x04, 0xC0, 0x01, 0x09, 0xB0, 0x06, 0xC0, 0x01, 0x09}},
      {"two equal then a different one: fill of 2, new run without a column select",
       3,
       ref,
       With(ref, {{0, 7}, {1, 7}, {2, 8}}),
       {0xA0, 0x03, 0xB0, 0x00, 0xC0, 0x02, 0x07, 0xD0, 0x01, 0x08}},
      {"a, b, c, c, c: literal a b c closed at the first c, then a fill of 2",
       3,
       ref,
       With(ref, {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 3}}),
       {0xA0, 0x03, 0xB0, 0x00, 0xD0, 0x03, 0x01, 0x02, 0x03, 0xC0, 0x02, 0x03}},
      {"whole row one colour: fill of W-1 and LastPixel",
       3,
       ref,
       Repeat(8, 0x44),
       {0xA0, 0x03, 0xB0, 0x00, 0xC0, 0x07, 0x44, 0xE0, 0x44}},
      {"12-bit row and column",
       0x123,
       Repeat(512, 0x10),
       With(Repeat(512, 0x10), {{0x1AB, 0x20}}),
       {0xA1, 0x23, 0xB1, 0xAB, 0xD0, 0x01, 0x20}},
      {"12-bit count",
       0xFFF,
       Repeat(512, 0x10),
       Repeat(512, 0x30),
       {0xAF, 0xFF, 0xB0, 0x00, 0xC1, 0xFF, 0x30, 0xE0, 0x30}},
      {"a one-pixel-wide screen still sends its pixel",
       3,
       {0x10},
       {0x11},
       {0xA0, 0x03, 0xB0, 0x00, 0xE0, 0x11}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.row, c.newest, c.reference), c.coded) << c.name;
    // Holding the reference coder to the same bytes is what entitles the random test below to use
    // it as the expected result.
    EXPECT_EQ(testing::ReferenceEncodeRow(c.row, c.newest, c.reference), c.coded) << c.name << " (reference)";
  }
}

// Rows with long equal stretches, short runs and noise, so every run kind and state meets every other.
Bytes RandomRow(std::mt19937& random, size_t width) {
  Bytes row(width);
  std::uniform_int_distribution<int> style(0, 3), value(0, 255), run(1, 12);
  for (size_t j = 0; j < width;) {
    int s = style(random);
    size_t n = std::min<size_t>(width - j, static_cast<size_t>(run(random)));
    // Style 0 draws from the values 0 to 2, so neighbouring stretches often share a colour and
    // join into longer runs.
    uint8_t v = static_cast<uint8_t>(s == 0 ? value(random) % 3 : value(random));
    // Style 1 draws a new value for each pixel, which gives noise; the other styles repeat `v`
    // over the stretch.
    for (size_t k = 0; k < n; ++k) row[j + k] = s == 1 ? static_cast<uint8_t>(value(random)) : v;
    j += n;
  }
  return row;
}

// Walks the row in stretches of 1 to 9 pixels and overwrites about two in three with pixels of
// another random row. The stretches left alone give the coder unchanged gaps to skip, and so new
// column selects.
Bytes Mutate(std::mt19937& random, Bytes row) {
  std::uniform_int_distribution<int> keep(0, 2);
  Bytes other = RandomRow(random, row.size());
  size_t j = 0;
  while (j < row.size()) {
    size_t n = std::min<size_t>(row.size() - j, 1 + random() % 9);
    if (keep(random) != 0)
      for (size_t k = 0; k < n; ++k) row[j + k] = other[j + k];
    j += n;
  }
  return row;
}

TEST(ScreenRowEncoder, MatchesThePixelByPixelCoderOnRandomRows) {
  // A fixed seed gives the same rows on each run of a build, so the case number in a failure
  // message is enough to find it again.
  std::mt19937 random(7);
  for (int n = 0; n < 4000; ++n) {
    // Nine cases in ten are at most 40 pixels wide, where the row's edges matter most; each tenth
    // may reach 4095.
    size_t width = 1 + random() % (n % 10 == 0 ? 4095 : 40);
    Bytes reference = RandomRow(random, width);
    Bytes newest = Mutate(random, reference);
    // Row numbers stay within the 12 bits that a row select can carry.
    uint32_t row = static_cast<uint32_t>(random() % 4096);
    ASSERT_EQ(Encode(row, newest, reference), testing::ReferenceEncodeRow(row, newest, reference))
        << "width " << width << " case " << n;
    ASSERT_LE(Encode(row, newest, reference).size(), MaxRowBytes(width));
  }
}

TEST(ScreenRowEncoder, WorstCaseRowFitsItsBound) {
  for (size_t width : {1, 2, 3, 8, 4095}) {
    Bytes reference(width, 0), newest(width, 0);
    // Isolated changes are the costly ones: each takes a column select and a literal of one, 5
    // bytes for a single pixel.
    for (size_t j = 0; j < width; j += 2) newest[j] = 1;
    // In an even width the loop leaves the last column alone, so it is changed here to add the
    // LastPixel message. For width 8 the row comes to 2 + 4 * 5 + 2 = 24 bytes.
    newest[width - 1] = 2;
    EXPECT_LE(Encode(0, newest, reference).size(), MaxRowBytes(width)) << width;
  }
}

// --- chunks ---

class FixedScreen : public platform::Screen {
 public:
  FixedScreen(int32_t w, int32_t h, uint8_t fill) : image(w, h) { image.Fill(fill); }
  platform::ScreenSize Size() override { return {image.width(), image.height()}; }
  bool Capture(platform::IndexedImage& target) override {
    if (fail) return false;
    for (int32_t y = 0; y < std::min(image.height(), target.height()); ++y) {
      auto from = image.Row(y);
      std::copy_n(from.begin(), std::min(image.width(), target.width()), target.Row(y).begin());
    }
    ++captures;
    return true;
  }
  platform::IndexedImage image;
  int captures = 0;
  bool fail = false;
};

// Holds one encoder with the command byte it works on and the screen it captures. The encoder sees
// later stores to ScrCommand, so a test can change the command between chunks.
struct EncoderFixture {
  EncoderFixture(int32_t w, int32_t h, uint8_t command)
      : ScrCommand(command), encoder(w, h, ScrCommand), screen(w, h, 0x30) {}
  Bytes Chunk() {
    encoder.BuildChunk([&] {
      // Noted before CaptureFrame, which may move the command on; the list therefore shows the
      // state in which each capture was asked for.
      capture_commands.push_back(ScrCommand.load());
      encoder.CaptureFrame(screen);
    });
    auto chunk = encoder.Chunk();
    return Bytes(chunk.begin(), chunk.end());
  }
  // Must stay declared before `encoder`: members are built in declaration order, and the encoder
  // is constructed from it.
  std::atomic<uint8_t> ScrCommand;
  ScreenEncoder encoder;
  FixedScreen screen;
  std::vector<uint8_t> capture_commands;
};

TEST(ScreenChunks, UnchangedScreenSendsHeaderAndFrameEnd) {
  EncoderFixture f(4, 3, scr_command::kNewestB);  // both captures white
  // Header code ED, width 4 and height 3 as two bytes each, then frame end EE; with no row changed
  // nothing stands between them.
  EXPECT_EQ(f.Chunk(), (Bytes{0xED, 0x00, 0x04, 0x00, 0x03, 0xEE}));
  EXPECT_TRUE(f.encoder.StillFrame());
  EXPECT_EQ(f.capture_commands, Bytes{scr_command::kNewestB});
  EXPECT_EQ(f.ScrCommand.load(), scr_command::kNewestA);  // captured into A, which is now the newest
  EXPECT_EQ(f.encoder.ResumeRow(), 0u);
}

// A restart sends the whole screen, white areas too: the capture comes first, then the reference is
// made to differ from it at every pixel (a white reference left the white of the screen unsent, and
// the viewer kept whatever it showed there).
TEST(ScreenChunks, RestartSendsTheWholeCaptureWhiteAreasIncluded) {
  for (uint8_t fill : {uint8_t{0x30}, platform::kPaletteWhite}) {
    EncoderFixture f(4, 3, scr_command::kRestart);
    f.screen.image.Fill(fill);
    Bytes expected = {0xED, 0x00, 0x04, 0x00, 0x03};
    for (uint8_t row = 0; row < 3; ++row) {
      Bytes coded = {0xA0, row, 0xB0, 0x00, 0xC0, 0x03, fill, 0xE0, fill};
      expected.insert(expected.end(), coded.begin(), coded.end());
    }
    expected.push_back(0xEE);
    EXPECT_EQ(f.Chunk(), expected) << int(fill);
    // The restart captured into A; the frame end captured the screen into B.
    EXPECT_EQ(f.capture_commands, (Bytes{scr_command::kRestart, scr_command::kNewestA}));
    EXPECT_EQ(f.screen.captures, 2);
    EXPECT_EQ(f.ScrCommand.load(), scr_command::kNewestB);
    // Nothing changed on the screen since: the next frame is still.
    f.Chunk();
    EXPECT_TRUE(f.encoder.StillFrame());
  }
}

// A capture that fails (a secure desktop) swaps nothing: the viewer keeps the last good frame and
// gets nothing new until a capture succeeds.
TEST(ScreenChunks, FailedCaptureKeepsTheLastGoodFrameAndSendsNothing) {
  EncoderFixture f(4, 3, scr_command::kNewestB);  // both captures white
  f.screen.image.Fill(0x30);
  f.Chunk();  // still; the frame end captured 0x30 into A
  EXPECT_EQ(f.ScrCommand.load(), scr_command::kNewestA);
  f.screen.fail = true;
  Bytes shown = f.Chunk();  // A (0x30) against white; the frame end's capture fails
  EXPECT_EQ(shown.size(), 5 + 3 * 9 + 1u);
  EXPECT_EQ(f.ScrCommand.load(), scr_command::kNewestA);  // not flipped
  f.screen.image.Fill(0x31);
  f.Chunk();
  EXPECT_TRUE(f.encoder.StillFrame()) << "the older white reference went out as the newest frame";
  f.screen.fail = false;
  Bytes fresh = f.Chunk();  // the capture that failed before succeeds at this frame's end...
  EXPECT_TRUE(f.encoder.StillFrame());
  fresh = f.Chunk();  // ...and the next frame carries it
  EXPECT_EQ(Bytes(fresh.begin() + 5, fresh.begin() + 14),
            (Bytes{0xA0, 0x00, 0xB0, 0x00, 0xC0, 0x03, 0x31, 0xE0, 0x31}));
}

// Rows of 4095 pixels changed at every even column: 10241 bytes each, so four rows pass the mark.
void FillHeavyRows(EncoderFixture& f) {
  // Writes straight into CaptureB, so the command must be kNewestB for these pixels to be coded
  // against the white CaptureA. The size adds up as 2 bytes of row select, 2047 changes of 5
  // bytes, and 4 bytes for column 4094, which needs a column select and LastPixel: 10241.
  for (int32_t y = 0; y < f.encoder.height(); ++y) {
    auto row = f.encoder.CaptureB.Row(y);
    for (size_t j = 0; j < row.size(); j += 2) row[j] = 1;
  }
}

TEST(ScreenChunks, MarkReachedAtTheLastRowLeavesItAndFrameEndToTheNextChunk) {
  EncoderFixture f(4095, 5, scr_command::kNewestB);
  FillHeavyRows(f);
  const size_t row_bytes =
      Encode(0, Bytes(f.encoder.CaptureB.Row(0).begin(), f.encoder.CaptureB.Row(0).end()),
             Bytes(4095, platform::kPaletteWhite))
          .size();
  ASSERT_EQ(row_bytes, 10241u);
  Bytes first = f.Chunk();
  // The row that passes the mark is still sent whole, so the chunk is longer than the mark: 5 + 4
  // * 10241 = 40969 bytes.
  EXPECT_EQ(first.size(), 5 + 4 * row_bytes);
  EXPECT_GT(first.size(), kChunkMark);
  // The last byte is a pixel value, 1, from the fourth row's LastPixel.
  EXPECT_NE(first.back(), 0xEE);
  EXPECT_EQ(f.encoder.ResumeRow(), 4u);
  // No capture may happen while a frame is half sent, or the remaining rows would come from
  // another picture than the first ones.
  EXPECT_TRUE(f.capture_commands.empty());
  Bytes second = f.Chunk();
  // Each chunk opens with its own header, so the second holds 5 header bytes, the one row left
  // over, and the frame end.
  ASSERT_EQ(second.size(), 5 + row_bytes + 1);
  EXPECT_EQ(second[5], 0xA0);
  EXPECT_EQ(second[6], 0x04);  // the last row
  EXPECT_EQ(second.back(), 0xEE);
  EXPECT_EQ(f.encoder.ResumeRow(), 0u);
}

TEST(ScreenChunks, RestartWhileAFrameIsHalfSentStartsOverAtRowZero) {
  EncoderFixture f(4095, 5, scr_command::kNewestB);
  FillHeavyRows(f);
  f.Chunk();
  ASSERT_EQ(f.encoder.ResumeRow(), 4u);
  f.ScrCommand.store(scr_command::kRestart);
  Bytes restarted = f.Chunk();
  // The restart captured the screen (one run a row), so the frame ended and captured into B.
  EXPECT_EQ(f.capture_commands, (Bytes{scr_command::kRestart, scr_command::kNewestA}));
  EXPECT_EQ(f.ScrCommand.load(), scr_command::kNewestB);
  // Row 0 of the whole screen from column 0.
  EXPECT_EQ(Bytes(restarted.begin() + 5, restarted.begin() + 9), (Bytes{0xA0, 0x00, 0xB0, 0x00}));
  EXPECT_EQ(restarted.size(), 5 + 5 * 9 + 1u);
  EXPECT_EQ(restarted.back(), 0xEE);
}

TEST(ScreenChunks, PauseWrittenDuringAFrameKeepsThePairForTheChunk) {
  EncoderFixture f(4095, 5, scr_command::kNewestB);
  FillHeavyRows(f);
  f.Chunk();
  // As if written by another thread after the pass began: the chunk still codes B against A.
  f.ScrCommand.store(scr_command::kPaused);
  Bytes second = f.Chunk();
  EXPECT_EQ(second.size(), 5 + 10241 + 1u);
  // The frame end asks for a capture even under a pause; it is CaptureFrame that then leaves the
  // screen untouched, as the count of 0 below shows.
  EXPECT_EQ(f.capture_commands, Bytes{scr_command::kPaused});
  EXPECT_EQ(f.ScrCommand.load(), scr_command::kPaused);  // the frame end's capture leaves a pause alone
  EXPECT_EQ(f.screen.captures, 0);
}

// --- round trip and decoder bounds ---

TEST(ScreenStream, RandomFramePairsDecodeToTheNewestFrame) {
  std::mt19937 random(11);
  for (int n = 0; n < 60; ++n) {
    int32_t w = 1 + static_cast<int32_t>(random() % 700), h = 1 + static_cast<int32_t>(random() % 90);
    std::atomic<uint8_t> command{scr_command::kNewestB};
    ScreenEncoder encoder(w, h, command);
    for (int32_t y = 0; y < h; ++y) {
      Bytes reference = RandomRow(random, static_cast<size_t>(w));
      Bytes newest = Mutate(random, reference);
      std::copy(reference.begin(), reference.end(), encoder.CaptureA.Row(y).begin());
      std::copy(newest.begin(), newest.end(), encoder.CaptureB.Row(y).begin());
    }
    platform::ImageBitmap bitmap;
    bitmap.Resize(w, h);  // the peer holds the reference
    // A row codes only its changes, so the peer must start from the same reference or the
    // unchanged pixels would come out wrong.
    for (int32_t y = 0; y < h; ++y) bitmap.Write(y, 0, encoder.CaptureA.Row(y));
    ScreenDecoder decoder;
    std::atomic<bool> valid{false};
    bool frame_done = false;
    for (int chunks = 0; !frame_done; ++chunks) {
      // Ends the test if the encoder never reports a frame end, which would otherwise loop for
      // ever.
      ASSERT_LT(chunks, 1000);
      // The callback only notes the end and captures nothing, so CaptureB still holds the sent
      // frame for the comparison below.
      encoder.BuildChunk([&] { frame_done = true; });
      // A chunk may pass the mark by the row in progress, and the frame end adds one byte.
      ASSERT_LE(encoder.Chunk().size(), kChunkMark + MaxRowBytes(static_cast<size_t>(w)) + 1);
      testing::DecodeChunk(encoder.Chunk(), decoder, valid, bitmap);
    }
    auto shown = bitmap.Snapshot();
    ASSERT_TRUE(std::equal(encoder.CaptureB.Pixels().begin(), encoder.CaptureB.Pixels().end(),
                           shown.Pixels().begin()))
        << w << " x " << h;
  }
}

struct DecodeCase {
  const char* name;
  Bytes messages;
  Bytes row1;  // the expected second row of a 4 x 2 bitmap, all white before
};

TEST(ScreenDecoder, BoundsAndValidity) {
  const uint8_t W = platform::kPaletteWhite;
  // The column moves on even where nothing is written. In the first case the fill of 2 before the
  // header writes no pixel but leaves the column at 2, so the later literal 07 lands there. In the
  // third, five literals from column 2 place 1 and 2 in columns 2 and 3, and the other three fall
  // beyond the width. In the fourth, F0 04 and 10 02 are read as 4 and 2.
  const std::vector<DecodeCase> cases = {
      {"pixels before the first header write nothing but advance the column",
       {0xA0, 0x01, 0xB0, 0x00, 0xC0, 0x02, 0x05, 0xED, 0x00, 0x04, 0x00, 0x02, 0xA0, 0x01, 0xD0, 0x01, 0x07},
       {W, W, 0x07, W}},
      {"a row beyond the image selects none; its pixels only advance the column",
       {0xED, 0x00, 0x04, 0x00, 0x02, 0xA0, 0x01, 0xB0, 0x00, 0xC0, 0x01, 0x01, 0xA0, 0x05, 0xC0, 0x02, 0x09,
        0xE0, 0x09},
       {0x01, W, W, W}},
      {"columns at or beyond the width write nothing",
       {0xED, 0x00, 0x04, 0x00, 0x02, 0xA0, 0x01, 0xB0, 0x02, 0xD0, 0x05, 1,
        2,    3,    4,    5,    0xE0, 0x06, 0xBF, 0xFF, 0xC0, 0x03, 0x09},
       {W, W, 1, 2}},
      {"the header keeps only 12 bits of each size",
       {0xED, 0xF0, 0x04, 0x10, 0x02, 0xA0, 0x01, 0xB0, 0x03, 0xE0, 0x08},
       {W, W, W, 0x08}},
  };
  for (const auto& c : cases) {
    platform::ImageBitmap bitmap;
    ScreenDecoder decoder;
    std::atomic<bool> valid{false};
    testing::DecodeChunk(c.messages, decoder, valid, bitmap);
    auto shown = bitmap.Snapshot();
    // The size is asserted first because the row reads below need an image with two rows.
    ASSERT_EQ(shown.width(), 4) << c.name;
    ASSERT_EQ(shown.height(), 2) << c.name;
    auto row1 = shown.Row(1);
    EXPECT_EQ(Bytes(row1.begin(), row1.end()), c.row1) << c.name;
    // Row 0 is never a target, so a pixel here would mean that a write past a row's end had
    // spilled over.
    auto row0 = shown.Row(0);
    EXPECT_EQ(Bytes(row0.begin(), row0.end()), Bytes(4, W)) << c.name;
  }
}

TEST(ScreenDecoder, HeaderResizesKeepingPixelsAndAsksForRepaint) {
  platform::ImageBitmap bitmap;
  ScreenDecoder decoder;
  std::atomic<bool> valid{false};
  EXPECT_EQ(testing::DecodeChunk(Bytes{0xEE}, decoder, valid, bitmap), 0);  // no image yet: no repaint
  // Two repaints: one for the new size and one for the changed pixel.
  EXPECT_EQ(
      testing::DecodeChunk(Bytes{0xED, 0, 2, 0, 1, 0xA0, 0, 0xB0, 0, 0xE0, 5, 0xEE}, decoder, valid, bitmap),
      2);
  EXPECT_TRUE(valid.load());
  // Growing from 2 x 1 to 3 x 2 keeps the 5 in the corner and fills the new pixels with white.
  testing::DecodeChunk(Bytes{0xED, 0, 3, 0, 2}, decoder, valid, bitmap);
  auto shown = bitmap.Snapshot();
  EXPECT_EQ(Bytes(shown.Pixels().begin(), shown.Pixels().end()),
            (Bytes{5, platform::kPaletteWhite, platform::kPaletteWhite, platform::kPaletteWhite,
                   platform::kPaletteWhite, platform::kPaletteWhite}));
  // The earlier chunk had selected row 0; a header drops that choice, so pixels need a new row
  // select before they are written.
  EXPECT_FALSE(decoder.RowPointer.has_value());
}

TEST(ScreenDecoder, OnlyAChangedFrameRepaints) {
  platform::ImageBitmap bitmap;
  ScreenDecoder decoder;
  std::atomic<bool> valid{false};
  // Sets the size to 2 x 1 first, so that the header in the first cases is no change of size.
  testing::DecodeChunk(Bytes{0xED, 0, 2, 0, 1, 0xEE}, decoder, valid, bitmap);
  struct Case {
    const char* what;
    Bytes chunk;
    int repaints;
  };
  // The cases share one bitmap and run in order. The new size stays last, since a 2 x 1 header
  // after it would count as a resize again.
  const Case cases[] = {
      {"a still screen: header and frame end only", {0xED, 0, 2, 0, 1, 0xEE}, 0},
      {"a changed row", {0xED, 0, 2, 0, 1, 0xA0, 0, 0xB0, 0, 0xC0, 1, 7, 0xEE}, 1},
      {"a changed last pixel", {0xED, 0, 2, 0, 1, 0xA0, 0, 0xB0, 1, 0xE0, 9, 0xEE}, 1},
      {"a row outside the image writes nothing", {0xED, 0, 2, 0, 1, 0xA0, 5, 0xB0, 0, 0xC0, 1, 7, 0xEE}, 0},
      {"a new size", {0xED, 0, 3, 0, 1, 0xEE}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing::DecodeChunk(c.chunk, decoder, valid, bitmap), c.repaints) << c.what;
}

}  // namespace
}  // namespace halvex::tray
