/*
 * Describes the shared-watching activity to the system and carries its video between devices as a
 * dictionary under "video". metadata builds a watch-together description from the video's title,
 * subtitle and optional preview image, and decode undoes encode.
 */
#include "TarselAVFoundation/SharePlayActivity.h"

#include "TarselAVFoundation/SharePlayPreviewImage.h"

namespace tarsel {
namespace {

constexpr char kVideoKey[] = "video";
constexpr char kFallbackURL[] = "veltaro:/";

}  // namespace

std::string SharePlayActivity::activityIdentifier() { return "TarselAVFoundation.SharePlayActivity"; }

platform::GroupActivityMetadata SharePlayActivity::metadata() const {
  platform::GroupActivityMetadata metadata;
  metadata.type = platform::GroupActivityActivityType::watchTogether;
  metadata.fallbackURL = platform::URL::fromString(kFallbackURL);
  metadata.title = video.title;
  metadata.subtitle = video.subtitle;
  metadata.supportsContinuationOnTV = true;
  // Without an imageUri the metadata has no preview image and nothing is loaded.
  if (video.imageUri) metadata.previewImage = SharePlayPreviewImage::load(*video.imageUri);
  return metadata;
}

platform::Value SharePlayActivity::encode() const { return platform::Dictionary{{kVideoKey, video.encode()}}; }

std::optional<SharePlayActivity> SharePlayActivity::decode(const platform::Value& encoded) {
  const platform::Value* video = encoded.find(kVideoKey);
  // A missing "video" key or a video that SharePlayVideo cannot decode gives no activity.
  if (!video) return std::nullopt;
  auto decoded = SharePlayVideo::decode(*video);
  if (!decoded) return std::nullopt;
  return SharePlayActivity{*decoded};
}

}  // namespace tarsel
