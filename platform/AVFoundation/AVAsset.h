#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVAssetContents.h"
#include "platform/AVFoundation/AVKeyValueStatus.h"
#include "platform/AVFoundation/AVMediaSelection.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"

namespace platform {

// Timed media: its duration, tracks, variants and media-selection groups, loaded once from wherever
// the subclass reads them. Every key is loaded together by one load of the whole asset.
class AVAsset : public NSObject {
 public:
  using LoadResult = Result<AVAssetContents>;

  // Starts loading the asset's values in the background unless they are loaded or loading; then
  // runs completion once, on a global queue, when every value is loaded or has failed.
  void loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion);
  // The status of key (every key shares the asset's load): unknown before loading starts, then
  // loading, then loaded or failed; a failure's error goes to error when one is given.
  AVKeyValueStatus statusOfValue(const std::string& key, ErrorPtr* error = nullptr) const;

  // The values. Reading one before the load has ended waits for it, as the platform blocks; with no
  // load running the reader loads on its own thread. A failed load reads as an empty, unplayable asset.
  CMTime duration() const;
  std::vector<AVAssetTrackPtr> tracks() const;
  std::vector<AVAssetVariantPtr> variants() const;
  std::vector<AVMediaCharacteristic> availableMediaCharacteristicsWithMediaSelectionOptions() const;
  // The group of options for characteristic (audible, legible); none when the media offers no choice.
  AVMediaSelectionGroupPtr mediaSelectionGroupForMediaCharacteristic(const AVMediaCharacteristic& characteristic) const;
  // Selections that between them select every option of every group once: per option, that option
  // with the other groups at their defaults. One empty selection when the media offers no choice.
  std::vector<AVMediaSelectionPtr> allMediaSelections() const;
  bool isPlayable() const;

  // Obtains the content keys the media needs before it can be played, for a player item preparing
  // it; completion runs once, on any thread, with none when every key is in place, else the error.
  // The base asset needs no keys.
  virtual void loadContentKeys(std::function<void(ErrorPtr)> completion);

 protected:
  // Reads what the media holds. Runs at most once per asset, on a global queue or a reader's thread.
  virtual LoadResult loadContents() const = 0;

 private:
  enum class LoadState { notStarted, loading, finished };

  // The loaded contents, waiting for or running the load first.
  const AVAssetContents& contents() const;
  // Runs the load on the calling thread and tells everyone who waits for it.
  void runLoad() const;

  mutable std::mutex mutex_;  // guards the fields below; never held while loading or calling out
  mutable std::condition_variable loadFinished_;
  mutable LoadState state_ = LoadState::notStarted;
  mutable AVAssetContents contents_;  // written once, before state_ becomes finished; read-only after
  mutable ErrorPtr error_;
  mutable std::vector<std::function<void()>> completions_;
};

using AVAssetPtr = std::shared_ptr<AVAsset>;

}  // namespace platform
