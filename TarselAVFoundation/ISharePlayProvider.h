#pragma once

#include <memory>

namespace tarsel {

class SharePlaySession;

// How a player holds its group-watching coordination.
class ISharePlayProvider {
 public:
  virtual ~ISharePlayProvider() = default;

  // Has the session follow the group session that the coordinator publishes.
  virtual void setGroupSession() = 0;
  virtual std::shared_ptr<SharePlaySession> getSharePlaySession() const = 0;
};

}  // namespace tarsel
