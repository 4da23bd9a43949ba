/*
 * Builds the media status body from the receiver's status. The selected audio and text tracks are,
 * for each type, the first track of the item that is listed as active.
 */
#include "cast_bridge/RNCastMediaStatusAdapter.h"

#include <algorithm>

#include "cast_bridge/RNCastPlaybackStateAdapter.h"
#include "cast_bridge/RNPlaybackState.h"

namespace cast_bridge {

using namespace platform;

namespace {

// The first track of the type, in track order, whose id is active.
const MediaTrack* firstActiveTrack(const MediaStatus& status, MediaTrackType type) {
  const auto& media = status.mediaInformation;
  // A missing item, track list or active id list means no track of any type is selected.
  if (!media || !media->mediaTracks || !status.activeTrackIDs) return nullptr;
  const auto& active = *status.activeTrackIDs;
  for (const auto& track : *media->mediaTracks) {
    // With several active tracks of one type, the one earliest in the item's track list wins,
    // whatever the order of the active ids.
    if (track.type == type && std::find(active.begin(), active.end(), track.identifier) != active.end()) return &track;
  }
  return nullptr;
}

}  // namespace

Dictionary RNCastMediaStatusAdapter::convert(const MediaStatus* status) {
  StatusBody body;
  // A null status is read as player state 0, which maps to "IDLE", so the early return below stops
  // the later reads of status from running on null.
  body.playbackState = RNCastPlaybackStateAdapter::convert(status ? static_cast<int>(status->playerState) : 0);
  if (body.playbackState == RNPlaybackState::kIdle) return toDictionary(body);
  const auto& adBreak = status->adBreakStatus;
  // An ad counts as active only when an ad break status carries a clip id that is not empty.
  body.isAdActive = adBreak && adBreak->adBreakClipID && !adBreak->adBreakClipID->empty();
  body.media = RNCastMediaAdapter::convert(status->mediaInformation.get());
  if (const MediaTrack* audio = firstActiveTrack(*status, MediaTrackType::audio)) {
    body.selectedAudioTrack = RNCastAudioTrackAdapter::convert(*audio);
  }
  if (const MediaTrack* text = firstActiveTrack(*status, MediaTrackType::text)) {
    body.selectedTextTrack = RNCastTextTrackAdapter::convert(*text);
  }
  body.volume = static_cast<double>(status->volume);
  return toDictionary(body);
}

}  // namespace cast_bridge
