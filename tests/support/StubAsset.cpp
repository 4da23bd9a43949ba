/*
 * A test-controlled asset: loads and content-key requests are parked under one mutex until the
 * test releases or answers them, and the answer is the result fixed at construction or the error
 * the test supplies.
 */
#include "tests/support/StubAsset.h"

namespace test_support {

using namespace platform;

StubAsset::StubAsset(LoadResult result) : result_(std::move(result)) {}

AVAssetContents StubAsset::contents(CMTime duration, std::vector<std::pair<double, CGSize>> variants) {
  AVAssetContents contents;
  contents.duration = duration;
  contents.playable = true;
  for (const auto& [peakBitRate, size] : variants) {
    contents.variants.push_back(std::make_shared<AVAssetVariant>(
        peakBitRate, std::nullopt, AVAssetVariant::VideoAttributes{size, {fourCharCode("avc1")}, std::nullopt},
        std::nullopt));
  }
  return contents;
}

void StubAsset::holdLoad() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void StubAsset::releaseLoad() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

int StubAsset::loadCount() const {
  std::lock_guard lock(mutex_);
  return loadCount_;
}

AVAsset::LoadResult StubAsset::loadContents() const {
  std::unique_lock lock(mutex_);
  // Counted before the wait, so loadCount shows a load has begun even while it is held; the wait
  // gives up the mutex meanwhile.
  ++loadCount_;
  released_.wait(lock, [this] { return !held_; });
  return result_;
}

void StubAsset::requireContentKeys() {
  std::lock_guard lock(mutex_);
  keysRequired_ = true;
}

bool StubAsset::contentKeysRequested() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(pendingKeys_);
}

void StubAsset::answerContentKeys(ErrorPtr error) {
  std::function<void(ErrorPtr)> completion;
  {
    std::lock_guard lock(mutex_);
    // Swapping leaves pendingKeys_ empty, so a second answer calls nothing, and a completion that
    // re-enters the asset finds the lock free.
    completion.swap(pendingKeys_);
  }
  if (completion) completion(std::move(error));
}

void StubAsset::loadContentKeys(std::function<void(ErrorPtr)> completion) {
  {
    std::lock_guard lock(mutex_);
    if (keysRequired_) {
      pendingKeys_ = std::move(completion);
      return;
    }
  }
  AVAsset::loadContentKeys(std::move(completion));
}

}  // namespace test_support
