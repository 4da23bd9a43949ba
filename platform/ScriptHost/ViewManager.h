#pragma once

#include "platform/ScriptHost/ScriptViewManager.h"

namespace platform {

// The host's own component "View": a plain container the script lays out, for example the view a
// player shows its picture in.
class ViewManager : public ScriptViewManager {
 public:
  std::shared_ptr<UIView> makeModuleView() override { return std::make_shared<UIView>(); }
};

}  // namespace platform
