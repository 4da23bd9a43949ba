/*
 * Builds a group, keeping its default option only when that exact option object is one of the
 * group's options.
 */
#include "platform/AVFoundation/AVMediaSelectionGroup.h"

#include <algorithm>

namespace platform {

AVMediaSelectionGroup::AVMediaSelectionGroup(std::vector<AVMediaSelectionOptionPtr> options, bool allowsEmptySelection,
                                             AVMediaSelectionOptionPtr defaultOption)
    : options_(std::move(options)),
      allowsEmptySelection_(allowsEmptySelection),
      defaultOption_(containsOption(defaultOption) ? std::move(defaultOption) : nullptr) {}

bool AVMediaSelectionGroup::containsOption(const AVMediaSelectionOptionPtr& option) const {
  // A null option is never contained, so a null default stays null.
  return option && std::find(options_.begin(), options_.end(), option) != options_.end();
}

}  // namespace platform
