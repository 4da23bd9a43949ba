#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AVFoundation/AVAsset.h"
#include "platform/AVFoundation/AVMediaSelection.h"
#include "platform/AVFoundation/AVPlayerItemAccessLog.h"
#include "platform/AVFoundation/AVPlayerItemErrorLog.h"
#include "platform/AVFoundation/AVPlayerItemTrack.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CMTime.h"
#include "platform/Foundation/NSObject.h"
#include "platform/AVFoundation/SimulatedPlayhead.h"

namespace platform {

// Posted, with the item as sender, when playback reaches the item's end.
inline constexpr char AVPlayerItemDidPlayToEndTimeNotification[] = "AVPlayerItemDidPlayToEndTimeNotification";
// Posted, with the item as sender, after an entry was added to the item's access log.
inline constexpr char AVPlayerItemNewAccessLogEntryNotification[] = "AVPlayerItemNewAccessLogEntryNotification";

// The presentation state of an asset that a player plays. Preparation starts when a player first
// takes the item: the asset loads its values, then its content keys; the item then becomes ready
// to play or fails with the asset's error. Decoding is simulated: no pixels, but the picture size
// and bit rates of the variant in use, chosen against preferredPeakBitRate and the simulated
// network's throughput (the highest whose peak fits, else the lowest).
//
// Observable key paths: "status", "error", "duration", "tracks", "presentationSize" (changed on
// the main queue) and "currentMediaSelection" (changed on the caller of selectMediaOption). The
// notifications are posted on the main queue. Safe from any thread.
class AVPlayerItem : public NSObject {
 public:
  enum class Status { unknown, readyToPlay, failed };

  explicit AVPlayerItem(AVAssetPtr asset);
  ~AVPlayerItem() override;

  const AVAssetPtr& asset() const { return asset_; }
  Status status() const;
  // Why the item failed; none otherwise.
  ErrorPtr error() const;
  // Indefinite until the item is ready, and for live media.
  CMTime duration() const;
  CMTime currentTime() const;
  // The picture size of the variant in use; zero until ready and for audio-only media.
  CGSize presentationSize() const;
  // Empty until the item is ready.
  std::vector<AVPlayerItemTrackPtr> tracks() const;

  // The chosen option of each of the asset's groups; a group not chosen in holds its default option.
  AVMediaSelectionPtr currentMediaSelection() const;
  // Chooses option (none: nothing, where the group allows an empty selection) in group; an option
  // that is not one of group's is ignored.
  void selectMediaOption(const AVMediaSelectionOptionPtr& option, const AVMediaSelectionGroupPtr& group);

  // The limit in bits per second for variant choice; 0 means none.
  double preferredPeakBitRate() const;
  void setPreferredPeakBitRate(double bitsPerSecond);
  // Ready, and media arrive (the simulated network's throughput is above 0).
  bool isPlaybackLikelyToKeepUp() const;

  // Snapshots of the logs; none while a log has no entries.
  AVPlayerItemAccessLogPtr accessLog() const;
  AVPlayerItemErrorLogPtr errorLog() const;

  // Moves to time (within the item). completion runs once on the main queue: true once the item is
  // ready at the new time, false when a later seek replaces this one or the item fails or leaves
  // its player first.
  void seekToTime(CMTime time, std::function<void(bool finished)> completion);

  Value valueForKey(const std::string& key) const override;

 private:
  friend class AVPlayer;

  // What the item tells the player that presents it, always on the main queue.
  enum class PlaybackChange { readiness, stalling, reachedEnd };
  using PlayerLink = std::function<void(PlaybackChange)>;

  // Called by the player that takes the item; preparation starts with the first. Throws
  // std::invalid_argument while another player presents the item.
  void attachToPlayer(PlayerLink link);
  void detachFromPlayer();
  // The rate at which the player advances the item now (0 while it does not).
  void setPlaybackRate(double rate);

  // The preparation and playback steps below run on the main queue.
  void finishLoadingAsset();
  void finishLoadingContentKeys(const ErrorPtr& error);
  void becomeReady();
  void fail(const ErrorPtr& error);
  void reviewVariant();
  // Presents variant, telling "presentationSize" observers when the picture size changes.
  void useVariant(const AVAssetVariantPtr& variant);
  void addAccessLogEntry();
  void reachEnd();
  void tellPlayer(PlaybackChange change);
  // Runs completion of the pending seek, if any, on the main queue.
  void finishPendingSeek(bool finished);
  // Runs work on the main queue if the item still lives then; other threads never hold the item.
  void onMain(std::function<void(AVPlayerItem&)> work);
  std::weak_ptr<AVPlayerItem> weakSelf();

  const AVAssetPtr asset_;
  SimulatedPlayhead playhead_;

  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Status status_ = Status::unknown;
  ErrorPtr error_;
  CMTime duration_ = CMTime::indefinite();
  std::vector<AVPlayerItemTrackPtr> tracks_;
  AVAssetVariantPtr variant_;
  bool stalled_ = false;
  std::vector<AVMediaSelection::Entry> chosenOptions_;
  double preferredPeakBitRate_ = 0;
  std::vector<AVPlayerItemAccessLogEventPtr> accessEvents_;
  std::vector<AVPlayerItemErrorLogEventPtr> errorEvents_;
  PlayerLink playerLink_;
  bool preparationStarted_ = false;
  double playbackRate_ = 0;
  bool playbackStarted_ = false;
  std::function<void(bool)> pendingSeek_;
  NSObjectPtr networkObservation_;
};

using AVPlayerItemPtr = std::shared_ptr<AVPlayerItem>;

}  // namespace platform
