/*
 * Creates key requests, records each one in the session, and hands it to the delegate later on the
 * delegate queue, so every caller gets the request back before the delegate sees it. Recipients
 * are held weakly and requests strongly, both under mutex_, which is released before any
 * recipient, queue or delegate is called. Persistable requests follow the same path, starting from
 * an existing request's identifier and initialization data. Persistable key updates come from
 * SimulatedKeySystem and reach the delegate the same way.
 */
#include "platform/AVFoundation/AVContentKeySession.h"

#include <stdexcept>

#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "platform/Foundation/SameOwner.h"

namespace platform {

// The methods below call shared_from_this, so a session has to be owned by a shared_ptr, as it is
// here.
std::shared_ptr<AVContentKeySession> AVContentKeySession::make(const std::string& keySystem) {
  return std::make_shared<AVContentKeySession>(keySystem);
}

AVContentKeySession::AVContentKeySession(std::string keySystem) : keySystem_(std::move(keySystem)) {
  // Only an exact match of the string is accepted; any other key system throws before the session
  // exists.
  if (keySystem_ != kAVContentKeySystemFairPlayStreaming) {
    throw std::invalid_argument("unsupported content key system: " + keySystem_);
  }
}

void AVContentKeySession::setDelegate(std::weak_ptr<AVContentKeySessionDelegate> delegate,
                                      std::shared_ptr<DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  delegateQueue_ = std::move(queue);
}

std::shared_ptr<AVContentKeySessionDelegate> AVContentKeySession::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVContentKeySession::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return delegateQueue_;
}

void AVContentKeySession::addContentKeyRecipient(const std::shared_ptr<AVContentKeyRecipient>& recipient) {
  {
    std::lock_guard lock(mutex_);
    recipients_.push_back(recipient);
  }
  // Attached after the lock is released, so the recipient can call back into the session without
  // waiting on mutex_.
  recipient->attachSession(std::static_pointer_cast<AVContentKeySession>(shared_from_this()));
}

void AVContentKeySession::removeContentKeyRecipient(const std::shared_ptr<AVContentKeyRecipient>& recipient) {
  {
    std::lock_guard lock(mutex_);
    // Every held entry that sameOwner matches with recipient is removed, not only the first.
    std::erase_if(recipients_, [&](const std::weak_ptr<AVContentKeyRecipient>& held) {
      return sameOwner(held, recipient);
    });
  }
  recipient->detachSession(this);
}

std::vector<std::shared_ptr<AVContentKeyRecipient>> AVContentKeySession::contentKeyRecipients() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<AVContentKeyRecipient>> live;
  // Expired recipients are skipped here but stay in recipients_.
  for (const auto& held : recipients_) {
    if (auto recipient = held.lock()) live.push_back(std::move(recipient));
  }
  return live;
}

void AVContentKeySession::processContentKeyRequest(Value identifier, std::optional<Data> initializationData,
                                                   const std::optional<Dictionary>&) {
  // A request started this way has no resolution callback and is not returned to the caller.
  startKeyRequest(std::move(identifier), std::move(initializationData), nullptr);
}

std::shared_ptr<AVContentKeyRequest> AVContentKeySession::requestContentKey(Value identifier,
                                                                            AVContentKeyRequest::Resolution onResolved) {
  return startKeyRequest(std::move(identifier), std::nullopt, std::move(onResolved));
}

std::shared_ptr<AVContentKeyRequest> AVContentKeySession::startKeyRequest(Value identifier,
                                                                          std::optional<Data> initializationData,
                                                                          AVContentKeyRequest::Resolution onResolved) {
  // The request holds the session weakly, so open requests do not keep the session alive.
  auto request = std::make_shared<AVContentKeyRequest>(
      std::static_pointer_cast<AVContentKeySession>(shared_from_this()), std::move(identifier),
      std::move(initializationData), std::move(onResolved));
  // Recorded before delivery, so contentKeyRequests lists the request even when no delegate queue
  // is set and the delegate never sees it.
  record(request);
  deliver([request](AVContentKeySessionDelegate& delegate, const std::shared_ptr<AVContentKeySession>& session) {
    delegate.didProvideContentKeyRequest(session, request);
  });
  return request;
}

std::shared_ptr<AVPersistableContentKeyRequest> AVContentKeySession::providePersistableContentKeyRequest(
    const AVContentKeyRequest& original, AVContentKeyRequest::Resolution onResolved) {
  // The persistable request copies the original's identifier and initialization data, so it asks
  // for the same key.
  auto request = std::make_shared<AVPersistableContentKeyRequest>(
      std::static_pointer_cast<AVContentKeySession>(shared_from_this()), original.identifier(),
      original.initializationData(), std::move(onResolved));
  record(request);
  deliver([request](AVContentKeySessionDelegate& delegate, const std::shared_ptr<AVContentKeySession>& session) {
    delegate.didProvidePersistableContentKeyRequest(session, request);
  });
  return request;
}

std::vector<std::shared_ptr<AVContentKeyRequest>> AVContentKeySession::contentKeyRequests() const {
  std::lock_guard lock(mutex_);
  // A copy is returned, so the caller can go through it without holding mutex_.
  return requests_;
}

std::optional<Data> AVContentKeySession::simulatePersistableContentKeyUpdate(const Data& currentKey, Value identifier) {
  auto updated = SimulatedKeySystem::shared().updatedPersistableContentKey(currentKey);
  // A key the simulated key system does not accept yields none and tells the delegate nothing.
  if (!updated) return std::nullopt;
  // The new key and the identifier are captured by value because the call runs later on the
  // delegate queue.
  deliver([key = *updated, identifier = std::move(identifier)](AVContentKeySessionDelegate& delegate,
                                                                const std::shared_ptr<AVContentKeySession>& session) {
    delegate.didUpdatePersistableContentKey(session, key, identifier);
  });
  return updated;
}

void AVContentKeySession::record(const std::shared_ptr<AVContentKeyRequest>& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

void AVContentKeySession::deliver(
    std::function<void(AVContentKeySessionDelegate&, const std::shared_ptr<AVContentKeySession>&)> call) {
  auto queue = delegateQueue();
  // The queue is read when delivery starts; with none set, the call is dropped and never retried.
  if (!queue) return;
  std::weak_ptr<AVContentKeySession> weakSelf = std::static_pointer_cast<AVContentKeySession>(shared_from_this());
  // The block holds the session weakly and looks up the delegate only when it runs, so a session
  // released or a delegate cleared in the meantime ends the call.
  queue->async([weakSelf, call = std::move(call)] {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) call(*delegate, self);
  });
}

}  // namespace platform
