/*
 * Parses the program's command line into LaunchOptions, or into a refusal message for standard
 * error. Arguments are read from left to right; each path option and --timeout takes the next
 * argument as its value, and a repeated option overwrites the earlier value. --help or -h returns
 * at once with helpRequested, ignoring everything after it. An unknown option or a missing value
 * is refused with the usage text appended; a bad timeout is refused without it.
 */
#include "Veltaro/LaunchOptions.h"

#include <charconv>
#include <cstdint>

namespace veltaro {

const char LaunchOptions::kUsage[] =
    "usage: veltaro [--home DIR] [--resources DIR] [--bundle FILE] [--device-profile FILE]\n"
    "               [--store-configuration FILE] [--timeout SECONDS]\n"
    "  --home DIR             the app's home (user defaults, documents); default $VELTARO_HOME or\n"
    "                         ~/.local/share/veltaro\n"
    "  --resources DIR        the app's resources (Info.plist, main.jsbundle); default the Resources\n"
    "                         folder next to the program, else the one of the source tree\n"
    "  --bundle FILE          a script bundle to run instead of the resources' main.jsbundle\n"
    "  --device-profile FILE  the simulated device (key = value lines); default built in\n"
    "  --store-configuration FILE\n"
    "                         the simulated App Store (a StoreKit configuration file); default the\n"
    "                         resources' Products.storekit\n"
    "  --timeout SECONDS      how long to run when standard input is not a terminal; default 3, at most\n"
    "                         604800; a script that does not yield by then ends the run with status 3\n"
    "Keys typed at the terminal reach the app as hardware key presses; Escape quits, and Ctrl-C ends the\n"
    "run at once with status 130, whatever the script is doing.\n"
    "The device profile may also start the simulated world, each service on 127.0.0.1 (port 0 picks a\n"
    "free one; standard error says where each listens):\n"
    "  licenceServer = 127.0.0.1:PORT\n"
    "                         the licence server (one such line at most): POST /license with the key\n"
    "                         request data as base64, GET /certificate for the application\n"
    "                         certificate as base64\n"
    "  simulatedCastReceiver = ID | NAME | MODEL | 127.0.0.1:PORT\n"
    "                         a cast receiver, listed for discovery (one line per receiver, in UTF-8;\n"
    "                         no two receivers, simulated or castReceiver lines, share an ID)\n"
    "  faceTimeCall = active  the device is in a FaceTime call from launch, for group watching\n";

namespace {

// Accepts only a whole string that from_chars reads as a number in (0, kMaxTimeoutSeconds]. For
// example, "2.5" gives 2.5. "3s" stops before the end of the string, and " 3" and "+3" fail
// because from_chars takes no whitespace or plus sign. "0" and "604801" fail the range. The
// negated comparisons also reject "nan", which fails every comparison.
std::optional<double> parseTimeout(const std::string& text) {
  double seconds = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(seconds > 0) || !(seconds <= LaunchOptions::kMaxTimeoutSeconds)) return std::nullopt;
  return seconds;
}

// Prefixes the program's name and ends the message with a newline; the usage text follows only
// when asked for.
std::string refusal(const std::string& text, bool withUsage = false) {
  return "veltaro: " + text + "\n" + (withUsage ? LaunchOptions::kUsage : "");
}

}  // namespace

platform::Result<LaunchOptions, std::string> LaunchOptions::parse(const std::vector<std::string>& arguments) {
  LaunchOptions options;
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& name = arguments[index];
    if (name == "--help" || name == "-h") {
      options.helpRequested = true;
      return options;
    }
    // Points at the field this option fills. It is null both for --timeout and for unknown names,
    // which the next check tells apart.
    std::optional<std::string>* path = name == "--home"                  ? &options.home
                                       : name == "--resources"           ? &options.resources
                                       : name == "--bundle"              ? &options.bundle
                                       : name == "--device-profile"      ? &options.deviceProfile
                                       : name == "--store-configuration" ? &options.storeConfiguration
                                                                         : nullptr;
    if (!path && name != "--timeout") {
      return refusal("unknown option " + name, true);
    }
    // An empty path would mean the current directory or, for the home, the file-system root.
    if (index + 1 >= arguments.size() || arguments[index + 1].empty()) {
      return refusal(name + " needs a value", true);
    }
    // Advancing the index here makes the loop skip the value. So "--home --bundle" sets home to
    // "--bundle" rather than reading --bundle as an option.
    const std::string& value = arguments[++index];
    if (path) {
      *path = value;
      continue;
    }
    auto seconds = parseTimeout(value);
    if (!seconds) {
      // The cast makes the message read 604800 instead of to_string's "604800.000000" for a
      // double.
      return refusal("--timeout needs a number of seconds above 0 and at most " +
                     std::to_string(static_cast<int64_t>(kMaxTimeoutSeconds)) + ", not " + value);
    }
    options.timeoutSeconds = *seconds;
  }
  return options;
}

}  // namespace veltaro
