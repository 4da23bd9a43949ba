/*
 * Loads the asset's contents once and answers its properties from the result. The load runs on a
 * global queue through loadValuesAsynchronously, or on the calling thread when an accessor first
 * needs contents(). One mutex guards the load state, contents, error and pending completions. A
 * condition variable wakes readers waiting in contents() once runLoad marks the load finished.
 */
#include "platform/AVFoundation/AVAsset.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

void AVAsset::loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion) {
  bool startLoad = false;
  {
    std::lock_guard lock(mutex_);
    // Only the first call while notStarted starts a load; later calls before the end just add
    // their completion, and after the end the completion is dispatched at once.
    if (state_ != LoadState::finished) {
      if (completion) completions_.push_back(std::move(completion));
      startLoad = state_ == LoadState::notStarted;
      if (startLoad) state_ = LoadState::loading;
    }
  }
  auto self = shared_from_this();  // the asset lives until its load has ended
  if (startLoad) {
    // Capturing self keeps this alive until runLoad returns.
    DispatchQueue::global()->async([self, this] { runLoad(); });
  } else if (completion) {
    DispatchQueue::global()->async([self, completion = std::move(completion)] { completion(); });
  }
}

AVKeyValueStatus AVAsset::statusOfValue(const std::string& key, ErrorPtr* error) const {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case LoadState::notStarted: return AVKeyValueStatus::unknown;
    case LoadState::loading: return AVKeyValueStatus::loading;
    case LoadState::finished: break;
  }
  // The key is not consulted: every key reports the one load's outcome.
  if (!error_) return AVKeyValueStatus::loaded;
  if (error) *error = error_;
  return AVKeyValueStatus::failed;
}

const AVAssetContents& AVAsset::contents() const {
  std::unique_lock lock(mutex_);
  // Setting loading before unlocking makes concurrent callers wait on loadFinished_ instead of
  // starting a second load.
  if (state_ == LoadState::notStarted) {
    state_ = LoadState::loading;
    lock.unlock();
    runLoad();
    lock.lock();
  }
  // After a failed load contents_ keeps its defaults, so the accessors below return default
  // values.
  loadFinished_.wait(lock, [this] { return state_ == LoadState::finished; });
  return contents_;
}

void AVAsset::runLoad() const {
  LoadResult result = loadContents();
  std::vector<std::function<void()>> completions;
  {
    std::lock_guard lock(mutex_);
    if (result) {
      contents_ = std::move(result).value();
    } else {
      error_ = result.error();
    }
    state_ = LoadState::finished;
    // Completions are taken out under the lock and run after it is released, so one may call back
    // into the asset without deadlocking.
    completions.swap(completions_);
  }
  loadFinished_.notify_all();
  for (auto& completion : completions) completion();
}

CMTime AVAsset::duration() const { return contents().duration; }

std::vector<AVAssetTrackPtr> AVAsset::tracks() const { return contents().tracks; }

std::vector<AVAssetVariantPtr> AVAsset::variants() const { return contents().variants; }

std::vector<AVMediaCharacteristic> AVAsset::availableMediaCharacteristicsWithMediaSelectionOptions() const {
  std::vector<AVMediaCharacteristic> characteristics;
  for (const auto& [characteristic, group] : contents().mediaSelectionGroups) characteristics.push_back(characteristic);
  return characteristics;
}

AVMediaSelectionGroupPtr AVAsset::mediaSelectionGroupForMediaCharacteristic(
    const AVMediaCharacteristic& characteristic) const {
  const auto& groups = contents().mediaSelectionGroups;
  auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == characteristic; });
  return found == groups.end() ? nullptr : found->second;
}

std::vector<AVMediaSelectionPtr> AVAsset::allMediaSelections() const {
  const auto& groups = contents().mediaSelectionGroups;
  auto defaults = [&] {
    std::vector<AVMediaSelection::Entry> entries;
    for (const auto& [characteristic, group] : groups) entries.emplace_back(group, group->defaultOption());
    return entries;
  };
  std::vector<AVMediaSelectionPtr> selections;
  // Each selection changes one group from its default; an audio group of 2 options and a subtitle
  // group of 3 give 5 selections.
  for (size_t index = 0; index < groups.size(); ++index) {
    for (const auto& option : groups[index].second->options()) {
      auto entries = defaults();
      entries[index].second = option;
      selections.push_back(std::make_shared<const AVMediaSelection>(std::move(entries)));
    }
  }
  // With no options in any group, one all-defaults selection keeps the list from being empty.
  if (selections.empty()) selections.push_back(std::make_shared<const AVMediaSelection>(defaults()));
  return selections;
}

bool AVAsset::isPlayable() const { return contents().playable; }

// Completes at once with no error.
void AVAsset::loadContentKeys(std::function<void(ErrorPtr)> completion) {
  if (completion) completion(nullptr);
}

}  // namespace platform
