#pragma once

#include <functional>
#include <memory>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/UIKit/UIWindowSceneGeometry.h"

namespace platform {

// The error domain of scene requests, and the code of a geometry the app does not allow.
inline constexpr char UISceneErrorDomain[] = "UISceneErrorDomain";
inline constexpr int64_t UISceneErrorCodeGeometryRequestUnsupported = 100;

// The app's one scene, holding its windows (from system version 13 on). Main thread only.
class UIWindowScene : public NSObject {
 public:
  using ErrorHandler = std::function<void(const ErrorPtr&)>;

  // The scene of the running app; none on a system before 13, which has no scenes.
  static std::shared_ptr<UIWindowScene> applicationScene();

  // The orientation of the scene's key window (portrait while it has none).
  UIWindowSceneGeometry effectiveGeometry() const;
  // Turns the key window towards preferences on the main queue, where the app and its top controller
  // allow; otherwise errorHandler (optional) hears why. Available from system version 16 on.
  void requestGeometryUpdate(UIWindowSceneGeometryPreferencesIOS preferences, ErrorHandler errorHandler = nullptr);
};

using UIWindowScenePtr = std::shared_ptr<UIWindowScene>;

}  // namespace platform
