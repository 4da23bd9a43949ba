#pragma once

#include "platform/UIKit/UIInterfaceOrientation.h"

namespace platform {

// What a window scene shows now.
struct UIWindowSceneGeometry {
  UIInterfaceOrientation interfaceOrientation = UIInterfaceOrientation::portrait;
};

// What an app asks a window scene to show: the interface orientations it wants.
struct UIWindowSceneGeometryPreferencesIOS {
  UIInterfaceOrientationMask interfaceOrientations = 0;
};

}  // namespace platform
