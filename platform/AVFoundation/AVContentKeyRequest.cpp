/*
 * A content key request records one answer. beginAnswer counts every attempt and admits one only
 * while a response is still being requested and the request was not handed on. decide stores
 * status, error and response, then runs the resolution outside the lock. Key request data is made
 * on the global queue and its context kept, so later key bytes are checked against it.
 */
#include "platform/AVFoundation/AVContentKeyRequest.h"

#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/AVStreamingContentKeyOptions.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"

namespace platform {

AVContentKeyRequest::AVContentKeyRequest(std::weak_ptr<AVContentKeySession> session, Value identifier,
                                         std::optional<Data> initializationData, Resolution onResolved)
    : session_(std::move(session)),
      identifier_(std::move(identifier)),
      initializationData_(std::move(initializationData)),
      onResolved_(std::move(onResolved)) {}

AVContentKeyRequestStatus AVContentKeyRequest::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr AVContentKeyRequest::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

int AVContentKeyRequest::answerCount() const {
  std::lock_guard lock(mutex_);
  return answerCount_;
}

std::optional<Data> AVContentKeyRequest::responseData() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::shared_ptr<AVPersistableContentKeyRequest> AVContentKeyRequest::persistableContentKeyRequest() const {
  std::lock_guard lock(mutex_);
  return persistableRequest_;
}

std::optional<ServerPlaybackContext> AVContentKeyRequest::keyRequestContext() const {
  std::lock_guard lock(mutex_);
  return context_;
}

void AVContentKeyRequest::makeStreamingContentKeyRequestData(const Data& appIdentifier, const Data& contentIdentifier,
                                                             const std::optional<Dictionary>& options,
                                                             DataCompletion completion) {
  auto self = std::static_pointer_cast<AVContentKeyRequest>(shared_from_this());
  bool persistent = requiresPersistentKey(options);
  // The block captures copies and self, keeping the request alive; the completion runs on the
  // global queue, not the caller's.
  DispatchQueue::global()->async([self, appIdentifier, contentIdentifier, persistent, completion = std::move(completion)] {
    auto made = SimulatedKeySystem::shared().makeKeyRequestData(appIdentifier, contentIdentifier, persistent);
    if (!made) {
      completion(std::nullopt, made.error());
      return;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->context_ = *made;
    }
    completion(made->serialize(), nullptr);
  });
}

bool AVContentKeyRequest::beginAnswer() {
  std::lock_guard lock(mutex_);
  ++answerCount_;
  // The count rises for refused attempts too.
  return status_ == AVContentKeyRequestStatus::requestingResponse && !handedOn_;
}

void AVContentKeyRequest::decide(ErrorPtr error, std::optional<Data> response) {
  Resolution resolution;
  {
    std::lock_guard lock(mutex_);
    status_ = error ? AVContentKeyRequestStatus::failed : AVContentKeyRequestStatus::receivedResponse;
    error_ = error;
    response_ = std::move(response);
    // onResolved_ is left empty, so a later decide runs no resolution.
    resolution = std::move(onResolved_);
  }
  if (resolution) resolution(error);
}

std::string AVContentKeyRequest::expectedContentId() const {
  if (auto context = keyRequestContext()) return context->contentId;
  // Without a context, a string identifier names the key and gives the content id; any other
  // identifier gives an empty one.
  return identifier_.isString() ? SimulatedKeySystem::contentIdOfKeyIdentifier(identifier_.asString()) : std::string();
}

void AVContentKeyRequest::processContentKeyResponse(const std::shared_ptr<AVContentKeyResponse>& response) {
  if (!beginAnswer()) return;
  // A null response is checked as empty bytes, and the key system's answer decides the status.
  Data keyData = response ? response->fairPlayStreamingKeyResponseData() : Data();
  ErrorPtr error =
      SimulatedKeySystem::shared().acceptContentKeyResponse(keyRequestContext(), expectedContentId(), keyData);
  // The bytes are kept as the response even when the key system refused them.
  decide(std::move(error), std::move(keyData));
}

void AVContentKeyRequest::processContentKeyResponseError(ErrorPtr error) {
  if (!beginAnswer()) return;
  decide(std::move(error), std::nullopt);
}

void AVContentKeyRequest::respondByRequestingPersistableContentKeyRequest() {
  auto session = session_.lock();
  Resolution resolution;
  {
    std::lock_guard lock(mutex_);
    ++answerCount_;
    // Without a live session, or once answered or handed on, nothing is handed on; the attempt is
    // still counted.
    if (!session || status_ != AVContentKeyRequestStatus::requestingResponse || handedOn_) return;
    handedOn_ = true;
    resolution = std::move(onResolved_);
  }
  // The session now holds the resolution; it is called without the lock held.
  auto persistable = session->providePersistableContentKeyRequest(*this, std::move(resolution));
  std::lock_guard lock(mutex_);
  persistableRequest_ = std::move(persistable);
}

Result<Data> AVPersistableContentKeyRequest::persistableContentKeyFromKeyVendorResponse(
    const Data& keyVendorResponse, const std::optional<Dictionary>&) {
  // Builds the persistable key from the context of the key request data; options are not used.
  return SimulatedKeySystem::shared().makePersistableContentKey(keyRequestContext(), keyVendorResponse);
}

}  // namespace platform
