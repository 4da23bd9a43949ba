/*
 * Answers TV-provider account requests from whichever provider service is installed, always on a
 * global queue. An access check reads the service's status and may ask the user while it is
 * undecided. A metadata request checks the service, any queued failure and access, then returns
 * the signed-in account's metadata when its provider is supported. Otherwise, with interruption
 * allowed and a live delegate, the delegate presents a sign-in controller. That controller's
 * callback reads the user's choice, dismisses the screen and passes the choice to finishSignIn,
 * which signs in and answers with metadata or an error.
 */
#include "platform/VideoSubscriberAccount/VSAccountManager.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/VideoSubscriberAccount/VSError.h"
#include "platform/VideoSubscriberAccount/VSSignInViewController.h"

namespace platform {
namespace {

ErrorPtr accountError(VSErrorCode code, Dictionary userInfo = {}) {
  return Error::make(VSErrorDomain, static_cast<int64_t>(code), std::move(userInfo));
}

ErrorPtr unsupportedProvider(const std::string& identifier) {
  // The error carries the rejected identifier under VSErrorInfoKeyUnsupportedProviderIdentifier.
  return accountError(VSErrorCode::unsupportedProvider, {{VSErrorInfoKeyUnsupportedProviderIdentifier, identifier}});
}

bool supports(const VSAccountMetadataRequest& request, const std::string& identifier) {
  const auto& supported = request.supportedAccountProviderIdentifiers;
  // An empty list accepts every provider; for example, the list {"a"} accepts "a" and rejects "b".
  return supported.empty() || std::find(supported.begin(), supported.end(), identifier) != supported.end();
}

// The parts of account that request asks for.
VSAccountMetadata metadataOf(const VSAccountProviderService::Account& account, const VSAccountMetadataRequest& request,
                             VSAccountProviderService& service) {
  VSAccountMetadata metadata;
  if (request.includeAccountProviderIdentifier) metadata.accountProviderIdentifier = account.providerIdentifier;
  if (request.includeAuthenticationExpirationDate) {
    metadata.authenticationExpirationDate = account.authenticationExpirationDate;
  }
  // A present but empty attribute list is treated like none, so the service is queried only when
  // at least one name is asked for.
  if (request.attributeNames && !request.attributeNames->empty()) {
    metadata.SAMLAttributeQueryResponse = service.samlAttributeQueryResponse(account, request);
  }
  return metadata;
}

}  // namespace

void VSAccountManager::setDelegate(const std::shared_ptr<VSAccountManagerDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

std::shared_ptr<VSAccountManagerDelegate> VSAccountManager::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<VSAccountManager> VSAccountManager::self() {
  return std::static_pointer_cast<VSAccountManager>(shared_from_this());
}

void VSAccountManager::checkAccessStatusWithOptions(const Dictionary& options, AccessCompletion completion) {
  auto prompt = options.find(VSCheckAccessOptionPrompt);
  // The prompt counts only when it is present, a Boolean and true; any other value means the user
  // is not asked.
  bool mayAsk = prompt && prompt->isBool() && prompt->asBool();
  DispatchQueue::global()->async([mayAsk, completion = std::move(completion)] {
    auto service = VSAccountProviderService::installed();
    // With no installed service the status is notDetermined, not an error.
    auto status = service ? service->accessStatus() : VSAccountAccessStatus::notDetermined;
    // Asks only while undecided, so a decided status is returned unchanged.
    if (service && mayAsk && status == VSAccountAccessStatus::notDetermined) status = service->askForAccess();
    completion(status, nullptr);
  });
}

void VSAccountManager::enqueueAccountMetadataRequest(VSAccountMetadataRequest request, MetadataCompletion completion) {
  // Capturing self keeps the manager alive until the request is answered.
  DispatchQueue::global()->async([self = self(), request = std::move(request), completion = std::move(completion)] {
    self->answerRequest(request, completion);
  });
}

void VSAccountManager::answerRequest(const VSAccountMetadataRequest& request, const MetadataCompletion& completion) {
  auto service = VSAccountProviderService::installed();
  // Without a service the answer is empty metadata with no error.
  if (!service) return completion(VSAccountMetadata{}, nullptr);
  // A failure queued on the service wins before access is even checked.
  if (auto failure = service->takeRequestFailure()) return completion(std::nullopt, failure);
  auto status = service->accessStatus();
  if (status == VSAccountAccessStatus::notDetermined && request.isInterruptionAllowed) status = service->askForAccess();
  // restricted, denied, and an undecided status without leave to ask all end in accessNotGranted.
  if (status != VSAccountAccessStatus::granted) return completion(std::nullopt, accountError(VSErrorCode::accessNotGranted));
  auto account = service->signedInAccount();
  // A signed-in account whose provider the request does not support is treated like no account and
  // goes on to sign-in.
  if (account && supports(request, account->providerIdentifier)) {
    return completion(metadataOf(*account, request, *service), nullptr);
  }
  auto delegate = this->delegate();
  // Without leave to interrupt, or an app to show the screen, the user cannot sign in now.
  if (!request.isInterruptionAllowed || !delegate) return completion(VSAccountMetadata{}, nullptr);
  // From here on, completion is called later from finishSignIn, not before this method returns.
  showSignInScreen(request, delegate, completion);
}

void VSAccountManager::showSignInScreen(const VSAccountMetadataRequest& request,
                                        const std::shared_ptr<VSAccountManagerDelegate>& delegate,
                                        const MetadataCompletion& completion) {
  // The callback holds the controller only weakly, since a strong capture would make the
  // controller own itself. The slot is filled after construction because the callback must exist
  // first.
  auto screen = std::make_shared<std::weak_ptr<VSSignInViewController>>();
  auto controller = std::make_shared<VSSignInViewController>([self = self(), request, completion, screen] {
    auto service = VSAccountProviderService::installed();
    auto choice = service ? service->signInChoice(request) : VSAccountProviderService::SignInChoice{};
    // The choice is read on the callback's thread; dismissal and finishing then move to a global
    // queue.
    DispatchQueue::global()->async([self, request, completion, screen, choice] {
      if (auto delegate = self->delegate()) {
        // Dismissal is skipped when the delegate or the controller is already gone; the sign-in
        // still finishes.
        if (auto shown = screen->lock()) delegate->accountManagerDismissViewController(*self, shown);
      }
      self->finishSignIn(request, choice, completion);
    });
  });
  *screen = controller;
  delegate->accountManagerPresentViewController(*this, controller);
}

void VSAccountManager::finishSignIn(const VSAccountMetadataRequest& request,
                                    const VSAccountProviderService::SignInChoice& choice,
                                    const MetadataCompletion& completion) {
  using Answer = VSAccountProviderService::SignInAnswer;
  auto service = VSAccountProviderService::installed();
  // A missing service is reported as a cancellation.
  if (!service || choice.answer == Answer::cancel) {
    return completion(std::nullopt, accountError(VSErrorCode::userCancelled));
  }
  if (choice.answer == Answer::denyAccess) {
    service->denyAccess();
    return completion(std::nullopt, accountError(VSErrorCode::accessNotGranted));
  }
  auto delegate = this->delegate();
  // Rejects on the user's answer, on a provider outside the request's supported list, or on a
  // delegate that refuses it; with no delegate there is no refusal.
  if (choice.answer == Answer::providerNotAllowed || !supports(request, choice.providerIdentifier) ||
      (delegate && !delegate->accountManagerShouldAuthenticateAccountProviderWithIdentifier(*this,
                                                                                           choice.providerIdentifier))) {
    return completion(std::nullopt, unsupportedProvider(choice.providerIdentifier));
  }
  service->signIn(choice.providerIdentifier);
  auto account = service->signedInAccount();
  // A sign-in that leaves no signed-in account is reported as providerRejected.
  if (!account) return completion(std::nullopt, accountError(VSErrorCode::providerRejected));
  completion(metadataOf(*account, request, *service), nullptr);
}

}  // namespace platform
