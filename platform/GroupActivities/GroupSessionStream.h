#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class AnyGroupSession;
class DispatchQueue;

// One consumer of the sessions that the system offers for an activity type: each session reaches
// the body in turn on the stream's own queue (never the main thread), and finished runs once when
// the stream ends.
class GroupSessionStream : public std::enable_shared_from_this<GroupSessionStream> {
 public:
  using Body = std::function<void(const std::shared_ptr<AnyGroupSession>&)>;

  GroupSessionStream(std::string activityIdentifier, Body body, std::function<void()> finished);

  const std::string& activityIdentifier() const { return activityIdentifier_; }

  void offer(std::shared_ptr<AnyGroupSession> session);
  // Ends the stream: finished runs after the sessions already offered, then body and finished are released.
  void finish();
  // Waits until everything offered so far has been handed to the body.
  void waitUntilDelivered();

 private:
  const std::string activityIdentifier_;
  const std::shared_ptr<DispatchQueue> queue_;
  Body body_;                        // confined to queue_ once constructed
  std::function<void()> finished_;  // confined to queue_ once constructed
};

}  // namespace platform
