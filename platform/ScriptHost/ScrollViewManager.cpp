/*
 * Registers the scroll component's manager. Each call to makeModuleView gives a new
 * ScriptScrollView.
 */
#include "platform/ScriptHost/ScrollViewManager.h"

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/ScriptScrollView.h"

namespace platform {

SCRIPT_REGISTER_MODULE(ScrollViewManager);

std::shared_ptr<UIView> ScrollViewManager::makeModuleView() { return std::make_shared<ScriptScrollView>(); }

}  // namespace platform
