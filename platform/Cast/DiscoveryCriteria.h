#pragma once

#include <string>
#include <vector>

namespace platform {

// Which receiver applications discovery looks for: one application id, or an ordered set of them.
class DiscoveryCriteria {
 public:
  explicit DiscoveryCriteria(std::string applicationID) : applicationIDs_{std::move(applicationID)} {}

  // Whether this version of the library takes an ordered set of ids (it does).
  static bool respondsToInitWithApplicationIDs() { return true; }
  // Makes the criteria anew from the ordered set; duplicates keep their first place.
  void initWithApplicationIDs(const std::vector<std::string>& applicationIDs);

  const std::vector<std::string>& applicationIDs() const { return applicationIDs_; }
  // The id a session launches unless the session options name another.
  const std::string& primaryApplicationID() const { return applicationIDs_.front(); }

 private:
  std::vector<std::string> applicationIDs_;
};

}  // namespace platform
