#include "platform/MediaAccessibility/MACaptionAppearance.h"

#include <gtest/gtest.h>

#include "tests/support/DeviceProfileScope.h"

using namespace platform;

TEST(MACaptionAppearanceTest, TheUserDomainReadsTheProfilesCaptionLinesAndFallsBackToTheDefaults) {
  // Caption colours are a colour form followed by its components, opacities and sizes are numbers,
  // and the edge style is a name. A castReceiver line is pipe-separated fields ending in host and
  // port.
  auto parsed = DeviceProfile::parse(
      "captionForegroundColor = rgb 1 1 0\n"
      "captionWindowColor = gray 0.5 0.4\n"
      "captionBackgroundOpacity = 0.25\n"
      "captionTextEdgeStyle = dropShadow\n"
      "captionRelativeCharacterSize = 1.3\n"
      "castReceiver = tv-1 | Den TV | Model X | 1.2 | 192.168.1.20:8009\n");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->castReceivers.size(), 1u);
  EXPECT_EQ(parsed->castReceivers[0].friendlyName, "Den TV");
  EXPECT_EQ(parsed->castReceivers[0].port, 8009);
  // The lambda copies the parsed profile over the one the scope hands it, so the caption calls
  // below read these lines.
  test_support::DeviceProfileScope scope([&](DeviceProfile& profile) { profile = *parsed; });

  MACaptionAppearanceBehavior behavior;
  EXPECT_EQ(*MACaptionAppearanceCopyForegroundColor(kMACaptionAppearanceDomainUser, &behavior), CGColor::rgb(1, 1, 0));
  // A setting the user made comes back with the behaviour that says to use it.
  EXPECT_EQ(behavior, kMACaptionAppearanceBehaviorUseValue);
  EXPECT_EQ(*MACaptionAppearanceCopyWindowColor(kMACaptionAppearanceDomainUser, nullptr), CGColor::gray(0.5, 0.4));
  EXPECT_EQ(MACaptionAppearanceGetBackgroundOpacity(kMACaptionAppearanceDomainUser, nullptr), 0.25);
  EXPECT_EQ(MACaptionAppearanceGetTextEdgeStyle(kMACaptionAppearanceDomainUser, nullptr),
            kMACaptionAppearanceTextEdgeStyleDropShadow);
  EXPECT_EQ(MACaptionAppearanceGetRelativeCharacterSize(kMACaptionAppearanceDomainUser, nullptr), 1.3);
  // Unset in the profile: the default, which leaves the content free to choose.
  EXPECT_EQ(*MACaptionAppearanceCopyBackgroundColor(kMACaptionAppearanceDomainUser, &behavior), CGColor::rgb(0, 0, 0));
  EXPECT_EQ(behavior, kMACaptionAppearanceBehaviorUseContentIfAvailable);
  // The default domain ignores what the user set.
  EXPECT_EQ(*MACaptionAppearanceCopyForegroundColor(kMACaptionAppearanceDomainDefault, nullptr), CGColor::rgb(1, 1, 1));
}

TEST(MACaptionAppearanceTest, BadCaptionAndReceiverLinesAreRefused) {
  // Each line is refused for a different reason: an unknown colour form, too few components, a
  // component above 1, an opacity above 1, an unknown edge style, too few receiver fields, a host
  // without a port, a port beyond 65535, and a sixth field that is not a fingerprint.
  for (const char* line : {"captionForegroundColor = hsv 1 1 1", "captionForegroundColor = rgb 1 1",
                           "captionForegroundColor = rgb 2 0 0", "captionWindowOpacity = 1.5",
                           "captionTextEdgeStyle = wavy", "castReceiver = tv-1 | Den", "castReceiver = tv-1 | a | b | c | host",
                           "castReceiver = tv-1 | a | b | c | 127.0.0.1:70000",
                           "castReceiver = tv-1 | a | b | c | 127.0.0.1:8009 | not-a-fingerprint"}) {
    auto parsed = DeviceProfile::parse(line);
    ASSERT_FALSE(parsed) << line;
    EXPECT_NE(parsed.error().find("line 1"), std::string::npos) << line;
  }
}
