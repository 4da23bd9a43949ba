/*
 * Holds the single Run shared by the test modules, ends the run through the main queue, reaches
 * the app's script host, and turns strings into a script Array.
 */
#include "tests/script/runner/ScriptTestRun.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/ScriptHost/ScriptRootView.h"
#include "platform/UIKit/UIApplication.h"

namespace script_test {

using namespace platform;

Run& run() {
  // Allocated once and never deleted, so it stays valid through exit.
  static auto* instance = new Run;
  return *instance;
}

void stop(int status) {
  run().status = status;
  DispatchQueue::main()->async([] { UIApplication::sharedApplication()->terminate(); });
}

std::shared_ptr<ScriptHost> appHost() {
  auto delegate = run().delegate.lock();
  auto rootView = delegate ? delegate->rootView() : nullptr;
  return rootView ? rootView->host() : nullptr;
}

Array lines(const std::vector<std::string>& from) {
  Array array;
  for (const auto& line : from) array.push_back(line);
  return array;
}

}  // namespace script_test
