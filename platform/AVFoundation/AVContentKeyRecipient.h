#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class AVContentKeySession;

// Content that takes its keys from content key sessions (a URL asset). A recipient asks the session it
// was added to last for the keys its playlists name.
class AVContentKeyRecipient {
 public:
  virtual ~AVContentKeyRecipient() = default;

  // The live session this recipient was added to last; null when there is none.
  std::shared_ptr<AVContentKeySession> contentKeySession() const;

 private:
  friend class AVContentKeySession;
  void attachSession(const std::shared_ptr<AVContentKeySession>& session);
  void detachSession(const AVContentKeySession* session);

  struct AttachedSession {
    const AVContentKeySession* identity;
    std::weak_ptr<AVContentKeySession> session;
  };
  mutable std::mutex mutex_;  // guards sessions_; never held while calling out
  std::vector<AttachedSession> sessions_;
};

}  // namespace platform
