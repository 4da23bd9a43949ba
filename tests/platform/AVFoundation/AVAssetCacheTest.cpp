/*
 * Checks that an asset cache over a copied protected HLS folder reports it playable offline only
 * while every file its playlists name is on disk.
 */
#include "platform/AVFoundation/AVAssetCache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AVFoundation/AVURLAsset.h"
#include "tests/support/FixturePath.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace platform;

TEST(AVAssetCacheTest, PlayableOfflineWhileEveryNamedFileIsPresent) {
  test_support::TemporaryHome home;
  const std::filesystem::path copy = std::filesystem::path(home.path()) / "protected";
  std::filesystem::copy(test_support::fixturePath("hls/protected"), copy);
  auto asset = std::make_shared<AVURLAsset>(URL::fileURLWithPath((copy / "master.m3u8").string()));
  ASSERT_TRUE(asset->assetCache());
  EXPECT_TRUE(asset->assetCache()->isPlayableOffline());

  // Each round first restores the full copy, so exactly one file is missing per check: a media
  // segment, an init segment or a rendition playlist.
  for (const char* missing : {"video_high_1.m4s", "init_audio_en.mp4", "audio_en.m3u8"}) {
    std::filesystem::copy(test_support::fixturePath("hls/protected"), copy,
                          std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(copy / missing);
    EXPECT_FALSE(asset->assetCache()->isPlayableOffline()) << missing;
  }
}

}  // namespace
