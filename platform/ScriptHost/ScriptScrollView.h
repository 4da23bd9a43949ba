#pragma once

#include <string>

#include "platform/UIKit/UIScrollView.h"

namespace platform {

// The scroll view that the host's scroll component places in its container.
class ScriptScrollView : public UIScrollView {
 public:
  static constexpr char kClassName[] = "ScriptScrollView";
  std::string className() const override { return kClassName; }
};

}  // namespace platform
