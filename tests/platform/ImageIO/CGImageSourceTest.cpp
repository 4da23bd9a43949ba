/*
 * Tests for CGImageSource. createImage decodes PNG, JPEG and the first GIF frame into RGBA
 * CGImages and returns nullptr for empty, foreign, truncated or oversized input. copyProperties
 * reads pixel size and EXIF orientation for PNG and JPEG. The EXIF cases use hand-made eXIf chunks
 * spliced into an encoded PNG.
 */
#include "platform/ImageIO/CGImageSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ImageIO/PNGEncoder.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/JpegBuilder.h"

using namespace platform;

TEST(CGImageSourceTest, DecodesPNGPixelsAsRGBA) {
  auto image = CGImageSource::createImage(test_support::pngTwoByOne());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->height(), 1u);
  // Two RGBA pixels: opaque red, then blue with alpha 128. The blue channel stays 255, so the
  // pixels are not premultiplied.
  EXPECT_EQ(image->pixels(), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST(CGImageSourceTest, DecodesJPEGToOpaqueRGBA) {
  auto image = CGImageSource::createImage(test_support::jpegTwoByTwo());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->height(), 2u);
  // JPEG is lossy, so the first pixel is checked by bounds (little red, much green) rather than
  // exactly. Alpha is always full.
  EXPECT_LT(image->pixels()[0], 16);
  EXPECT_GT(image->pixels()[1], 240);
  EXPECT_EQ(image->pixels()[3], 255);
}

TEST(CGImageSourceTest, DecodesTheFirstFrameOfAGIF) {
  auto image = CGImageSource::createImage(test_support::gifTwoFrames());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->pixels(), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

TEST(CGImageSourceTest, RefusesWhatIsNotACompleteImageOfSafeSize) {
  auto truncated = [](const Data& data) {
    // Keeps only the first half of the bytes.
    return Data(std::vector<uint8_t>(data.bytes().begin(), data.bytes().begin() + data.size() / 2));
  };
  const struct {
    const char* name;
    Data data;
  } cases[] = {
      {"empty", Data()},
      {"text", Data::fromString("not an image at all")},
      {"truncated PNG", truncated(test_support::pngTwoByOne())},
      {"truncated JPEG", truncated(test_support::jpegTwoByTwo())},
      {"truncated GIF", truncated(test_support::gifTwoFrames())},
      {"PNG claiming ten billion pixels", test_support::pngClaimingHugeSize()},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(CGImageSource::createImage(testCase.data), nullptr) << testCase.name;
  }
}

namespace {

// The PNG encoded, with an eXIf chunk holding exif inserted after its header chunk.
Data withExifChunk(const Data& encoded, const std::vector<uint8_t>& exif) {
  // A PNG chunk is a 4-byte big-endian length, the type, the data and a CRC. For 10 bytes of exif
  // the length bytes are 0, 0, 0, 10.
  std::vector<uint8_t> chunk{static_cast<uint8_t>(exif.size() >> 24), static_cast<uint8_t>(exif.size() >> 16),
                             static_cast<uint8_t>(exif.size() >> 8), static_cast<uint8_t>(exif.size()), 'e', 'X', 'I', 'f'};
  chunk.insert(chunk.end(), exif.begin(), exif.end());
  // The CRC covers the type and data, which is why it skips the 4 length bytes.
  uint32_t crc = test_support::pngChunkCrc(chunk.data() + 4, chunk.size() - 4);
  for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  std::vector<uint8_t> bytes = encoded.bytes();
  // 8 is the PNG signature. 25 is the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC bytes.
  bytes.insert(bytes.begin() + 8 + 25, chunk.begin(), chunk.end());  // after the signature and IHDR
  return Data(std::move(bytes));
}

}  // namespace

TEST(CGImageSourceTest, PropertiesGiveTheSizeAndTheExifOrientationOfPngAndJpeg) {
  // A 6x4 image, 4 bytes per pixel, every byte 200.
  std::vector<uint8_t> pixels(6 * 4 * 4, 200);
  auto exif = test_support::exifWithOrientation(8);
  std::vector<uint8_t> tiff(exif.begin() + 6, exif.end());  // a PNG's eXIf chunk holds the TIFF part only
  Data plainPng = *PNGEncoder::encode(CGImage(6, 4, pixels));
  struct Case {
    const char* name;
    Data data;
    CGImagePropertyOrientation orientation;
  };
  // Orientation 8 reads as left, while 9 and broken EXIF fall back to up. Every case must still
  // decode.
  for (const Case& c : std::initializer_list<Case>{
           {"plain JPEG", test_support::encodeJpeg(6, 4, pixels), CGImagePropertyOrientation::up},
           {"JPEG turned left", test_support::encodeJpeg(6, 4, pixels, 8), CGImagePropertyOrientation::left},
           {"JPEG with an orientation out of range", test_support::encodeJpeg(6, 4, pixels, 9),
            CGImagePropertyOrientation::up},
           {"plain PNG", plainPng, CGImagePropertyOrientation::up},
           {"PNG turned left", withExifChunk(plainPng, tiff), CGImagePropertyOrientation::left},
           {"PNG with EXIF pointing past its end", withExifChunk(plainPng, {'M', 'M', 0, 42, 0, 0, 1, 0}),
            CGImagePropertyOrientation::up},
           {"PNG with EXIF cut inside its directory", withExifChunk(plainPng, {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1}),
            CGImagePropertyOrientation::up},
       }) {
    auto properties = CGImageSource::copyProperties(c.data);
    ASSERT_TRUE(properties) << c.name;
    EXPECT_EQ(properties->pixelWidth, 6u) << c.name;
    EXPECT_EQ(properties->pixelHeight, 4u) << c.name;
    EXPECT_EQ(properties->orientation, c.orientation) << c.name;
    EXPECT_NE(CGImageSource::createImage(c.data), nullptr) << c.name;
  }
  // GIF gives no properties here, and neither does a PNG signature with nothing after it.
  EXPECT_FALSE(CGImageSource::copyProperties(test_support::gifTwoFrames()));
  EXPECT_FALSE(CGImageSource::copyProperties(Data::fromString("\x89PNG\r\n\x1a\n")));
}

TEST(CGImageSourceTest, JpegCutShortInsideItsScanIsRefusedRatherThanPaddedWithGrey) {
  std::vector<uint8_t> pixels(64 * 64 * 4);
  // at * 31 varies the bytes so the scan holds real detail rather than one flat colour.
  for (size_t at = 0; at < pixels.size(); ++at) pixels[at] = static_cast<uint8_t>(at * 31);
  Data whole = test_support::encodeJpeg(64, 64, pixels);
  ASSERT_NE(CGImageSource::createImage(whole), nullptr);
  // The last quarter of the bytes is dropped, which leaves the header intact.
  Data cut(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().end() - static_cast<long>(whole.size() / 4)));
  EXPECT_TRUE(CGImageSource::copyProperties(cut)) << "the header is whole";
  EXPECT_EQ(CGImageSource::createImage(cut), nullptr);
}
