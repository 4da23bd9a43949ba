#include "platform/VideoSubscriberAccount/VSSignInViewController.h"

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {
namespace {

// Hands its screen to the user when it first appears.
class SignInView : public UIView {
 public:
  explicit SignInView(std::function<void()> onScreen) : onScreen_(std::move(onScreen)) {}

 protected:
  void didMoveToWindow() override {
    if (!window() || !onScreen_) return;
    DispatchQueue::main()->async(std::move(onScreen_));
    onScreen_ = nullptr;
  }

 private:
  std::function<void()> onScreen_;
};

}  // namespace

void VSSignInViewController::loadView() { setView(std::make_shared<SignInView>(std::move(onScreen_))); }

}  // namespace platform
