// Runs one script test file inside the app as it launches: the app delegate's launch road with every
// module registered, a temporary home, the default simulated device, the app's simulated store, and a
// loopback server over the fixtures. The harness (support/Harness.js) runs before the file; a test-only module, ScriptTest,
// gives the script what it cannot do itself, one area per file in runner/. Prints the harness's report and
// "N passed, N failed"; exits 1 when a test failed, the file threw, or the run took too long.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/ScriptRootView.h"
#include "platform/UIKit/UIApplication.h"
#include "tests/script/runner/ScriptTestArea.h"
#include "tests/script/runner/ScriptTestRun.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace platform;
using script_test::run;
using script_test::stop;

// The whole file's limit, longer in sanitizer builds as every deadline is.
const auto kTimeLimit = test_support::scaledDeadline(std::chrono::seconds(60));

// Every area of the ScriptTest module, in the order their members are listed.
const std::vector<script_test::ScriptTestArea>& scriptTestAreas() {
  static const auto* areas = new std::vector<script_test::ScriptTestArea>{
      script_test::harnessArea(),  script_test::appArea(),     script_test::deviceArea(),
      script_test::serversArea(),  script_test::playbackArea(), script_test::groupWatchArea(),
      script_test::castArea(),     script_test::storeArea(),    script_test::servicesArea(),
      script_test::imagesArea(),
  };
  return *areas;
}

// What a script test needs that a script cannot do itself: the members and constants of every area.
// Its methods run on the main queue, the synchronous ones on the script's thread.
class ScriptTestModule : public ScriptModule {
 public:
  static std::string scriptModuleName() { return "ScriptTest"; }
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    std::vector<ScriptMethodDescriptor> methods;
    for (const auto& area : scriptTestAreas()) methods.insert(methods.end(), area.methods.begin(), area.methods.end());
    return methods;
  }
  std::shared_ptr<DispatchQueue> moduleMethodQueue() override { return DispatchQueue::main(); }
  Dictionary moduleConstants() override {
    Dictionary constants;
    for (const auto& area : scriptTestAreas()) {
      for (const auto& [name, value] : area.constants()) constants.set(name, value);
    }
    return constants;
  }
};
SCRIPT_REGISTER_MODULE(ScriptTestModule);

// The app's delegate, which also runs the harness before the app's bundle (the test file).
class TestAppDelegate : public veltaro::AppDelegate {
 public:
  explicit TestAppDelegate(std::string harness) : harness_(std::move(harness)) {}

  bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                const std::optional<Dictionary>& launchOptions) override {
    bool launched = AppDelegate::applicationDidFinishLaunchingWithOptions(application, launchOptions);
    // Queued on the script queue now; the bundle is queued once the launch handler is done.
    if (rootView()) rootView()->host()->evaluateScript(harness_, "Harness.js");
    return launched;
  }

 private:
  std::string harness_;
};

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) return std::nullopt;
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: script_test_runner FILE.js\n";
    return 2;
  }
  std::filesystem::path testFile = std::filesystem::absolute(argv[1]);
  auto harness = readFile(VELTARO_SOURCE_DIR "/tests/script/support/Harness.js");
  if (!harness || !std::filesystem::is_regular_file(testFile)) {
    std::cerr << "script_test_runner: cannot read " << (harness ? testFile.string() : "the harness") << "\n";
    return 2;
  }

  test_support::AppInstallation installation;
  test_support::DeviceProfileScope device;
  test_support::StoreSimulationScope store;
  run().store = &store;
  test_support::LoopbackServer server;
  server.start();
  run().baseURL = server.url("/");
  run().licenseEndpoint = std::make_unique<LicenseServerEndpoint>();
  if (!run().licenseEndpoint->start()) {
    std::cerr << "script_test_runner: the licence server cannot listen\n";
    return 2;
  }
  run().server = &server;
  run().home = installation.home();
  run().testFile = testFile;
  run().log = std::make_unique<test_support::LogCapture>();
  Bundle::setMain(std::make_shared<Bundle>(VELTARO_SOURCE_DIR "/Veltaro/Resources",
                                           std::map<std::string, std::string>{{"main.jsbundle", testFile.string()}}));

  ScriptHost::setBundleFailureHandler([](const std::string& description) {
    std::cout << "not ok - " << description << std::endl;
    stop(1);
  });
  DispatchQueue::main()->asyncAfter(kTimeLimit, [] {
    std::cout << "not ok - the tests did not finish within " << kTimeLimit.count() / 1000 << " seconds" << std::endl;
    stop(1);
  });
  auto delegate = std::make_shared<TestAppDelegate>(*harness);
  run().delegate = delegate;
  UIApplicationMain(argc, argv, [delegate] { return delegate; });
  if (run().castReceiver) run().castReceiver->stop();
  ScriptHost::setBundleFailureHandler(nullptr);
  run().servers.clear();
  run().licenseEndpoint.reset();

  if (run().status != 0) {
    std::cerr << "-- what the app logged --\n" << run().log->allText() << "\n";
  }
  return run().status;
}
