/*
 * Tests for GifDecoder. Hand-written files check LZW details, and builder-made files check delays,
 * code-table growth, transparency, disposal, local colour tables and interlacing. Malformed,
 * oversized and truncated input must be refused with a specific reason string. Each frame's image
 * is compared pixel by pixel through pixelsOf, which unpacks RGBA bytes into four-byte pixels.
 */
#include "platform/ImageIO/GifDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/GifBuilder.h"
#include "tests/support/ImageFixtures.h"

using namespace platform;
using test_support::GifBuilder;
using Pixel = std::array<uint8_t, 4>;

namespace {

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kClear{0, 0, 0, 0};
// A four-entry global colour table: indices 0 to 3 are red, green, blue and black. Index 3 serves
// as the transparent index below.
const std::vector<uint8_t> kRedGreenBlueBlack{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};

std::vector<Pixel> pixelsOf(const CGImage& image) {
  std::vector<Pixel> pixels(image.width() * image.height());
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Steps by CGImage::kBytesPerPixel but copies four bytes for each pixel.
    std::copy_n(image.pixels().begin() + i * CGImage::kBytesPerPixel, 4, pixels[i].begin());
  }
  return pixels;
}

Data bytes(std::vector<uint8_t> bytes) { return Data(std::move(bytes)); }

}  // namespace

// Written by hand, not by the test encoder: a code that refers to itself and a code-width change.
TEST(GifDecoderTest, DecodesHandWrittenFiles) {
  const struct {
    const char* name;
    Data data;
    std::vector<Pixel> pixels;
  } cases[] = {
      {"2x2 of one colour, codes 4 1 6 1 5",
       bytes({'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0x81, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0,
              0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x8c, 0x53, 0, 0x3b}),
       {kWhite, kWhite, kWhite, kWhite}},
      {"1x1 transparent pixel",
       bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0, 0x21, 0xf9, 4, 1, 0, 0,
              0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b}),
       {kClear}},
  };
  for (const auto& testCase : cases) {
    auto result = GifDecoder::decode(testCase.data);
    ASSERT_TRUE(result) << testCase.name << ": " << result.error();
    ASSERT_EQ(result->frames.size(), 1u) << testCase.name;
    EXPECT_EQ(result->frames[0].delay, 0) << testCase.name;
    EXPECT_EQ(pixelsOf(*result->frames[0].image), testCase.pixels) << testCase.name;
  }
}

TEST(GifDecoderTest, TwoFramesKeepTheirDelaysAndEachShowsTheWholeScreen) {
  auto result = GifDecoder::decode(test_support::gifTwoFrames());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->width, 2u);
  EXPECT_EQ(result->height, 2u);
  const auto& frames = result->frames;
  ASSERT_EQ(frames.size(), 2u);
  // Delays are given in seconds. The second frame is composited over the first, so only its last
  // pixel turns blue.
  EXPECT_DOUBLE_EQ(frames[0].delay, 0.1);
  EXPECT_DOUBLE_EQ(frames[1].delay, 0.25);
  EXPECT_EQ(pixelsOf(*frames[0].image), (std::vector<Pixel>{kRed, kRed, kRed, kRed}));
  EXPECT_EQ(pixelsOf(*frames[1].image), (std::vector<Pixel>{kRed, kRed, kRed, kBlue}));
}

// Enough codes to widen them up to 12 bits and fill the code table, with noise and long runs.
TEST(GifDecoderTest, ALargerFrameDecodesPixelForPixel) {
  // 160x150 gives 24,000 pixels. The first 100 rows are pseudo-random indices, and the rest are
  // runs of ten equal indices. Index i maps to colour (i * 30, 7, 9).
  constexpr uint16_t kWidth = 160;
  constexpr uint16_t kHeight = 150;
  std::vector<uint8_t> colours;
  for (uint8_t index = 0; index < 8; ++index) colours.insert(colours.end(), {static_cast<uint8_t>(index * 30), 7, 9});
  std::vector<uint8_t> indices;
  uint32_t noise = 12345;
  for (size_t row = 0; row < kHeight; ++row) {
    for (size_t column = 0; column < kWidth; ++column) {
      noise = noise * 1103515245 + 12345;
      indices.push_back(static_cast<uint8_t>(row < 100 ? (noise >> 16) % 8 : (column / 10) % 8));
    }
  }
  auto result = GifDecoder::decode(GifBuilder(kWidth, kHeight, colours)
                                       .frame({.width = kWidth, .height = kHeight, .indices = indices})
                                       .data());
  ASSERT_TRUE(result) << result.error();
  auto pixels = pixelsOf(*result->frames[0].image);
  size_t wrong = 0;
  // Counts mismatches instead of expecting per pixel, so a failure prints one line rather than
  // thousands.
  for (size_t i = 0; i < indices.size(); ++i) wrong += pixels[i] != Pixel{uint8_t(indices[i] * 30), 7, 9, 255};
  EXPECT_EQ(wrong, 0u);
}

TEST(GifDecoderTest, TransparencyDisposalAndLocalColoursShapeTheNextFrames) {
  constexpr uint8_t kTransparent = 3;
  auto pixel = [](uint8_t index) { return test_support::GifFrameSpec{.width = 1, .height = 1, .indices = {index}}; };
  auto white = pixel(0);
  white.localColours = {255, 255, 255};
  const struct {
    const char* step;
    std::optional<uint8_t> transparentIndex;
    int disposal;
    test_support::GifFrameSpec frame;
    // The trace: green. A transparent pixel keeps green. Blue with disposal 3 is restored
    // afterwards, so transparency shows green again. Red with disposal 2 is cleared afterwards, so
    // transparency then shows clear pixels. Finally a local table turns index 0 white.
    Pixel shown;
  } steps[] = {
      {"green", {}, 0, pixel(1), kGreen},
      {"transparent pixel keeps green", kTransparent, 0, pixel(kTransparent), kGreen},
      {"blue, restored afterwards", {}, 3, pixel(2), kBlue},
      {"transparent pixel shows green again", kTransparent, 0, pixel(kTransparent), kGreen},
      {"red, cleared afterwards", {}, 2, pixel(0), kRed},
      {"transparent pixel shows the cleared screen", kTransparent, 0, pixel(kTransparent), kClear},
      {"local colour table", {}, 0, white, kWhite},
  };
  GifBuilder builder(1, 1, kRedGreenBlueBlack);
  // Each frame is preceded by its own control block with delay 0, the step's transparent index and
  // its disposal.
  for (const auto& step : steps) builder.control(0, step.transparentIndex, step.disposal).frame(step.frame);

  auto result = GifDecoder::decode(builder.data());
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->frames.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(pixelsOf(*result->frames[i].image)[0], steps[i].shown) << steps[i].step;
  }
}

TEST(GifDecoderTest, InterlacedRowsLandInTheirPlaces) {
  std::vector<uint8_t> colours;
  for (uint8_t row = 0; row < 8; ++row) colours.insert(colours.end(), {static_cast<uint8_t>(row * 30), 0, 0});
  // Interlaced rows arrive in four passes: row 0, row 4, rows 2 and 6, then rows 1, 3, 5 and 7.
  // The indices are listed in that order, so row r must end up with colour r * 30.
  auto data = GifBuilder(1, 8, colours)
                  .frame({.width = 1, .height = 8, .indices = {0, 4, 2, 6, 1, 3, 5, 7}, .interlaced = true})
                  .data();
  auto result = GifDecoder::decode(data);
  ASSERT_TRUE(result) << result.error();
  auto pixels = pixelsOf(*result->frames[0].image);
  for (uint8_t row = 0; row < 8; ++row) EXPECT_EQ(pixels[row][0], row * 30) << "row " << int(row);
}

TEST(GifDecoderTest, RefusesMalformedAndOversizedFilesWithAReason) {
  auto onePixelScreen = [] { return GifBuilder(1, 1, kRedGreenBlueBlack); };
  test_support::GifFrameSpec onePixel{.width = 1, .height = 1, .indices = {0}};
  auto withByte = [](const Data& data, uint8_t byte) {
    auto bytes = data.bytes();
    bytes.push_back(byte);
    return Data(bytes);
  };
  GifBuilder tooManyFrames = onePixelScreen();
  // Builds one frame more than kMaxFrameCount.
  for (size_t i = 0; i <= GifDecoder::kMaxFrameCount; ++i) tooManyFrames.frame(onePixel);

  const struct {
    const char* name;
    Data data;
    const char* reason;
  } cases[] = {
      {"PNG", test_support::pngTwoByOne(), "not a GIF file"},
      {"header only", bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0}), "the file ends inside its header"},
      {"empty screen", GifBuilder(0, 4, kRedGreenBlueBlack).data(), "the logical screen is empty"},
      {"huge screen", GifBuilder(65535, 65535, kRedGreenBlueBlack).data(), "the logical screen is too large"},
      {"huge frame", onePixelScreen().rawFrame({.width = 65535, .height = 65535}, 2, {0x04}).data(),
       "a frame is too large"},
      {"too many frames", tooManyFrames.data(), "the file holds too many frames"},
      {"no colour table", GifBuilder(1, 1, {}).frame(onePixel).data(), "a frame has no colour table"},
      {"first code is not a colour", onePixelScreen().rawFrame(onePixel, 2, {0x3c}).data(),
       "a frame's image data is invalid or incomplete"},
      {"code past the table", onePixelScreen().rawFrame({.width = 3, .height = 1}, 2, {0xcc, 0x01}).data(),
       "a frame's image data is invalid or incomplete"},
      {"fewer pixels than the frame", onePixelScreen().frame({.width = 2, .height = 2, .indices = {0, 1, 2}}).data(),
       "a frame's image data is invalid or incomplete"},
      {"code size 9", onePixelScreen().rawFrame(onePixel, 9, {0x00, 0x01}).data(),
       "a frame's image data is invalid or incomplete"},
      {"no frame", onePixelScreen().data(), "the file holds no image"},
      {"unknown block", withByte(onePixelScreen().dataWithoutTrailer(), 0x99), "unknown block type 153"},
      {"no trailer", onePixelScreen().frame(onePixel).dataWithoutTrailer(), "the file ends before its trailer"},
  };
  for (const auto& testCase : cases) {
    auto result = GifDecoder::decode(testCase.data);
    ASSERT_FALSE(result) << testCase.name;
    EXPECT_EQ(result.error(), testCase.reason) << testCase.name;
  }
}

TEST(GifDecoderTest, EveryTruncationOfAValidFileIsRefused) {
  const auto whole = test_support::gifTwoFrames().bytes();
  for (size_t length = 0; length < whole.size(); ++length) {
    // Every proper prefix of a valid file, the empty one included, must fail with a non-empty
    // reason.
    auto result = GifDecoder::decode(Data({whole.begin(), whole.begin() + length}));
    ASSERT_FALSE(result) << "first " << length << " bytes";
    EXPECT_FALSE(result.error().empty()) << "first " << length << " bytes";
  }
}
