/*
 * Registers ViewManager with the script host's module registry through SCRIPT_REGISTER_MODULE.
 */
#include "platform/ScriptHost/ViewManager.h"

#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace platform {

SCRIPT_REGISTER_MODULE(ViewManager);

}  // namespace platform
