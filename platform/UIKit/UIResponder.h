#pragma once

#include <memory>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/UIKit/UIPress.h"
#include "platform/UIKit/UIPressesEvent.h"

namespace platform {

// A link of the responder chain: press messages not handled here go to the next responder.
class UIResponder : public NSObject {
 public:
  virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

  virtual void pressesBegan(const UIPressSet& presses, const UIPressesEventPtr& event);
  virtual void pressesChanged(const UIPressSet& presses, const UIPressesEventPtr& event);
  virtual void pressesEnded(const UIPressSet& presses, const UIPressesEventPtr& event);
  virtual void pressesCancelled(const UIPressSet& presses, const UIPressesEventPtr& event);

  // The activity this responder stands for (a page the user looks at); main thread.
  const NSUserActivityPtr& userActivity() const { return userActivity_; }
  void setUserActivity(NSUserActivityPtr activity) { userActivity_ = std::move(activity); }

 private:
  NSUserActivityPtr userActivity_;
};

using UIResponderPtr = std::shared_ptr<UIResponder>;

}  // namespace platform
