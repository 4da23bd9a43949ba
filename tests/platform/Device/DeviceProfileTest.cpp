/*
 * Checks the device-profile text format and how a parsed profile reaches the simulated platform.
 * Each parse yields either a profile or an error string that names the offending line. Accepted
 * profiles are installed through DeviceProfileScope, after which UIDevice, UIScreen, the
 * accessibility queries and Locale answer from the profile's values. Further tests cover repeated
 * keys and receiver ids, paths that load cannot read, dotted version comparison, and the
 * closed-captioning setting posting its notification once per real change.
 */
#include "platform/Device/DeviceProfile.h"

#include <gtest/gtest.h>

#include "platform/Foundation/Locale.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/UIKit/AccessibilitySettings.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIScreen.h"
#include "tests/support/DeviceProfileScope.h"

using namespace platform;

namespace {

// One input text paired with the exact error message its parse must produce.
struct Refusal {
  const char* text;
  const char* message;
};

// Parses each text and compares the outcome with the expected message, streaming the text as the
// failure note so a failing case shows which input it was.
void expectRefusals(std::initializer_list<Refusal> refusals) {
  for (const Refusal& refusal : refusals) {
    auto parsed = DeviceProfile::parse(refusal.text);
    // A successful parse is turned into "accepted" so it fails the comparison instead of reading
    // error() on a success.
    EXPECT_EQ(parsed ? "accepted" : parsed.error(), refusal.message) << refusal.text;
  }
}

}  // namespace

TEST(DeviceProfileTest, ParsedKeysOverrideDefaultsAndReachTheDeviceAndScreen) {
  // Spaces around '=', a whole-line comment, a trailing '#' comment and a blank line are all
  // tolerated. Six keys are set and videoAutoplayEnabled is left unset. "yes" is accepted for a
  // boolean here, while "maybe" is refused further down.
  auto profile = DeviceProfile::parse(
      "# a small tablet\n"
      "model = iPad\n"
      "systemVersion=12.4\n"
      "locale = fr_FR   # trailing comment\n"
      "\n"
      "screenWidth = 768\n"
      "screenHeight = 1024\n"
      "reduceMotion = yes\n");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->localeIdentifier, "fr_FR");
  EXPECT_TRUE(profile->reduceMotionEnabled);
  EXPECT_TRUE(profile->videoAutoplayEnabled) << "an unset key keeps its default";

  // The scope hands its lambda the current profile to overwrite. From then on the platform
  // singletons answer from the parsed values: bounds, for example, is the 768 by 1024 rectangle at
  // origin 0,0.
  test_support::DeviceProfileScope scope([&](DeviceProfile& current) { current = *profile; });
  EXPECT_EQ(UIDevice::currentDevice()->model(), "iPad");
  EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), "12.4");
  EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRect::make(0, 0, 768, 1024));
  EXPECT_TRUE(UIAccessibilityIsReduceMotionEnabled());
  EXPECT_EQ(Locale::currentIdentifier(), "fr_FR");
}

TEST(DeviceProfileTest, ReadsTheSimulatedWorldToStartOnLoopback) {
  // Port 0 is accepted on the loopback address. A receiver line splits at '|' into id, name, model
  // and address, and only the address's port (8009 and 0) is kept. A non-ASCII name passes through
  // unchanged.
  auto profile = DeviceProfile::parse(
      "licenceServer = 127.0.0.1:0\n"
      "simulatedCastReceiver = tv-1 | Den TV | Simulated TV | 127.0.0.1:8009\n"
      "simulatedCastReceiver = tv-2 | Téléviseur | Simulated TV | 127.0.0.1:0\n"
      "faceTimeCall = active\n");
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(profile->licenceServerPort, 0);
  EXPECT_EQ(profile->simulatedCastReceivers,
            (std::vector<DeviceProfile::SimulatedReceiver>{{"tv-1", "Den TV", "Simulated TV", 8009},
                                                           {"tv-2", "Téléviseur", "Simulated TV", 0}}));
  EXPECT_TRUE(profile->faceTimeCallActive);

  // Without these keys the port is nullopt rather than 0, the receiver list is empty and the call
  // flag is false.
  auto plain = DeviceProfile::parse("model = iPhone\n");
  EXPECT_EQ(plain->licenceServerPort, std::nullopt);
  EXPECT_TRUE(plain->simulatedCastReceivers.empty());
  EXPECT_FALSE(plain->faceTimeCallActive);
}

TEST(DeviceProfileTest, RejectsMalformedLinesNamingTheLine) {
  expectRefusals({
    {"model = iPhone\nscreenWidth = wide\n", "line 2: bad value for \"screenWidth\""},
    {"screenHeight = -5\n", "line 1: bad value for \"screenHeight\""},
    {"closedCaptioning = maybe\n", "line 1: bad value for \"closedCaptioning\""},
    {"colour = blue\n", "line 1: unknown key \"colour\""},
    {"model iPhone\n", "line 1: expected key = value"},
    {"model =\n", "line 1: bad value for \"model\""},
    {"screenWidth = inf\n", "line 1: bad value for \"screenWidth\""},
    {"screenHeight = 1e308\n", "line 1: bad value for \"screenHeight\""},
    {"screenScale = nan\n", "line 1: bad value for \"screenScale\""},
    {"screenScale = 1e10\n", "line 1: bad value for \"screenScale\""},
    {"captionRelativeCharacterSize = inf\n", "line 1: bad value for \"captionRelativeCharacterSize\""},
    {"licenceServer = 192.168.1.20:8443\n", "line 1: bad value for \"licenceServer\""},
    {"licenceServer = 127.0.0.1:65536\n", "line 1: bad value for \"licenceServer\""},
    {"licenceServer = 127.0.0.1\n", "line 1: bad value for \"licenceServer\""},
    {"simulatedCastReceiver = tv-1 | Den TV | Simulated TV\n", "line 1: bad value for \"simulatedCastReceiver\""},
    {"simulatedCastReceiver = | Den TV | Simulated TV | 127.0.0.1:0\n",
     "line 1: bad value for \"simulatedCastReceiver\""},
    {"simulatedCastReceiver = tv-1 | Den TV | Simulated TV | 127.0.0.1:-1\n",
     "line 1: bad value for \"simulatedCastReceiver\""},
    {"faceTimeCall = yes\n", "line 1: bad value for \"faceTimeCall\""},
    // A receiver's id, name, model and version reach the script as strings, which must be UTF-8.
    {"castReceiver = tv-\xff | Den TV | Cast TV | 1.0 | 10.0.0.2:8009\n", "line 1: bad value for \"castReceiver\""},
    {"castReceiver = tv-1 | Den TV | Cast \xc0\xaf | 1.0 | 10.0.0.2:8009\n",
     "line 1: bad value for \"castReceiver\""},
    {"castReceiver = tv-1 | Den TV | Cast TV | 1.\xed\xa0\x80 | 10.0.0.2:8009\n",
     "line 1: bad value for \"castReceiver\""},
    {"simulatedCastReceiver = tv-\xc3 | Den TV | Simulated TV | 127.0.0.1:0\n",
     "line 1: bad value for \"simulatedCastReceiver\""},
    {"simulatedCastReceiver = tv-1 | Den \xf4\x90\x80\x80 | Simulated TV | 127.0.0.1:0\n",
     "line 1: bad value for \"simulatedCastReceiver\""},
  });
  // load must fail both for a path that does not exist and for a directory. Only a substring of
  // the message is checked, so the message may carry more detail after the path.
  for (const char* path : {"/nonexistent/device.profile", "/tmp"}) {
    auto loaded = DeviceProfile::load(path);
    ASSERT_FALSE(loaded) << path;
    EXPECT_NE(loaded.error().find(std::string("cannot read device profile ") + path), std::string::npos)
        << loaded.error();
  }
}

TEST(DeviceProfileTest, RefusesALineThatWouldReplaceAnEarlierOneNamingBothLines) {
  expectRefusals({
    {"simulatedCastReceiver = tv-1 | Den TV | Simulated TV | 127.0.0.1:0\n"
     "# the kitchen\n"
     "simulatedCastReceiver = tv-1 | Kitchen | Simulated TV | 127.0.0.1:0\n",
     "line 3: cast receiver id \"tv-1\" is already given on line 1"},
    {"castReceiver = tv-1 | Den TV | Cast TV | 1.0 | 10.0.0.2:8009\n"
     "castReceiver = tv-1 | Den TV | Cast TV | 1.0 | 10.0.0.3:8009\n",
     "line 2: cast receiver id \"tv-1\" is already given on line 1"},
    {"castReceiver = tv-2 | Hall | Cast TV | 1.0 | 10.0.0.2:8009\n"
     "simulatedCastReceiver = tv-1 | Den TV | Simulated TV | 127.0.0.1:0\n"
     "castReceiver = tv-1 | Den TV | Cast TV | 1.0 | 10.0.0.3:8009\n",
     "line 3: cast receiver id \"tv-1\" is already given on line 2"},
    {"castReceiver = tv-1 | Den TV | Cast TV | 1.0 | 10.0.0.3:8009\n"
     "simulatedCastReceiver = tv-1 | Den TV | Simulated TV | 127.0.0.1:0\n",
     "line 2: cast receiver id \"tv-1\" is already given on line 1"},
    {"licenceServer = 127.0.0.1:0\nlicenceServer = 127.0.0.1:8443\n",
     "line 2: \"licenceServer\" is already given on line 1"},
    {"licenceServer = 127.0.0.1:8443\n\nlicenceServer = 127.0.0.1:8443\n",
     "line 3: \"licenceServer\" is already given on line 1"},
  });
}

TEST(DeviceProfileTest, ComparesDottedVersionsNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // compareVersions returns -1, 0 or 1 and compares each dot-separated part as a number, so 13.4
  // comes before 13.10 because 4 < 10. Missing trailing parts count as zero: 13.0 equals 13 and
  // 17.4 equals 17.4.0, while 16.0.1 comes after 16.
  for (const Case& c : std::initializer_list<Case>{
           {"13.4", "13.10", -1},
           {"13.0", "13", 0},
           {"16.0.1", "16", 1},
           {"12.4", "13.0", -1},
           {"17.4", "17.4.0", 0},
       }) {
    EXPECT_EQ(UIDevice::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
  // With the profile at 14.3 the check holds at equality and fails for 14.10, which is later
  // because 3 < 10.
  test_support::DeviceProfileScope scope([](DeviceProfile& profile) { profile.systemVersion = "14.3"; });
  EXPECT_TRUE(UIDevice::currentDevice()->isSystemVersionAtLeast("14.3"));
  EXPECT_FALSE(UIDevice::currentDevice()->isSystemVersionAtLeast("14.10"));
}

TEST(DeviceProfileTest, ChangingAnAccessibilitySettingPostsItsNotificationOnlyOnChange) {
  // The observer is removed before the checks, so nothing posted afterwards can change the count.
  test_support::DeviceProfileScope scope;
  auto center = NotificationCenter::defaultCenter();
  int posts = 0;
  auto token = center->addObserver(UIAccessibilityClosedCaptioningStatusDidChangeNotification, nullptr, nullptr,
                                   [&](const Notification&) { ++posts; });
  // The first call changes the setting and posts. The second repeats the same value and must post
  // nothing, which leaves the count at 1.
  AccessibilitySettings::setClosedCaptioningEnabled(true);
  AccessibilitySettings::setClosedCaptioningEnabled(true);
  center->removeObserver(token);
  EXPECT_TRUE(UIAccessibilityIsClosedCaptioningEnabled());
  EXPECT_EQ(posts, 1);
}
