#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVPlayerPlaybackCoordinator.h"
#include "platform/AVFoundation/AVPlayerPlaybackCoordinatorDelegate.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/NSObject.h"
#include "TarselAVFoundation/SharePlayCoordinator.h"

namespace tarsel {

// A player whose playback a coordinator can keep in step with a group.
template <class P>
concept CoordinatedPlayer = requires(const P& player) {
  { player.playbackCoordinator() } -> std::convertible_to<std::shared_ptr<platform::AVPlayerPlaybackCoordinator>>;
};

// Binds one player's playback coordinator to the group session that the coordinator publishes, and
// tells the playback coordinator which group identifier the player's item has. Safe from any thread.
class SharePlaySession : public platform::NSObject, public platform::AVPlayerPlaybackCoordinatorDelegate {
 public:
  // coordinator answers the identifier while no group session is set.
  explicit SharePlaySession(std::shared_ptr<SharePlayCoordinator> coordinator = SharePlayCoordinator::shared());

  SharePlayCoordinator::GroupSessionPtr groupSession() const;
  // Stores session; a present session is coordinated with at once when a player is bound.
  void setGroupSession(SharePlayCoordinator::GroupSessionPtr session);

  // Binds player (held strongly, null unbinds) without coordinating.
  template <CoordinatedPlayer P>
  void setPlayerRef(std::shared_ptr<P> player) {
    auto coordinator = player ? player->playbackCoordinator() : nullptr;
    bindPlayer(std::move(player), std::move(coordinator));
  }
  bool hasPlayerRef() const;
  // Has the bound player coordinate with the group session when both are present.
  void coordinateWithGroupSession();

  void addSubscription(platform::AnyCancellable subscription);

  // The sessionIdentifier of the group session's video, else the coordinator's.
  std::string playbackCoordinatorIdentifierForPlayerItem(platform::AVPlayerPlaybackCoordinator& coordinator,
                                                         const std::shared_ptr<platform::AVPlayerItem>& item) override;

 private:
  void bindPlayer(std::shared_ptr<const void> player,
                  std::shared_ptr<platform::AVPlayerPlaybackCoordinator> playbackCoordinator);

  const std::shared_ptr<SharePlayCoordinator> coordinator_;
  mutable std::mutex mutex_;  // guards the fields below; never held while coordinating
  SharePlayCoordinator::GroupSessionPtr groupSession_;
  std::shared_ptr<const void> playerRef_;
  std::shared_ptr<platform::AVPlayerPlaybackCoordinator> playbackCoordinator_;  // playerRef_'s
  std::vector<platform::AnyCancellable> subscriptions_;
  uint64_t bindingGeneration_ = 0;  // counts changes of groupSession_ and of the player
};

}  // namespace tarsel
