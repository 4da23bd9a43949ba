#pragma once

#include <memory>
#include <vector>

#include "platform/AVFoundation/AVMediaSelectionOption.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// The mutually exclusive options of one kind of media (the audio languages, the subtitles) of an
// asset. Immutable once made; groups are told apart by identity.
class AVMediaSelectionGroup : public NSObject {
 public:
  // defaultOption is kept only when it is one of options.
  AVMediaSelectionGroup(std::vector<AVMediaSelectionOptionPtr> options, bool allowsEmptySelection,
                        AVMediaSelectionOptionPtr defaultOption);

  const std::vector<AVMediaSelectionOptionPtr>& options() const { return options_; }
  // Whether the group may have no option selected (subtitles off).
  bool allowsEmptySelection() const { return allowsEmptySelection_; }
  // The option a new player item selects; none means none is selected at first.
  const AVMediaSelectionOptionPtr& defaultOption() const { return defaultOption_; }
  // Whether option is one of this group's options (by identity).
  bool containsOption(const AVMediaSelectionOptionPtr& option) const;

 private:
  const std::vector<AVMediaSelectionOptionPtr> options_;
  const bool allowsEmptySelection_;
  const AVMediaSelectionOptionPtr defaultOption_;
};

using AVMediaSelectionGroupPtr = std::shared_ptr<const AVMediaSelectionGroup>;

}  // namespace platform
