/*
 * One process-wide center holds the current entry and a count of how often it was set, and each
 * access goes through a single mutex.
 */
#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"

namespace platform {

std::shared_ptr<MPNowPlayingInfoCenter> MPNowPlayingInfoCenter::defaultCenter() {
  // The heap pointer is never freed, so the center survives static destruction.
  static auto* center = new std::shared_ptr<MPNowPlayingInfoCenter>(std::make_shared<MPNowPlayingInfoCenter>());
  return *center;
}

std::optional<MPNowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MPNowPlayingInfo> info) {
  std::lock_guard lock(mutex_);
  info_ = std::move(info);
  // Every set counts, including setting none or the same entry again.
  ++publicationCount_;
}

int MPNowPlayingInfoCenter::publicationCount() const {
  std::lock_guard lock(mutex_);
  return publicationCount_;
}

void MPNowPlayingInfoCenter::reset() {
  std::lock_guard lock(mutex_);
  info_.reset();
  publicationCount_ = 0;
}

}  // namespace platform
