/*
 * Parses, loads and holds the simulated device's profile. parse reads the text line by line,
 * splits each line at its first '=' and passes the value to the setter that setters() maps the key
 * to, and it stops at the first line it cannot use. load reads a whole file and hands its text to
 * parse. current, install and update share one process-wide profile kept behind a mutex, and
 * install also sets the current locale.
 */
#include "platform/Simulation/DeviceProfile.h"

#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/Foundation/Locale.h"

namespace platform {
namespace {

// Allocated once and never deleted, so current() and install() still work while static objects are
// being destroyed at exit.
struct CurrentProfile {
  std::mutex mutex;  // guards profile, read from any thread; never held while calling out
  DeviceProfile profile;
};

// Returns the one shared instance, created on first use in a thread-safe way by the function-local
// static.
CurrentProfile& currentProfile() {
  static auto* instance = new CurrentProfile;
  return *instance;
}

// Strips spaces, tabs and carriage returns from both ends, so a CRLF file's "  model = X\r" gives
// "model = X". Text that is all blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Accepts only text that from_chars consumes to its very end and that holds a value above zero.
// For example "3" gives 3, while "3x", "0", "-2" and "" give none.
std::optional<double> positiveNumber(std::string_view text) {
  double value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The negated comparison also rejects NaN, because NaN > 0 is false.
  if (failure != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
  return value;
}

// Exact, case-sensitive words: "True" or "on" is a bad value.
std::optional<bool> boolean(std::string_view text) {
  if (text == "true" || text == "yes" || text == "1") return true;
  if (text == "false" || text == "no" || text == "0") return false;
  return std::nullopt;
}

using Setter = std::function<bool(DeviceProfile&, std::string_view)>;

// Each setter returns false to mark the value as bad, leaving the profile as it was. A text field
// rejects an empty value, so a line such as "model =" fails.
Setter textSetter(std::string DeviceProfile::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    if (value.empty()) return false;
    profile.*field = std::string(value);
    return true;
  };
}

Setter numberSetter(double DeviceProfile::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    auto number = positiveNumber(value);
    if (number) profile.*field = *number;
    return number.has_value();
  };
}

// Writes into the width or height of screenSize, under the same positive-number rule as
// numberSetter.
Setter sizeSetter(double CGSize::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    auto number = positiveNumber(value);
    if (number) profile.screenSize.*field = *number;
    return number.has_value();
  };
}

Setter booleanSetter(bool DeviceProfile::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    auto flag = boolean(value);
    if (flag) profile.*field = *flag;
    return flag.has_value();
  };
}

// The key table, built once and never freed; std::less<> lets find() look up a string_view key
// without building a std::string.
const std::map<std::string, Setter, std::less<>>& setters() {
  static const auto* table = new std::map<std::string, Setter, std::less<>>{
      {"model", textSetter(&DeviceProfile::model)},
      {"systemName", textSetter(&DeviceProfile::systemName)},
      {"systemVersion", textSetter(&DeviceProfile::systemVersion)},
      {"locale", textSetter(&DeviceProfile::localeIdentifier)},
      {"screenWidth", sizeSetter(&CGSize::width)},
      {"screenHeight", sizeSetter(&CGSize::height)},
      {"screenScale", numberSetter(&DeviceProfile::screenScale)},
      {"videoAutoplay", booleanSetter(&DeviceProfile::videoAutoplayEnabled)},
      {"closedCaptioning", booleanSetter(&DeviceProfile::closedCaptioningEnabled)},
      {"reduceMotion", booleanSetter(&DeviceProfile::reduceMotionEnabled)},
      {"pictureInPicture", booleanSetter(&DeviceProfile::pictureInPictureSupported)},
  };
  return *table;
}

// Writes message only when the caller asked for one, and returns false in either case.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

// Starts from the default profile, so keys that are absent keep their defaults and a key given
// twice takes its last value.
std::optional<DeviceProfile> DeviceProfile::parse(std::string_view text, std::string* error) {
  DeviceProfile profile;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Line numbers count every line, including blank and comment lines, so a message points at the
  // line as it appears in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string_view content = line;
    // Everything from the first '#' on is dropped, even inside a value: "screenScale = 2 # dense"
    // gives key "screenScale" and value "2".
    content = trimmed(content.substr(0, content.find('#')));
    if (content.empty()) continue;
    // Only the first '=' splits, so later '=' signs stay part of the value.
    auto equals = content.find('=');
    std::string where = "line " + std::to_string(number) + ": ";
    if (equals == std::string_view::npos) {
      fail(error, where + "expected key = value");
      return std::nullopt;
    }
    auto key = trimmed(content.substr(0, equals));
    auto value = trimmed(content.substr(equals + 1));
    auto setter = setters().find(key);
    if (setter == setters().end()) {
      fail(error, where + "unknown key \"" + std::string(key) + "\"");
      return std::nullopt;
    }
    // Gives no profile on the first bad line; earlier lines that did apply are discarded along
    // with the partial profile.
    if (!setter->second(profile, value)) {
      fail(error, where + "bad value for \"" + std::string(key) + "\"");
      return std::nullopt;
    }
  }
  return profile;
}

// Reads the whole file through its stream buffer, then parses it as one text.
std::optional<DeviceProfile> DeviceProfile::load(const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    fail(error, "cannot read device profile " + path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  auto profile = parse(text.str(), error);
  if (!profile && error) *error = path + ": " + *error;
  return profile;
}

// Returns a copy taken under the lock, so the caller can use it without holding the mutex.
DeviceProfile DeviceProfile::current() {
  std::lock_guard lock(currentProfile().mutex);
  return currentProfile().profile;
}

// The locale is set before the lock is taken, so the mutex is not held during that call.
void DeviceProfile::install(DeviceProfile profile) {
  Locale::setCurrentIdentifier(profile.localeIdentifier);
  std::lock_guard lock(currentProfile().mutex);
  currentProfile().profile = std::move(profile);
}

// change works on a copy with no lock held, so it may itself call current() without deadlocking.
void DeviceProfile::update(const std::function<void(DeviceProfile&)>& change) {
  DeviceProfile profile = current();
  change(profile);
  install(std::move(profile));
}

}  // namespace platform
