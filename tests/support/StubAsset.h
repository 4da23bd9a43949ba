#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/AVFoundation/AVAsset.h"

namespace test_support {

// An asset whose load result is given by the test. The load can be held open, and the asset can
// require content keys that stay outstanding until the test answers them.
class StubAsset : public platform::AVAsset {
 public:
  explicit StubAsset(LoadResult result);

  // Contents of a playable title of the given duration with one variant per peak bit rate, each
  // with a picture of the paired size.
  static platform::AVAssetContents contents(platform::CMTime duration,
                                            std::vector<std::pair<double, platform::CGSize>> variants = {});

  // While held, a load waits before it answers.
  void holdLoad();
  void releaseLoad();
  int loadCount() const;

  // Keys: once required, loadContentKeys waits until answerContentKeys.
  void requireContentKeys();
  bool contentKeysRequested() const;
  void answerContentKeys(platform::ErrorPtr error);
  void loadContentKeys(std::function<void(platform::ErrorPtr)> completion) override;

 protected:
  LoadResult loadContents() const override;

 private:
  const LoadResult result_;
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  mutable std::condition_variable released_;
  bool held_ = false;
  mutable int loadCount_ = 0;
  bool keysRequired_ = false;
  std::function<void(platform::ErrorPtr)> pendingKeys_;
};

}  // namespace test_support
