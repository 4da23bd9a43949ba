/*
 * Looks up a group's selected option by comparing group pointers by identity; the first matching
 * entry wins.
 */
#include "platform/AVFoundation/AVMediaSelection.h"

#include <algorithm>

namespace platform {

AVMediaSelectionOptionPtr AVMediaSelection::selectedMediaOption(const AVMediaSelectionGroupPtr& group) const {
  auto found = std::find_if(selected_.begin(), selected_.end(), [&](const Entry& entry) { return entry.first == group; });
  return found == selected_.end() ? nullptr : found->second;
}

}  // namespace platform
