#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URLSession.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptCall.h"
#include "platform/ScriptHost/ScriptModuleClass.h"

namespace platform {

class ScriptModuleHolder;

// An exported method as the host resolved it once for the script engine; valid while the host lives.
struct ScriptMethodTarget {
  ScriptModuleHolder* holder = nullptr;
  const ScriptMethodDescriptor* descriptor = nullptr;
  std::shared_ptr<const std::string> name;  // "Module.method", for messages; shared by the calls
};

// What the script engine needs of its host, and no more.
class ScriptEngineHost {
 public:
  virtual ~ScriptEngineHost() = default;

  virtual std::vector<std::string> moduleNames() const = 0;
  // A module's constants, read once.
  virtual Dictionary constants(const std::string& moduleName) = 0;
  // The exported methods of a module, resolved; empty for an unknown module.
  virtual std::vector<ScriptMethodTarget> methodTargets(const std::string& moduleName) const = 0;
  // Runs a resolved method with arguments the engine sorted by the method's parameter kinds; fails
  // with why, without calling, when the host is gone or the arguments do not fit the method's types.
  // A promise call that joins a batch with its promise's slot is bound where it runs: arguments that
  // do not fit reject its promise there.
  virtual Result<void, std::string> callMethod(const ScriptMethodTarget& target, ScriptCall call) = 0;

  // The session the script's fetch uses. Any thread.
  virtual URLSessionPtr networkSession() = 0;

  // The class of the view manager of a component, or none.
  virtual std::shared_ptr<const ScriptModuleClass> viewManagerClass(const std::string& viewName) const = 0;
  // The script's view operations, each run later on the main queue, in order.
  virtual int64_t createView(const std::string& viewName, Dictionary properties) = 0;
  virtual void updateView(int64_t tag, Dictionary properties) = 0;
  virtual void setViewFrame(int64_t tag, CGRect frame) = 0;
  virtual void addChildView(int64_t parentTag, int64_t childTag) = 0;
  virtual void removeView(int64_t tag) = 0;
};

}  // namespace platform
