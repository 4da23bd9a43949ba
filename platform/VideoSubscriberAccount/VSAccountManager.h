#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"
#include "platform/VideoSubscriberAccount/VSAccountAccessStatus.h"
#include "platform/VideoSubscriberAccount/VSAccountManagerDelegate.h"
#include "platform/VideoSubscriberAccount/VSAccountMetadata.h"
#include "platform/VideoSubscriberAccount/VSAccountMetadataRequest.h"
#include "platform/VideoSubscriberAccount/VSAccountProviderService.h"

namespace platform {

// The option of an access check that lets the system ask the user (a Boolean).
inline constexpr char VSCheckAccessOptionPrompt[] = "VSCheckAccessOptionPrompt";
// The URL that opens the system's TV-provider settings.
inline constexpr char VSOpenTVProviderSettingsURLString[] = "tv-provider-settings:";

// The app's door to the device's TV-provider account. Answers arrive on a global queue.
class VSAccountManager : public NSObject {
 public:
  using AccessCompletion = std::function<void(VSAccountAccessStatus status, ErrorPtr error)>;
  using MetadataCompletion = std::function<void(std::optional<VSAccountMetadata> metadata, ErrorPtr error)>;

  // Held weakly; any thread.
  void setDelegate(const std::shared_ptr<VSAccountManagerDelegate>& delegate);
  std::shared_ptr<VSAccountManagerDelegate> delegate() const;

  // The app's access to the account; with the prompt option on and nothing decided, the user is asked.
  void checkAccessStatusWithOptions(const Dictionary& options, AccessCompletion completion);
  // Answers request: the signed-in account, or, when interruption is allowed and the delegate shows the
  // sign-in screen, the account the user signs in with there; an error when access is not granted, the
  // provider fails, or the user cancels or picks a provider the app does not take.
  void enqueueAccountMetadataRequest(VSAccountMetadataRequest request, MetadataCompletion completion);

 private:
  void answerRequest(const VSAccountMetadataRequest& request, const MetadataCompletion& completion);
  void showSignInScreen(const VSAccountMetadataRequest& request, const std::shared_ptr<VSAccountManagerDelegate>& delegate,
                        const MetadataCompletion& completion);
  void finishSignIn(const VSAccountMetadataRequest& request, const VSAccountProviderService::SignInChoice& choice,
                    const MetadataCompletion& completion);
  std::shared_ptr<VSAccountManager> self();

  mutable std::mutex mutex_;  // guards delegate_; never held while calling out
  std::weak_ptr<VSAccountManagerDelegate> delegate_;
};

using VSAccountManagerPtr = std::shared_ptr<VSAccountManager>;

}  // namespace platform
