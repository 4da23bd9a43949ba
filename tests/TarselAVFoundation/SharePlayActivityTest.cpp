/*
 * Checks that a SharePlayActivity's metadata describes the shared video for watching together. It
 * covers the activity type, a fixed fallback URL, the show name as title, the episode name as
 * subtitle, continuation on TV, and a preview image read from the video's image URI. Clearing the
 * image URI and the title leaves the metadata without an image or title.
 */
#include "TarselAVFoundation/SharePlayActivity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ImageFixtures.h"
#include "tests/support/OffMain.h"
#include "tests/support/TemporaryHome.h"

using namespace tarsel;

namespace {

// metadata() is built on another thread, because preview images are refused on the main thread.
platform::GroupActivityMetadata metadataOffMain(const SharePlayActivity& activity) {
  return test_support::resultOffMain([&] { return activity.metadata(); });
}

}  // namespace

TEST(SharePlayActivityTest, MetadataDescribesTheVideoForWatchingTogether) {
  test_support::TemporaryHome home;
  std::string poster = home.path() + "/poster.png";
  auto png = test_support::pngTwoByOne();
  std::ofstream(poster, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  SharePlayActivity activity{SharePlayVideo{"file://" + poster, std::nullopt, "s-1", "Episode 2", "The Show",
                                            *platform::URL::fromString("https://cdn.example/master.m3u8")}};

  auto metadata = metadataOffMain(activity);
  EXPECT_EQ(metadata.type, platform::GroupActivityActivityType::watchTogether);
  ASSERT_TRUE(metadata.fallbackURL);
  EXPECT_EQ(metadata.fallbackURL->absoluteString(), "veltaro:/");
  EXPECT_EQ(metadata.title, "The Show");
  EXPECT_EQ(metadata.subtitle, "Episode 2");
  EXPECT_TRUE(metadata.supportsContinuationOnTV);
  ASSERT_NE(metadata.previewImage, nullptr);
  // A width of 2 shows that the fixture was decoded, not merely found.
  EXPECT_EQ(metadata.previewImage->width(), 2u);

  activity.video.imageUri.reset();
  activity.video.title.reset();
  auto bare = metadataOffMain(activity);
  EXPECT_EQ(bare.previewImage, nullptr);
  // Without an image URI nothing is loaded, and a reset title is left absent rather than filled
  // in.
  EXPECT_FALSE(bare.title);
}
