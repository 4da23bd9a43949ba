#include "tests/script/runner/ScriptTestArea.h"

#include <iostream>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "tests/script/runner/ScriptTestRun.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SanitizerDeadline.h"

namespace script_test {
namespace {

using namespace platform;

// The harness's own members: its report, the logs, and waiting for a module's queue.
class ScriptTestHarness : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("report:", &ScriptTestHarness::report, "", true),
        exportScriptMethod("finish:failed:", &ScriptTestHarness::finish),
        exportScriptMethod("systemLog", &ScriptTestHarness::systemLog, "", true),
        exportScriptMethod("printedLines", &ScriptTestHarness::printedLines, "", true),
        exportScriptMethod("forgetRepeatedLogLines", &ScriptTestHarness::forgetRepeatedLogLines, "", true),
        exportScriptMethod("flushModule:resolver:rejecter:", &ScriptTestHarness::flushModule),
    };
  }
  Dictionary moduleConstants() override {
    return {{"baseURL", run().baseURL}, {"slowdown", test_support::kSanitizerSlowdown}};
  }

  // A line of the harness's report, to standard output at once.
  void report(std::string line) { std::cout << line << std::endl; }
  void finish(int64_t passed, int64_t failed) { stop(failed == 0 && passed > 0 ? 0 : 1); }
  Array systemLog() { return lines(run().log->systemLines()); }
  Array printedLines() { return lines(run().log->printedLines()); }
  // The system log writes every line again until a burst of one kind is summarised, as at launch.
  void forgetRepeatedLogLines() { Log::forgetRepeatedLines(); }
  // Resolves once the method queue of a module ran what it holds now (a listener count, a setting).
  void flushModule(std::string name, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto module = host ? host->module(name) : nullptr;
    if (!module) return reject("E_MODULE", "no module named " + name, nullptr);
    module->methodQueue()->async([resolve] { DispatchQueue::main()->async([resolve] { resolve(); }); });
  }
};

}  // namespace

ScriptTestArea harnessArea() { return scriptTestArea<ScriptTestHarness>(); }

}  // namespace script_test
