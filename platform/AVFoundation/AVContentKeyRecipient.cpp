/*
 * Keeps the sessions this recipient was attached to, oldest first, each with a raw pointer for
 * matching and a weak pointer for use.
 */
#include "platform/AVFoundation/AVContentKeyRecipient.h"

namespace platform {

std::shared_ptr<AVContentKeySession> AVContentKeyRecipient::contentKeySession() const {
  std::lock_guard lock(mutex_);
  // Searching from the back gives the latest attached session still alive, skipping expired ones.
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
    if (auto session = it->session.lock()) return session;
  }
  return nullptr;
}

void AVContentKeyRecipient::attachSession(const std::shared_ptr<AVContentKeySession>& session) {
  std::lock_guard lock(mutex_);
  // Re-attaching a session moves it to the back, making it the latest.
  std::erase_if(sessions_, [&](const AttachedSession& held) { return held.identity == session.get(); });
  sessions_.push_back({session.get(), session});
}

void AVContentKeyRecipient::detachSession(const AVContentKeySession* session) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const AttachedSession& held) { return held.identity == session; });
}

}  // namespace platform
