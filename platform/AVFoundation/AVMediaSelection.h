#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/AVFoundation/AVMediaSelectionGroup.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Which option is selected in each media-selection group of an asset. Immutable: a change makes a
// new selection.
class AVMediaSelection : public NSObject {
 public:
  using Entry = std::pair<AVMediaSelectionGroupPtr, AVMediaSelectionOptionPtr>;

  AVMediaSelection() = default;
  // One entry per group; an entry's option may be none (nothing selected there).
  explicit AVMediaSelection(std::vector<Entry> selected) : selected_(std::move(selected)) {}

  // The option selected in group; none when nothing is selected there or group is not part of it.
  AVMediaSelectionOptionPtr selectedMediaOption(const AVMediaSelectionGroupPtr& group) const;
  // Every group with its selected option, in the order given.
  const std::vector<Entry>& entries() const { return selected_; }

 private:
  const std::vector<Entry> selected_{};
};

using AVMediaSelectionPtr = std::shared_ptr<const AVMediaSelection>;

}  // namespace platform
