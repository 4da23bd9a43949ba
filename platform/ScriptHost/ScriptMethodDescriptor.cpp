/*
 * Derives a method's script name, from the selector when none was given.
 */
#include "platform/ScriptHost/ScriptMethodDescriptor.h"

namespace platform {

std::string ScriptMethodDescriptor::name() const {
  if (!scriptName.empty()) return scriptName;
  return selector.substr(0, selector.find(':'));
}

}  // namespace platform
