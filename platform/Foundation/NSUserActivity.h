#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Something the user was doing that the app can continue: a page it shows, a web link it opens.
// Its fields belong to the main thread; the record of the current activity is safe from any thread.
class NSUserActivity : public NSObject {
 public:
  explicit NSUserActivity(std::string activityType) : activityType_(std::move(activityType)) {}

  const std::string& activityType() const { return activityType_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::optional<URL>& webpageURL() const { return webpageURL_; }
  void setWebpageURL(std::optional<URL> url) { webpageURL_ = std::move(url); }
  const Dictionary& userInfo() const { return userInfo_; }
  void setUserInfo(Dictionary userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& externalMediaContentIdentifier() const { return externalMediaContentIdentifier_; }
  void setExternalMediaContentIdentifier(std::string identifier) {
    externalMediaContentIdentifier_ = std::move(identifier);
  }

  // Makes this the activity the system offers to continue (on other devices, in the TV app).
  void becomeCurrent();
  // Stops being the current activity, if it is.
  void resignCurrent();
  // Ends the activity for good: it stops being current and cannot become current again.
  void invalidate();
  bool isInvalidated() const;

  // Simulation: the activity the system offers now, or none.
  static std::shared_ptr<NSUserActivity> currentActivity();

 private:
  std::string activityType_;
  std::string title_;
  std::optional<URL> webpageURL_;
  Dictionary userInfo_;
  std::string externalMediaContentIdentifier_;
  bool invalidated_ = false;  // guarded by the current-activity record's lock
};

using NSUserActivityPtr = std::shared_ptr<NSUserActivity>;

}  // namespace platform
