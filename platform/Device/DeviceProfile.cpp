/*
 * Parses key = value profile text into a DeviceProfile and holds the one profile in effect for the
 * process. parse trims each line and looks its key up in a table of setters; each setter checks
 * its value and either stores it or refuses the line. After a setter succeeds, uniqueSubject names
 * anything that line may give only once, so duplicates are caught. load reads a file and prefixes
 * its path to any message. current, install and update share one mutex-guarded profile.
 */
#include "platform/Device/DeviceProfile.h"

#include <charconv>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <utility>

#include "platform/Foundation/RegularFile.h"
#include "platform/Foundation/Locale.h"
#include "platform/Foundation/Utf16Text.h"

namespace platform {
namespace {

struct CurrentProfile {
  std::mutex mutex;  // guards profile, read from any thread; never held while calling out
  DeviceProfile profile;
};

CurrentProfile& currentProfile() {
  // Allocated once and never destroyed, so it outlives static teardown.
  static auto* instance = new CurrentProfile;
  return *instance;
}

// Strips spaces, tabs and carriage returns from both ends, so a line ending in \r reads like one
// without. Text made only of blanks gives an empty view.
std::string_view trimmedField(std::string_view text) {
  const char* blanks = " \t\r";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Screen sizes in points and the scale stay within what a screen can be, so pixel counts stay finite.
constexpr double kMaxScreenPoints = 100000;
constexpr double kMaxScreenScale = 10;
// Captions at ten times their usual size already fill a screen.
constexpr double kMaxRelativeCharacterSize = 10;

// Accepts only text that parses whole as a number in (0, maximum]: "3" passes, while "3x", "0",
// "-1", "nan" and "inf" fail; the negated comparisons also reject NaN.
std::optional<double> positiveNumber(std::string_view text, double maximum) {
  double value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || !(value > 0) || !(value <= maximum)) {
    return std::nullopt;
  }
  return value;
}

// Only these six spellings pass, and case matters, so "True" fails.
std::optional<bool> boolean(std::string_view text) {
  if (text == "true" || text == "yes" || text == "1") return true;
  if (text == "false" || text == "no" || text == "0") return false;
  return std::nullopt;
}

using Setter = std::function<bool(DeviceProfile&, std::string_view)>;

// Every setter returns false to make parse reject the line. An empty value is refused here.
Setter textSetter(std::string DeviceProfile::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    if (value.empty()) return false;
    profile.*field = std::string(value);
    return true;
  };
}

Setter numberSetter(double DeviceProfile::*field, double maximum) {
  return [field, maximum](DeviceProfile& profile, std::string_view value) {
    auto number = positiveNumber(value, maximum);
    if (number) profile.*field = *number;
    return number.has_value();
  };
}

// Both screen sides share the kMaxScreenPoints limit and write into screenSize, so width and
// height lines may come in either order.
Setter sizeSetter(double CGSize::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    auto number = positiveNumber(value, kMaxScreenPoints);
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

// Splits at every separator and trims each piece, keeping empty pieces: "a||b" gives a, an empty
// piece and b. An empty text gives one empty piece, so the result is never empty.
std::vector<std::string_view> fields(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    parts.push_back(trimmedField(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Like positiveNumber, but for the closed range [0, 1], zero included; used for colour components
// and opacities.
std::optional<double> unitNumber(std::string_view text) {
  double value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) return std::nullopt;
  return value;
}

// "<address>:<port>" with a port from lowest to 65535.
std::optional<std::pair<std::string, int>> addressAndPort(std::string_view text, int lowest) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto portText = text.substr(colon + 1);
  int port = 0;
  auto [end, failure] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (failure != std::errc() || end != portText.data() + portText.size() || port < lowest || port > 65535) {
    return std::nullopt;
  }
  return std::pair{std::string(text.substr(0, colon)), port};
}

// The port of "127.0.0.1:<port>", 0 included; the simulated world listens on loopback only.
std::optional<int> loopbackPort(std::string_view text) {
  auto endpoint = addressAndPort(text, 0);
  if (!endpoint || endpoint->first != "127.0.0.1") return std::nullopt;
  return endpoint->second;
}

// A receiver's id, name, model and version reach the script as strings, so its line must be UTF-8.
bool addCastReceiver(DeviceProfile& profile, std::string_view value) {
  if (!isUtf8(value)) return false;
  auto parts = fields(value, '|');
  // Takes five fields, or six with a fingerprint. The endpoint may not use port 0, unlike the
  // simulated services.
  if (parts.size() < 5 || parts.size() > 6) return false;
  DeviceProfile::CastReceiver receiver;
  receiver.deviceId = std::string(parts[0]);
  receiver.friendlyName = std::string(parts[1]);
  receiver.modelName = std::string(parts[2]);
  receiver.deviceVersion = std::string(parts[3]);
  auto endpoint = addressAndPort(parts[4], 1);
  // Name, model and version may be empty; only the id and the endpoint are required.
  if (receiver.deviceId.empty() || !endpoint) return false;
  std::tie(receiver.address, receiver.port) = *endpoint;
  if (parts.size() == 6) {
    receiver.certificateFingerprint = std::string(parts[5]);
    // The fingerprint must be exactly 64 lower-case hex digits, the length of a SHA-256 digest in
    // hex, so upper-case letters fail.
    if (receiver.certificateFingerprint.size() != 64 ||
        receiver.certificateFingerprint.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return false;
    }
  }
  profile.castReceivers.push_back(std::move(receiver));
  return true;
}

bool addSimulatedCastReceiver(DeviceProfile& profile, std::string_view value) {
  if (!isUtf8(value)) return false;
  auto parts = fields(value, '|');
  // Needs exactly four fields and a non-empty id; the name and model may be empty.
  if (parts.size() != 4 || parts[0].empty()) return false;
  auto port = loopbackPort(parts[3]);
  if (!port) return false;
  profile.simulatedCastReceivers.push_back({std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), *port});
  return true;
}

bool setLicenceServer(DeviceProfile& profile, std::string_view value) {
  auto port = loopbackPort(value);
  if (port) profile.licenceServerPort = *port;
  return port.has_value();
}

bool setFaceTimeCall(DeviceProfile& profile, std::string_view value) {
  // Accepts only these exact words, so a boolean spelling such as "yes" is refused.
  if (value != "active" && value != "inactive") return false;
  profile.faceTimeCallActive = value == "active";
  return true;
}

Setter colorSetter(std::optional<CGColor> DeviceProfile::CaptionAppearance::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    // fields never returns an empty list, so parts[0] exists even for an empty value. A doubled
    // space yields an empty piece, which unitNumber then refuses.
    auto parts = fields(value, ' ');
    static const std::map<std::string_view, std::pair<CGColorSpaceModel, size_t>> models{
        {"rgb", {CGColorSpaceModel::rgb, 3}}, {"gray", {CGColorSpaceModel::monochrome, 1}}, {"cmyk", {CGColorSpaceModel::cmyk, 4}}};
    auto model = models.find(parts[0]);
    if (model == models.end()) return false;
    size_t count = model->second.second;
    // Example: rgb takes 3 components, so "rgb 1 0 0" (4 parts) and "rgb 1 0 0 0.5" (5 parts)
    // pass, and any other count fails.
    if (parts.size() != count + 1 && parts.size() != count + 2) return false;
    std::vector<double> components;
    for (size_t i = 1; i < parts.size(); ++i) {
      auto component = unitNumber(parts[i]);
      if (!component) return false;
      components.push_back(*component);
    }
    // A colour given without alpha is opaque: "gray 0.5" becomes components 0.5 and 1.
    if (components.size() == count) components.push_back(1);
    profile.captionAppearance.*field = CGColor(model->second.first, std::move(components));
    return true;
  };
}

Setter opacitySetter(std::optional<double> DeviceProfile::CaptionAppearance::*field) {
  return [field](DeviceProfile& profile, std::string_view value) {
    auto number = unitNumber(value);
    if (number) profile.captionAppearance.*field = *number;
    return number.has_value();
  };
}

bool setTextEdgeStyle(DeviceProfile& profile, std::string_view value) {
  // Names map to the number stored in textEdgeStyle, and case matters.
  static const std::map<std::string_view, int> styles{{"undefined", 0}, {"none", 1},    {"raised", 2},
                                                      {"depressed", 3}, {"uniform", 4}, {"dropShadow", 5}};
  auto style = styles.find(value);
  if (style == styles.end()) return false;
  profile.captionAppearance.textEdgeStyle = style->second;
  return true;
}

bool setRelativeCharacterSize(DeviceProfile& profile, std::string_view value) {
  auto number = positiveNumber(value, kMaxRelativeCharacterSize);
  if (number) profile.captionAppearance.relativeCharacterSize = *number;
  return number.has_value();
}

const std::map<std::string, Setter, std::less<>>& setters() {
  // Built on first use and never destroyed. The transparent comparator lets parse look up a
  // string_view key without copying it.
  static const auto* table = new std::map<std::string, Setter, std::less<>>{
      {"model", textSetter(&DeviceProfile::model)},
      {"systemName", textSetter(&DeviceProfile::systemName)},
      {"systemVersion", textSetter(&DeviceProfile::systemVersion)},
      {"locale", textSetter(&DeviceProfile::localeIdentifier)},
      {"screenWidth", sizeSetter(&CGSize::width)},
      {"screenHeight", sizeSetter(&CGSize::height)},
      {"screenScale", numberSetter(&DeviceProfile::screenScale, kMaxScreenScale)},
      {"videoAutoplay", booleanSetter(&DeviceProfile::videoAutoplayEnabled)},
      {"closedCaptioning", booleanSetter(&DeviceProfile::closedCaptioningEnabled)},
      {"reduceMotion", booleanSetter(&DeviceProfile::reduceMotionEnabled)},
      {"pictureInPicture", booleanSetter(&DeviceProfile::pictureInPictureSupported)},
      {"castReceiver", addCastReceiver},
      {"captionForegroundColor", colorSetter(&DeviceProfile::CaptionAppearance::foregroundColor)},
      {"captionBackgroundColor", colorSetter(&DeviceProfile::CaptionAppearance::backgroundColor)},
      {"captionWindowColor", colorSetter(&DeviceProfile::CaptionAppearance::windowColor)},
      {"captionForegroundOpacity", opacitySetter(&DeviceProfile::CaptionAppearance::foregroundOpacity)},
      {"captionBackgroundOpacity", opacitySetter(&DeviceProfile::CaptionAppearance::backgroundOpacity)},
      {"captionWindowOpacity", opacitySetter(&DeviceProfile::CaptionAppearance::windowOpacity)},
      {"captionTextEdgeStyle", setTextEdgeStyle},
      {"captionRelativeCharacterSize", setRelativeCharacterSize},
      {"licenceServer", setLicenceServer},
      {"simulatedCastReceiver", addSimulatedCastReceiver},
      {"faceTimeCall", setFaceTimeCall},
  };
  return *table;
}

// What the line of key just read gives that no other line may give too, as a refusal names it: the
// licence server, or a receiver's id (listed and simulated receivers share one set of ids).
std::optional<std::string> uniqueSubject(std::string_view key, const DeviceProfile& profile) {
  // Called only after the key's setter succeeded, so for either receiver key back() is the
  // receiver that line just added.
  if (key == "licenceServer") return "\"licenceServer\"";
  if (key == "castReceiver") return "cast receiver id \"" + profile.castReceivers.back().deviceId + "\"";
  if (key == "simulatedCastReceiver") {
    return "cast receiver id \"" + profile.simulatedCastReceivers.back().deviceId + "\"";
  }
  return std::nullopt;
}

}  // namespace

// Stops at the first bad line and returns its message; the values set by earlier lines are dropped
// along with the local profile.
Result<DeviceProfile, std::string> DeviceProfile::parse(std::string_view text) {
  DeviceProfile profile;
  // Keyed by the subject text, so a listed and a simulated receiver that both have id tv1 share
  // the key cast receiver id "tv1" and clash.
  std::map<std::string, int> subjectLines;  // each unique subject given so far, with its line
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string_view content = line;
    // Drops everything from the first # onward, then trims, so a # inside a value also ends that
    // value.
    content = trimmedField(content.substr(0, content.find('#')));
    if (content.empty()) continue;
    auto equals = content.find('=');
    std::string where = "line " + std::to_string(number) + ": ";
    if (equals == std::string_view::npos) return where + "expected key = value";
    auto key = trimmedField(content.substr(0, equals));
    auto value = trimmedField(content.substr(equals + 1));
    auto setter = setters().find(key);
    if (setter == setters().end()) return where + "unknown key \"" + std::string(key) + "\"";
    // Keys are case-sensitive. When any other key is given twice, the later line wins.
    if (!setter->second(profile, value)) return where + "bad value for \"" + std::string(key) + "\"";
    // A second line would silently replace the first, or hide the receiver it gave.
    if (auto subject = uniqueSubject(key, profile)) {
      // emplace keeps the first line's number when the subject is already present, so the message
      // points back to where it was first given.
      auto [first, added] = subjectLines.emplace(*subject, number);
      if (!added) return where + *subject + " is already given on line " + std::to_string(first->second);
    }
  }
  return profile;
}

Result<DeviceProfile, std::string> DeviceProfile::load(const std::string& path) {
  auto text = RegularFile::read(path, kMaximumFileBytes);
  if (!text) return "cannot read device profile " + path + ": " + text.error().reason;
  auto profile = parse(text->toString());
  if (!profile) return path + ": " + profile.error();
  return profile;
}

DeviceProfile DeviceProfile::current() {
  std::lock_guard lock(currentProfile().mutex);
  // Returns a copy, so a caller may keep it while another thread installs a new profile.
  return currentProfile().profile;
}

void DeviceProfile::install(DeviceProfile profile) {
  // The locale is set before the lock is taken, which keeps the mutex free of calls out. A reader
  // may therefore briefly see the new locale alongside the old profile.
  Locale::setCurrentIdentifier(profile.localeIdentifier);
  std::lock_guard lock(currentProfile().mutex);
  currentProfile().profile = std::move(profile);
}

void DeviceProfile::update(const std::function<void(DeviceProfile&)>& change) {
  // The copy is changed outside any lock, so change may itself call current() without deadlocking.
  DeviceProfile profile = current();
  change(profile);
  install(std::move(profile));
}

}  // namespace platform
