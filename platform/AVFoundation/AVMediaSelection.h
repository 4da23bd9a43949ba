#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/AVFoundation/AVMediaSelectionGroup.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

class AVMediaSelection;
using AVMediaSelectionPtr = std::shared_ptr<const AVMediaSelection>;

// Which option is selected in each media-selection group of an asset. Immutable: a change makes a
// new selection.
class AVMediaSelection : public NSObject {
 public:
  AVMediaSelection() = default;

  // The option selected in group; none when nothing is selected there or group is not part of it.
  AVMediaSelectionOptionPtr selectedMediaOption(const AVMediaSelectionGroupPtr& group) const;
  // A copy with option (none: nothing) selected in group.
  AVMediaSelectionPtr selecting(const AVMediaSelectionOptionPtr& option, const AVMediaSelectionGroupPtr& group) const;

 private:
  std::vector<std::pair<AVMediaSelectionGroupPtr, AVMediaSelectionOptionPtr>> selected_;
};

}  // namespace platform
