/*
 * Checks that a two-frame GIF written into a temporary home loads with both frames, their delays
 * and a still image equal to frame zero. It also checks that a truncated file and an absent file
 * each give null and one system log line.
 */
#include "platform/ImageLoading/AnimatedImage.h"

#include <gtest/gtest.h>

#include "platform/Foundation/FileManager.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;

TEST(AnimatedImageTest, FromAGifFileKeepsEveryFrameAndStandsStillAsItsFirst) {
  test_support::TemporaryHome home;
  auto path = home.path() + "/banner.gif";
  // The write call signals failure by a non-null result, so null here means the bytes are on disk
  // before loading.
  ASSERT_EQ(FileManager::defaultManager().write(path, test_support::gifTwoFrames(), true), nullptr);

  auto image = AnimatedImage::animatedImageWithContentsOfFile(path);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->frameCount(), 2u);
  EXPECT_DOUBLE_EQ(image->frames()[1].delay, 0.25);
  // Shown as a still, the image is its first frame.
  EXPECT_EQ(image->cgImage(), image->frames()[0].image);
  EXPECT_EQ(image->size(), (CGSize{2, 2}));
}

TEST(AnimatedImageTest, UnreadableOrMalformedFilesGiveNoImageAndALogLine) {
  test_support::TemporaryHome home;
  auto path = home.path() + "/broken.gif";
  // Only the six signature bytes, so the decoder runs out of data before the header is complete.
  ASSERT_EQ(FileManager::defaultManager().write(path, Data::fromString("GIF89a"), true), nullptr);
  test_support::LogCapture log;

  EXPECT_EQ(AnimatedImage::animatedImageWithContentsOfFile(path), nullptr);
  EXPECT_EQ(AnimatedImage::animatedImageWithContentsOfFile(home.path() + "/missing.gif"), nullptr);
  // The log keeps call order: the decode failure comes before the read failure.
  EXPECT_EQ(log.systemLines(), (std::vector<std::string>{"AnimatedImage: cannot decode GIF: the file ends inside its header",
                                                         "AnimatedImage: cannot read " + home.path() + "/missing.gif"}));
}
