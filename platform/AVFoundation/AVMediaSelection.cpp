#include "platform/AVFoundation/AVMediaSelection.h"

#include <algorithm>

namespace platform {

AVMediaSelectionOptionPtr AVMediaSelection::selectedMediaOption(const AVMediaSelectionGroupPtr& group) const {
  auto found = std::find_if(selected_.begin(), selected_.end(), [&](const auto& entry) { return entry.first == group; });
  return found == selected_.end() ? nullptr : found->second;
}

AVMediaSelectionPtr AVMediaSelection::selecting(const AVMediaSelectionOptionPtr& option,
                                                const AVMediaSelectionGroupPtr& group) const {
  auto copy = std::make_shared<AVMediaSelection>(*this);
  auto found = std::find_if(copy->selected_.begin(), copy->selected_.end(),
                            [&](const auto& entry) { return entry.first == group; });
  if (found != copy->selected_.end()) {
    found->second = option;
  } else {
    copy->selected_.emplace_back(group, option);
  }
  return copy;
}

}  // namespace platform
