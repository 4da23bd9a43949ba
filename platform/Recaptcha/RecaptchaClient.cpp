/*
 * Executing an action asks the installed service synchronously. A token or an error goes to the
 * completion on a global queue. Silence instead arms a timer on the shared clock, which later
 * delivers a timeout error. With no service installed, the result is a network error rather than
 * silence.
 */
#include "platform/Recaptcha/RecaptchaClient.h"


#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Recaptcha/RecaptchaError.h"
#include "platform/Recaptcha/RecaptchaService.h"

namespace platform {

std::shared_ptr<RecaptchaClient> RecaptchaClient::getClient(std::string siteKey) {
  return std::make_shared<RecaptchaClient>(std::move(siteKey));
}

void RecaptchaClient::execute(const RecaptchaAction& action, Completion completion, std::chrono::milliseconds timeout) {
  // The time-out runs from the moment the action is handed over.
  auto clock = Clock::shared();
  // With the clock at 5000 ms and the default timeout, the deadline is 15000 ms.
  const Clock::Duration deadline = clock->now() + timeout;
  auto service = RecaptchaService::installed();
  std::optional<Result<std::string>> answer =
      service ? service->execute(siteKey_, action.action())
              : Result<std::string>(RecaptchaError::make(RecaptchaErrorCode::networkError, "Network error",
                                                         "The reCAPTCHA service cannot be reached."));
  if (answer) {
    // The completion is moved into the task, so it runs once and never on the caller's thread.
    DispatchQueue::global()->async([token = std::move(*answer), completion = std::move(completion)] {
      if (token) {
        completion(*token, nullptr);
      } else {
        completion(std::nullopt, token.error());
      }
    });
    return;
  }
  // Only the case where the service did not answer gets here; the completion waits until the
  // shared clock reaches the deadline.
  clock->schedule(deadline, [completion = std::move(completion)] {
    DispatchQueue::global()->async([completion] {
      completion(std::nullopt, RecaptchaError::make(RecaptchaErrorCode::timeout, "Timed out",
                                                    "The reCAPTCHA service did not answer in time."));
    });
  });
}

}  // namespace platform
