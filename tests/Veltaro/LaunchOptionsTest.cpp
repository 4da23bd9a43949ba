/*
 * Tests LaunchOptions::parse, which turns command-line arguments into options or an error message.
 * One test checks accepted values and defaults. The other checks that each refused argument list
 * gives a message naming the problem.
 */
#include "Veltaro/LaunchOptions.h"

#include <gtest/gtest.h>

using veltaro::LaunchOptions;

TEST(LaunchOptionsTest, ValuesAreTakenAsGiven) {
  auto options = LaunchOptions::parse({"--home", "h", "--resources", "r", "--bundle", "b.js", "--device-profile", "p",
                                       "--store-configuration", "s.storekit", "--timeout", "0.25"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->home, "h");
  EXPECT_EQ(options->resources, "r");
  EXPECT_EQ(options->bundle, "b.js");
  EXPECT_EQ(options->deviceProfile, "p");
  EXPECT_EQ(options->storeConfiguration, "s.storekit");
  EXPECT_EQ(options->timeoutSeconds, 0.25);
  EXPECT_FALSE(options->helpRequested);
  // With no arguments the timeout defaults to 3 seconds.
  EXPECT_EQ(LaunchOptions::parse({})->timeoutSeconds, 3);
  // --help still parses when an unknown option follows it.
  EXPECT_TRUE(LaunchOptions::parse({"--help", "--unknown"})->helpRequested);
  // 604800 is the largest accepted timeout and equals kMaxTimeoutSeconds.
  EXPECT_EQ(LaunchOptions::parse({"--timeout", "604800"})->timeoutSeconds, LaunchOptions::kMaxTimeoutSeconds);
}

// The timeout must parse completely as a finite number above 0 and at most 604800, so exponents
// too large, inf, nan, 0 and a unit suffix are all refused. Empty or missing values and unknown
// options are refused too.
TEST(LaunchOptionsTest, RefusalsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--timeout", "1e10"}, "veltaro: --timeout needs a number of seconds above 0 and at most 604800, not 1e10\n"},
      {{"--timeout", "inf"}, "veltaro: --timeout needs a number of seconds above 0 and at most 604800, not inf\n"},
      {{"--timeout", "nan"}, "veltaro: --timeout needs a number of seconds above 0 and at most 604800, not nan\n"},
      {{"--timeout", "0"}, "veltaro: --timeout needs a number of seconds above 0 and at most 604800, not 0\n"},
      {{"--timeout", "3s"}, "veltaro: --timeout needs a number of seconds above 0 and at most 604800, not 3s\n"},
      {{"--home", ""}, "veltaro: --home needs a value\n"},
      {{"--bundle", ""}, "veltaro: --bundle needs a value\n"},
      {{"--device-profile"}, "veltaro: --device-profile needs a value\n"},
      {{"--store-configuration", ""}, "veltaro: --store-configuration needs a value\n"},
      {{"--colour", "blue"}, "veltaro: unknown option --colour\n"},
  };
  for (const auto& testCase : cases) {
    auto refused = LaunchOptions::parse(testCase.arguments);
    ASSERT_FALSE(refused) << testCase.message;
    // starts_with lets the error carry more text after the expected message.
    EXPECT_TRUE(refused.error().starts_with(testCase.message)) << refused.error();
  }
}
