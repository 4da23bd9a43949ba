#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Veltaro/AppDelegate.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Simulation/DeviceProfile.h"
#include "platform/Simulation/TerminalKeyboard.h"
#include "platform/UIKit/UIApplication.h"

namespace {

constexpr char kUsage[] =
    "usage: veltaro [--home DIR] [--resources DIR] [--bundle FILE] [--device-profile FILE] [--timeout SECONDS]\n"
    "  --home DIR             the app's home (user defaults, documents); default $VELTARO_HOME or\n"
    "                         ~/.local/share/veltaro\n"
    "  --resources DIR        the app's resources (Info.plist, main.jsbundle); default the Resources\n"
    "                         folder next to the program, else the one of the source tree\n"
    "  --bundle FILE          a script bundle to run instead of the resources' main.jsbundle\n"
    "  --device-profile FILE  the simulated device (key = value lines); default built in\n"
    "  --timeout SECONDS      how long to run when standard input is not a terminal; default 3\n"
    "Keys typed at the terminal reach the app as hardware key presses; Escape quits.\n";

struct Options {
  std::optional<std::string> home;
  std::optional<std::string> resources;
  std::optional<std::string> bundle;
  std::optional<std::string> deviceProfile;
  double timeoutSeconds = 3;
};

// The parsed options, or none with a message on standard error.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    std::string name = argv[index];
    if (name == "--help" || name == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (index + 1 >= argc) {
      std::cerr << "veltaro: " << name << " needs a value\n" << kUsage;
      return std::nullopt;
    }
    std::string value = argv[++index];
    if (name == "--home") {
      options.home = value;
    } else if (name == "--resources") {
      options.resources = value;
    } else if (name == "--bundle") {
      options.bundle = value;
    } else if (name == "--device-profile") {
      options.deviceProfile = value;
    } else if (name == "--timeout") {
      char* end = nullptr;
      options.timeoutSeconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(options.timeoutSeconds > 0)) {
        std::cerr << "veltaro: --timeout needs a number of seconds above 0\n";
        return std::nullopt;
      }
    } else {
      std::cerr << "veltaro: unknown option " << name << "\n" << kUsage;
      return std::nullopt;
    }
  }
  return options;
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

// Applies the options to the simulated device and the app's files; answers false after a message.
bool prepare(const Options& options) {
  if (options.deviceProfile) {
    std::string error;
    auto profile = platform::DeviceProfile::load(*options.deviceProfile, &error);
    if (!profile) {
      std::cerr << "veltaro: " << error << "\n";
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
  return true;
}

bool isQuitKey(const platform::UIKeyPtr& key) {
  const std::string& characters = key->characters();
  return characters == platform::UIKeyInputEscape || characters == "\x03" || characters == "\x04";
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) return 2;
  if (!prepare(*options)) return 1;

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
  if (!interactive) {
    auto timeout = std::chrono::duration<double>(options->timeoutSeconds);
    platform::DispatchQueue::main()->asyncAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout), quit);
  }
  // The keyboard starts once launch is done (the main queue's second turn), so keys find the window.
  std::unique_ptr<platform::TerminalKeyboard> keyboard;
  platform::DispatchQueue::main()->async([&keyboard, quit, interactive] {
    platform::DispatchQueue::main()->async([&keyboard, quit, interactive] {
      keyboard = std::make_unique<platform::TerminalKeyboard>(
          STDIN_FILENO, [quit](const platform::UIKeyPtr& key) { if (isQuitKey(key)) quit(); },
          [quit, interactive] { if (interactive) quit(); });
    });
  });
  int status = platform::UIApplicationMain(argc, argv, [delegate] { return delegate; });
  keyboard.reset();
  return status;
}
