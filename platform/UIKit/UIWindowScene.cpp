/*
 * Backs the app's window scene with its key window. The scene exists only from system version 13;
 * its geometry is the key window's orientation. A geometry request turns that window later on the
 * main queue and tells the error handler when it cannot.
 */
#include "platform/UIKit/UIWindowScene.h"

#include <stdexcept>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

std::shared_ptr<UIWindowScene> UIWindowScene::applicationScene() {
  // Allocated once and never freed, so every call returns the same scene, even during static
  // destruction.
  static auto* scene = new std::shared_ptr<UIWindowScene>(std::make_shared<UIWindowScene>());
  // Below version 13 this returns null, though the scene object already exists.
  return UIDevice::currentDevice()->isSystemVersionAtLeast("13.0") ? *scene : nullptr;
}

UIWindowSceneGeometry UIWindowScene::effectiveGeometry() const {
  auto window = UIWindow::keyWindow();
  return {window ? window->interfaceOrientation() : UIInterfaceOrientation::portrait};
}

void UIWindowScene::requestGeometryUpdate(UIWindowSceneGeometryPreferencesIOS preferences,
                                          ErrorHandler errorHandler) {
  if (!UIDevice::currentDevice()->isSystemVersionAtLeast("16.0")) {
    // The platform raises on a selector the system does not have yet.
    throw std::logic_error("UIWindowScene: requestGeometryUpdate needs system version 16");
  }
  DispatchQueue::main()->async([preferences, errorHandler = std::move(errorHandler)] {
    auto window = UIWindow::keyWindow();
    // A true result ends the request silently; having no key window counts as a failure and
    // reaches the handler.
    if (window && window->turnInterfaceWithin(preferences.interfaceOrientations)) return;
    if (errorHandler) {
      errorHandler(Error::make(UISceneErrorDomain, UISceneErrorCodeGeometryRequestUnsupported,
                               {{kNSLocalizedDescriptionKey, "None of the requested orientations are supported by "
                                                             "the view controller."}}));
    }
  });
}

}  // namespace platform
