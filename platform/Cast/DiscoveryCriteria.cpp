/*
 * Rebuilds the ordered list of application ids from a set, keeping each id at its first place.
 */
#include "platform/Cast/DiscoveryCriteria.h"

#include <algorithm>

namespace platform {

void DiscoveryCriteria::initWithApplicationIDs(const std::vector<std::string>& applicationIDs) {
  // An empty set keeps the current ids, so primaryApplicationID always has a front element.
  if (applicationIDs.empty()) return;
  applicationIDs_.clear();
  for (const auto& id : applicationIDs) {
    if (std::find(applicationIDs_.begin(), applicationIDs_.end(), id) == applicationIDs_.end()) applicationIDs_.push_back(id);
  }
}

}  // namespace platform
