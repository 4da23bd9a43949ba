#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AVFoundation/AVPlayerItem.h"
#include "platform/AVFoundation/AVPlayerPlaybackCoordinator.h"
#include "platform/CoreMedia/CMTime.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Plays one item at a time. Time moves with the shared clock (a manual clock in tests): while the
// player is playing, its item's current time advances at the rate; at a numeric end the item posts
// AVPlayerItemDidPlayToEndTimeNotification and the player then pauses (rate 0). Live items, whose
// duration is indefinite, never end.
//
// Time control: paused while the rate is 0 or the item failed; waiting to play at the specified
// rate while there is no item, the item is not ready yet or media do not arrive (the simulated
// network's throughput is 0); playing otherwise. External playback is active while it is allowed
// and the audio session's route has an AirPlay output.
//
// Observable key paths: "rate", "timeControlStatus", "currentItem", "volume", "muted",
// "allowsExternalPlayback", "usesExternalPlaybackWhileExternalScreenIsActive" and
// "externalPlaybackActive". A change the app makes is reported on its own thread; a change the
// player makes by itself (item ready, stall, end, route) on the main queue. Safe from any thread.
class AVPlayer : public NSObject {
  struct Token {};

 public:
  enum class TimeControlStatus { paused, waitingToPlayAtSpecifiedRate, playing };

  // A player presenting item (none: no item yet).
  static std::shared_ptr<AVPlayer> make(AVPlayerItemPtr item = nullptr);
  explicit AVPlayer(Token);
  ~AVPlayer() override;

  AVPlayerItemPtr currentItem() const;
  // The previous item stops and its pending seek finishes unfinished. Throws std::invalid_argument
  // when item is presented by another player.
  void replaceCurrentItemWithPlayerItem(AVPlayerItemPtr item);

  // Rate 1.
  void play();
  // Rate 0.
  void pause();
  float rate() const;
  void setRate(float rate);
  TimeControlStatus timeControlStatus() const;

  // The current item's time; zero without an item.
  CMTime currentTime() const;
  // Seeks the current item (see AVPlayerItem::seekToTime); without an item completion gets false.
  // completion runs on the main queue.
  void seekToTime(CMTime time, std::function<void(bool finished)> completion);

  // Kept within [0, 1].
  float volume() const;
  void setVolume(float volume);
  bool isMuted() const;
  void setMuted(bool muted);

  bool allowsExternalPlayback() const;
  void setAllowsExternalPlayback(bool allows);
  // Only matters with a mirrored external screen, which the simulation has none of.
  bool usesExternalPlaybackWhileExternalScreenIsActive() const;
  void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses);
  bool isExternalPlaybackActive() const;

  // Keeps this player in step with a group session; made with the player.
  const std::shared_ptr<AVPlayerPlaybackCoordinator>& playbackCoordinator() const { return playbackCoordinator_; }

  Value valueForKey(const std::string& key) const override;

 private:
  void handleItemChange(const AVPlayerItemPtr& item, AVPlayerItem::PlaybackChange change);
  TimeControlStatus desiredTimeControlStatusLocked() const;
  // Brings the time control and the item's playback rate in line with the rate and the item.
  void refreshTimeControlStatus();
  void refreshExternalPlayback();

  const std::shared_ptr<AVPlayerPlaybackCoordinator> playbackCoordinator_ =
      std::make_shared<AVPlayerPlaybackCoordinator>();

  // guards the fields below; held while handing the playback rate to the item (which never calls
  // back synchronously), never while observers run
  mutable std::mutex mutex_;
  AVPlayerItemPtr currentItem_;
  float rate_ = 0;
  TimeControlStatus timeControlStatus_ = TimeControlStatus::paused;
  float volume_ = 1;
  bool muted_ = false;
  bool allowsExternalPlayback_ = true;
  bool usesExternalPlaybackWhileExternalScreenIsActive_ = false;
  bool externalPlaybackActive_ = false;
  NSObjectPtr routeObservation_;
};

using AVPlayerPtr = std::shared_ptr<AVPlayer>;

}  // namespace platform
