#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cast/MediaInformation.h"
#include "platform/Dispatch/Clock.h"

namespace platform {

enum class MediaPlayerState { unknown = 0, idle = 1, playing = 2, paused = 3, buffering = 4, loading = 5 };

// The ad break a receiver is in.
struct AdBreakStatus {
  std::optional<std::string> adBreakClipID;
};

// What a receiver's media player reported last.
struct MediaStatus {
  int64_t mediaSessionID = 0;
  MediaPlayerState playerState = MediaPlayerState::unknown;
  std::optional<std::string> idleReason;
  std::shared_ptr<const MediaInformation> mediaInformation;
  std::optional<std::vector<int64_t>> activeTrackIDs;
  std::optional<AdBreakStatus> adBreakStatus;
  double streamPosition = 0;  // seconds, when the status was received
  double playbackRate = 1;
  float volume = 1;
  bool isMuted = false;
  int64_t currentItemID = 0;
  std::vector<int64_t> queueItemIDs;
  Clock::Duration receivedAt{0};  // on the shared clock
};

using MediaStatusPtr = std::shared_ptr<const MediaStatus>;

}  // namespace platform
