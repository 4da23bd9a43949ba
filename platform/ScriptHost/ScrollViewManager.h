#pragma once

#include <memory>

#include "platform/ScriptHost/ScriptViewManager.h"

namespace platform {

// The host's scroll component "ScrollView": its views are ScriptScrollViews.
class ScrollViewManager : public ScriptViewManager {
 public:
  std::shared_ptr<UIView> makeModuleView() override;
};

}  // namespace platform
