/*
 * Delivers offered sessions to one body, in order, on the stream's serial queue. `finish` runs on
 * the same queue, after earlier offers. It clears the body, so later offers are dropped, and it
 * runs `finished` at most once. `waitUntilDelivered` queues an empty synchronous block as a
 * barrier.
 */
#include "platform/GroupActivities/GroupSessionStream.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/GroupActivities/AnyGroupSession.h"

namespace platform {

GroupSessionStream::GroupSessionStream(std::string activityIdentifier, Body body, std::function<void()> finished)
    : activityIdentifier_(std::move(activityIdentifier)),
      queue_(DispatchQueue::make("GroupActivities.sessions." + activityIdentifier_)),
      body_(std::move(body)),
      finished_(std::move(finished)) {}

void GroupSessionStream::offer(std::shared_ptr<AnyGroupSession> session) {
  queue_->async([self = shared_from_this(), session = std::move(session)] {
    if (self->body_) self->body_(session);
  });
}

void GroupSessionStream::finish() {
  queue_->async([self = shared_from_this()] {
    // The body is cleared first, so offers queued after `finish` do nothing.
    self->body_ = nullptr;
    // The exchange leaves `finished_` empty, so a second `finish` does not run it again.
    if (auto finished = std::exchange(self->finished_, nullptr)) finished();
  });
}

void GroupSessionStream::waitUntilDelivered() { queue_->sync([] {}); }

}  // namespace platform
