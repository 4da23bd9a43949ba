#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Veltaro/AppDelegate.h"
#include "Veltaro/LaunchOptions.h"
#include "Veltaro/ScriptWatchdog.h"
#include "platform/Device/DeviceProfile.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/Simulation/SimulatedStore.h"
#include "platform/Simulation/SimulatedWorld.h"
#include "platform/UIKit/TerminalKeyboard.h"
#include "platform/UIKit/UIApplication.h"

namespace {

// The exit status of a run whose script did not yield to the timeout's quit.
constexpr int kScriptDidNotYieldStatus = 3;
// How long the timeout's quit may wait for the script before the watchdog ends the run.
constexpr std::chrono::seconds kQuitGrace{3};
// The exit status of a run ended by Ctrl-C at the terminal, as a shell reports an interrupted program.
constexpr int kInterruptedStatus = 130;
// Set by the watchdog before it stops the main run loop, so that main ends with the same status.
std::atomic<bool> scriptDidNotYield{false};

// Ends the process without unwinding: the script thread cannot be joined.
[[noreturn]] void endRunOfAScriptThatDidNotYield() {
  std::fflush(nullptr);
  std::_Exit(kScriptDidNotYieldStatus);
}

// Ends the run at once, from the keyboard's thread: the script or the main queue may be busy. What
// the preferences hold behind reaches their file first, as at a normal end.
[[noreturn]] void endInterruptedRun() {
  platform::UserDefaults::standard()->synchronize();
  std::fflush(nullptr);
  std::_Exit(kInterruptedStatus);
}

// The resources next to the program when it has them, else those of the source tree.
std::string defaultResources() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto besideProgram = program.parent_path() / "Resources";
    if (std::filesystem::exists(besideProgram / "Info.plist", error)) return besideProgram.string();
  }
  return VELTARO_RESOURCES_DIR;
}

// Starts the services of the simulated world that the profile asks for, saying on standard error
// where each listens; none after a message when one cannot start.
std::unique_ptr<platform::SimulatedWorld> startWorld(const platform::DeviceProfile& profile) {
  auto world = platform::SimulatedWorld::start(profile);
  if (!world) {
    std::cerr << "veltaro: " << world.error() << "\n";
    return nullptr;
  }
  for (const auto& line : (*world)->addresses()) std::cerr << "veltaro: " << line << "\n";
  return std::move(*world);
}

// Applies the options to the simulated device, its world and the app's files; answers false after a
// message.
bool prepare(const veltaro::LaunchOptions& options, std::unique_ptr<platform::SimulatedWorld>& world) {
  if (options.deviceProfile) {
    auto profile = platform::DeviceProfile::load(*options.deviceProfile);
    if (!profile) {
      std::cerr << "veltaro: " << profile.error() << "\n";
      return false;
    }
    platform::DeviceProfile::install(*profile);
  }
  if (options.home) platform::FileManager::defaultManager().setHomeDirectory(*options.home);
  std::map<std::string, std::string> replaced;
  if (options.bundle) replaced["main.jsbundle"] = std::filesystem::absolute(*options.bundle).string();
  auto bundle = std::make_shared<platform::Bundle>(options.resources.value_or(defaultResources()), replaced);
  if (!bundle->URLForResource("main", "jsbundle")) {
    std::cerr << "veltaro: no script bundle: "
              << (options.bundle ? *options.bundle : bundle->bundlePath() + "/main.jsbundle") << " is not a file\n";
    return false;
  }
  platform::Bundle::setMain(bundle);

  auto storeFile = options.storeConfiguration;
  if (!storeFile) {
    if (auto resource = bundle->URLForResource("Products", "storekit")) storeFile = resource->path();
  }
  if (storeFile) {
    auto configuration = platform::StoreConfiguration::load(*storeFile);
    if (!configuration) {
      std::cerr << "veltaro: " << configuration.error() << "\n";
      return false;
    }
    platform::StoreKitBackend::install(platform::SimulatedStore::make(std::move(*configuration)));
  }
  world = startWorld(platform::DeviceProfile::current());
  return world != nullptr;
}

bool isQuitKey(const platform::UIKeyPtr& key) {
  const std::string& characters = key->characters();
  return characters == platform::UIKeyInputEscape || characters == "\x03" || characters == "\x04";
}

// Runs work once launch is done: on the main queue's second turn, after the delegate's launch.
void afterLaunch(platform::DispatchQueue::Work work) {
  platform::DispatchQueue::main()->async([work = std::move(work)] { platform::DispatchQueue::main()->async(work); });
}

}  // namespace

int main(int argc, char** argv) {
  auto options = veltaro::LaunchOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << options.error();
    return 2;
  }
  if (options->helpRequested) {
    std::cout << veltaro::LaunchOptions::kUsage;
    return 0;
  }
  // The engine starts while the device, the files and the store are made ready.
  platform::ScriptHost::prepareEngine();
  std::unique_ptr<platform::SimulatedWorld> world;
  if (!prepare(*options, world)) return 1;

  auto delegate = std::make_shared<veltaro::AppDelegate>();
  // Quits once the script layer has had the events already sent to it.
  auto quit = [delegate] {
    auto application = platform::UIApplication::sharedApplication();
    auto rootView = delegate->rootView();
    if (!rootView) return application->terminate();
    rootView->host()->scriptQueue()->async(
        [application] { platform::DispatchQueue::main()->async([application] { application->terminate(); }); });
  };
  bool interactive = isatty(STDIN_FILENO) != 0;
  std::unique_ptr<veltaro::ScriptWatchdog> watchdog;  // touched on the main thread only
  if (!interactive) {
    // The timeout counts from the end of launch (the main queue's second turn), so its quit comes
    // after the bundle has started, however long a loaded machine takes to launch.
    auto armTimeout = [&watchdog, quit, seconds = options->timeoutSeconds] {
      auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
      platform::DispatchQueue::main()->asyncAfter(timeout, quit);
      // The quit waits its turn behind the script; a script that never yields is stopped from outside.
      watchdog = std::make_unique<veltaro::ScriptWatchdog>(timeout + kQuitGrace, [seconds] {
        std::ostringstream line;
        line << "veltaro: the script did not yield within " << seconds << " s and " << kQuitGrace.count()
             << " s of grace; stopping\n";
        std::cerr << line.str() << std::flush;
        scriptDidNotYield = true;
        platform::RunLoop::main().stop();
        endRunOfAScriptThatDidNotYield();
      });
    };
    afterLaunch(armTimeout);
  }
  // The keyboard starts once launch is done (the main queue's second turn), so keys find the window.
  std::unique_ptr<platform::TerminalKeyboard> keyboard;
  afterLaunch([&keyboard, quit, interactive] {
    keyboard = std::make_unique<platform::TerminalKeyboard>(
        STDIN_FILENO, [quit](const platform::UIKeyPtr& key) { if (isQuitKey(key)) quit(); },
        [quit, interactive] { if (interactive) quit(); }, endInterruptedRun);
  });
  // A bundle that throws on its first run (its error and stack are already on standard error) stops
  // the app with a failure status.
  static std::atomic<int> bundleStatus{0};
  platform::ScriptHost::setBundleFailureHandler([](const std::string&) {
    std::cerr << "veltaro: the script bundle failed while it ran; stopping\n";
    bundleStatus = 1;
    platform::DispatchQueue::main()->async([] { platform::UIApplication::sharedApplication()->terminate(); });
  });
  int status = platform::UIApplicationMain(argc, argv, [delegate] { return delegate; });
  if (watchdog) watchdog->disarm();
  if (scriptDidNotYield) endRunOfAScriptThatDidNotYield();
  keyboard.reset();
  world.reset();
  // Preferences are written behind: what is still pending reaches the file before the process ends.
  platform::UserDefaults::standard()->synchronize();
  platform::ScriptHost::setBundleFailureHandler(nullptr);
  return status != 0 ? status : bundleStatus.load();
}
