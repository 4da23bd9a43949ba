#include "cast_bridge/RNCastMediaStatusAdapter.h"

#include <algorithm>

#include "cast_bridge/RNCastAudioTrackAdapter.h"
#include "cast_bridge/RNCastMediaAdapter.h"
#include "cast_bridge/RNCastPlaybackStateAdapter.h"
#include "cast_bridge/RNCastTextTrackAdapter.h"
#include "cast_bridge/RNPlaybackState.h"

namespace cast_bridge {

using namespace platform;

namespace {

const MediaTrack* firstActiveTrack(const MediaStatus& status, MediaTrackType type) {
  const auto& media = status.mediaInformation;
  if (!media || !media->mediaTracks || !status.activeTrackIDs) return nullptr;
  const auto& active = *status.activeTrackIDs;
  for (const auto& track : *media->mediaTracks) {
    if (track.type == type && std::find(active.begin(), active.end(), track.identifier) != active.end()) return &track;
  }
  return nullptr;
}

}  // namespace

std::optional<Dictionary> RNCastMediaStatusAdapter::selectedAudioTrack(const MediaStatus& status) {
  const MediaTrack* track = firstActiveTrack(status, MediaTrackType::audio);
  return track ? std::optional<Dictionary>(RNCastAudioTrackAdapter::convert(*track)) : std::nullopt;
}

std::optional<Dictionary> RNCastMediaStatusAdapter::selectedTextTrack(const MediaStatus& status) {
  const MediaTrack* track = firstActiveTrack(status, MediaTrackType::text);
  return track ? std::optional<Dictionary>(RNCastTextTrackAdapter::convert(*track)) : std::nullopt;
}

Dictionary RNCastMediaStatusAdapter::convert(const MediaStatus* status) {
  std::string state = RNCastPlaybackStateAdapter::convert(status ? static_cast<int>(status->playerState) : 0);
  Dictionary dictionary{{"playbackState", state}};
  if (state == RNPlaybackState::kIdle) return dictionary;
  const auto& adBreak = status->adBreakStatus;
  dictionary.set("isAdActive", adBreak && adBreak->adBreakClipID && !adBreak->adBreakClipID->empty());
  if (auto media = RNCastMediaAdapter::convert(status->mediaInformation.get())) dictionary.set("media", *media);
  if (auto audio = selectedAudioTrack(*status)) dictionary.set("selectedAudioTrack", *audio);
  if (auto text = selectedTextTrack(*status)) dictionary.set("selectedTextTrack", *text);
  dictionary.set("volume", static_cast<double>(status->volume));
  return dictionary;
}

}  // namespace cast_bridge
