#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/FileManager.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryHome.h"

using test_support::ProgramRun;
using test_support::runProgram;

namespace {

// The program itself, run as a user would run it, each time over a fresh home.
class ProgramTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& contents) {
    const std::string path = folder_.path() + "/" + name;
    EXPECT_EQ(platform::FileManager::defaultManager().write(path, platform::Data::fromString(contents), false), nullptr);
    return path;
  }

  ProgramRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--home", folder_.path() + "/home"});
    return runProgram(VELTARO_PROGRAM, arguments);
  }

  test_support::TemporaryHome folder_;
};

}  // namespace

TEST_F(ProgramTest, ScriptThatNeverYieldsIsStoppedAfterTheTimeoutWithItsOwnStatus) {
  auto result = run({"--bundle", file("loop.jsbundle", "while (true) {}\n"), "--timeout", "0.2"});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 3) << result.output;
  EXPECT_NE(result.output.find("veltaro: the script did not yield within 0.2 s"), std::string::npos) << result.output;
}

TEST_F(ProgramTest, ScriptThatYieldsEndsAtTheTimeoutWithSuccess) {
  auto result = run({"--bundle",
                     file("quiet.jsbundle", "console.log('bundle ran');\nAppRegistry.registerComponent('qel', () => () => {});\n"),
                     "--timeout", "0.2"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("bundle ran"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("did not yield"), std::string::npos) << result.output;
}

TEST_F(ProgramTest, BadOptionsAndProfilesAreRefusedBeforeAnythingStarts) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"--timeout", "1e10"}, 2, "--timeout needs a number of seconds above 0 and at most 604800, not 1e10"},
      {{"--timeout", "inf"}, 2, "--timeout needs a number of seconds above 0 and at most 604800, not inf"},
      {{"--home", ""}, 2, "--home needs a value"},
      {{"--device-profile", folder_.path()}, 1, "cannot read device profile " + folder_.path() + ": not a file"},
      {{"--device-profile", file("inf.profile", "screenWidth = inf\n")}, 1, "line 1: bad value for \"screenWidth\""},
      {{"--device-profile", file("huge.profile", "screenScale = 1e308\n")}, 1, "line 1: bad value for \"screenScale\""},
  };
  for (const auto& testCase : cases) {
    auto result = run(testCase.arguments);
    EXPECT_EQ(result.status, testCase.status) << testCase.message << "\n" << result.output;
    EXPECT_NE(result.output.find(testCase.message), std::string::npos) << result.output;
  }
  EXPECT_FALSE(platform::FileManager::defaultManager().fileExists(folder_.path() + "/home"))
      << "a refused run writes nothing";
}

TEST_F(ProgramTest, StandardOutputCarriesTheScriptsConsoleAloneAndNativeLinesGoToStandardError) {
  auto result = run({"--bundle",
                     file("streams.jsbundle",
                          "console.log('console line');\n"
                          // A native log line: a listener for an event the module does not send.
                          "new NativeEventEmitter(NativeModules.KeyboardManager).addListener('NoSuchEvent', () => {});\n"
                          // A native printed line: a colour the AirPlay button cannot use.
                          "UIManager.createView('RNAirPlay', { activeIconColor: { red: 255 } });\n"
                          "AppRegistry.registerComponent('qel', () => () => console.log('component ran'));\n"),
                     "--timeout", "0.5"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.standardOutput, "console line\ncomponent ran\n");
  EXPECT_NE(result.standardError.find("`NoSuchEvent` is not a supported event type of KeyboardManager"), std::string::npos)
      << result.standardError;
  EXPECT_NE(result.standardError.find("Error setting active color"), std::string::npos) << result.standardError;
}
