#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptMethodDescriptor.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace script_test {

// One area of the ScriptTest module: members a module class of its own declares (so they export as
// any module's do), offered by ScriptTest as its own, and the constants the area adds.
struct ScriptTestArea {
  std::vector<platform::ScriptMethodDescriptor> methods;
  std::function<platform::Dictionary()> constants;
};

// The one Area of the process, made on first use. An area keeps what must last in run(), so one
// instance serves every call.
template <class Area>
Area& scriptTestAreaInstance() {
  static auto* const area = new std::shared_ptr<Area>(std::make_shared<Area>());
  return **area;
}

// The area of Area: its members run on scriptTestAreaInstance<Area>(), whichever module the host
// calls them on.
template <class Area>
ScriptTestArea scriptTestArea() {
  ScriptTestArea made;
  made.methods = Area::scriptMethods();
  for (auto& method : made.methods) {
    method.bind = [bind = std::move(method.bind)](platform::ScriptMethodArguments& arguments) {
      auto binding = bind(arguments);
      if (!binding) return binding;
      return platform::ScriptMethodBinding(std::function<platform::Value(platform::ScriptModule&)>(
          [run = std::move(*binding)](platform::ScriptModule&) { return run(scriptTestAreaInstance<Area>()); }));
    };
  }
  made.constants = [] { return scriptTestAreaInstance<Area>().moduleConstants(); };
  return made;
}

// The areas, one file each.
ScriptTestArea harnessArea();
ScriptTestArea appArea();
ScriptTestArea deviceArea();
ScriptTestArea serversArea();
ScriptTestArea playbackArea();
ScriptTestArea groupWatchArea();
ScriptTestArea castArea();
ScriptTestArea storeArea();
ScriptTestArea servicesArea();
ScriptTestArea imagesArea();

}  // namespace script_test
