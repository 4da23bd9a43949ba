#include "platform/ImageIO/CGImageSource.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ImageFixtures.h"

using namespace platform;

TEST(CGImageSourceTest, DecodesPNGPixelsAsRGBA) {
  auto image = CGImageSource::createImage(test_support::pngTwoByOne());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->height(), 1u);
  EXPECT_EQ(image->pixels(), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST(CGImageSourceTest, DecodesJPEGToOpaqueRGBA) {
  auto image = CGImageSource::createImage(test_support::jpegTwoByTwo());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->height(), 2u);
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
