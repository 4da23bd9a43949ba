/*
 * Runs the built program as its own process over a fresh temporary folder and checks it end to
 * end: a download that survives a relaunch, ending under load, Ctrl-C at a terminal, script
 * timeouts, refusal of bad options and files, the simulated services a profile starts, and which
 * stream each line goes to. ProgramTest::run prepends a --home inside the temporary folder, and
 * file writes each input into the same folder. Several tests keep the program running beside the
 * test and pump until its output or its files show the expected state. Two scope classes change
 * the current folder and $VELTARO_HOME and put them back when they end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Simulation/StoreConfiguration.h"
#include "tests/support/FixturePath.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryHome.h"

using test_support::ProgramRun;
using test_support::runProgram;

namespace {

// The program itself, run as a user would run it, each time over a fresh home.
class ProgramTest : public ::testing::Test {
 protected:
  // Returns the path even when the write fails; the failure is recorded through EXPECT, so the
  // test goes on.
  std::string file(const std::string& name, const std::string& contents) {
    const std::string path = folder_.path() + "/" + name;
    EXPECT_EQ(platform::FileManager::defaultManager().write(path, platform::Data::fromString(contents), false), nullptr);
    return path;
  }

  ProgramRun run(std::vector<std::string> arguments) {
    // Put at the front, so every run made this way keeps its home inside the test's own folder.
    arguments.insert(arguments.begin(), {"--home", folder_.path() + "/home"});
    return runProgram(VELTARO_PROGRAM, arguments);
  }

  // gtest builds a new fixture object for each test, so each test gets an empty folder.
  test_support::TemporaryHome folder_;
};

// A port on 127.0.0.1 that was free a moment ago: one the system picks, let go again.
int freeLoopbackPort() {
  // Binding to port 0 on loopback lets the system choose a free port, which getsockname then
  // reports.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // The socket is closed whether or not binding worked, so the port is only likely to be free
  // still when the caller binds it.
  if (fd >= 0) close(fd);
  // Any failure gives 0, which callers treat as having no port.
  return bound ? ntohs(address.sin_port) : 0;
}

// The status the store file of home records for a title, once written.
std::optional<std::string> storedStatus(const std::string& home, const std::string& manifestUri) {
  // Each missing file, non-dictionary level or absent key ends in nullopt, so pumpUntil can poll
  // this before the program has written the store.
  auto contents = platform::FileManager::defaultManager().contents(home + "/Library/Preferences/app.plist");
  auto store = contents ? platform::PropertyListSerialization::propertyList(*contents) : std::nullopt;
  const platform::Value* assets = store && store->isDictionary() ? store->asDictionary().find("downloadedAssets") : nullptr;
  const platform::Value* entry = assets && assets->isDictionary() ? assets->asDictionary().find(manifestUri) : nullptr;
  return entry && entry->isDictionary() ? platform::stringField(entry->asDictionary(), "status") : std::nullopt;
}

// The test process stands in a folder while this lives.
class CurrentFolderScope {
 public:
  // The previous folder is taken in the initializer list, before the change; current_path throws
  // if the folder cannot be entered.
  explicit CurrentFolderScope(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolderScope() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// $VELTARO_HOME is value (unset when empty) while this lives.
class HomeVariableScope {
 public:
  explicit HomeVariableScope(const std::string& value) {
    // An existing value is kept so the destructor can restore it, or unset the variable if there
    // was none.
    if (const char* previous = std::getenv("VELTARO_HOME")) previous_ = previous;
    value.empty() ? unsetenv("VELTARO_HOME") : setenv("VELTARO_HOME", value.c_str(), 1);
  }
  ~HomeVariableScope() { previous_ ? setenv("VELTARO_HOME", previous_->c_str(), 1) : unsetenv("VELTARO_HOME"); }

 private:
  std::optional<std::string> previous_;
};

}  // namespace

// Both ways of giving a relative home, the option and the environment variable, must let a second
// launch find the first launch's download.
TEST_F(ProgramTest, DownloadUnderARelativeHomeIsStillKnownAtTheNextLaunch) {
  const std::string title = test_support::fixtureUrl("hls/clear/master.m3u8");
  // Downloads the title unless the store has it, after saying what the store holds.
  const std::string bundle = file("download.jsbundle", "const downloads = NativeModules.RNOfflineDownload;\n"
                                                       "const title = '" + title + "';\n"
                                                       R"((async () => {
  await downloads.appStartup();
  const status = await downloads.getStatus(title);
  console.log(`stored ${JSON.stringify(await downloads.getStored())}, status ${status}`);
  if (status !== 'DOWNLOADED') await downloads.download(title, null, null, 'Clear');
})();
AppRegistry.registerComponent('qel', () => () => {});
)");
  // Both relative homes resolve against this folder, which is also where home is built below.
  CurrentFolderScope inFolder(folder_.path());
  const struct {
    std::string home;
    std::vector<std::string> arguments;
  } cases[] = {
      {"option-home", {"--home", "option-home"}},
      {"environment-home", {}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.home);
    // The environment case sets the variable and the option case clears it, so only one source
    // names the home.
    HomeVariableScope variable(testCase.arguments.empty() ? testCase.home : "");
    std::vector<std::string> arguments = testCase.arguments;
    // With a 600 s timeout the runs end only when their RunningProgram goes out of scope.
    arguments.insert(arguments.end(), {"--bundle", bundle, "--timeout", "600"});
    const std::string home = folder_.path() + "/" + testCase.home;
    {
      // The first run is stopped when its scope ends, once the store records DOWNLOADED and before
      // the second run starts.
      test_support::RunningProgram first(VELTARO_PROGRAM, arguments);
      ASSERT_TRUE(first.started());
      EXPECT_TRUE(test_support::pumpUntil([&] { return storedStatus(home, title) == "DOWNLOADED"; },
                                          std::chrono::seconds(20)))
          << first.output();
    }
    test_support::RunningProgram second(VELTARO_PROGRAM, arguments);
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(test_support::pumpUntil([&] { return second.output().find("stored ") != std::string::npos; },
                                        std::chrono::seconds(20)));
    // The second run must report the stored title without downloading it again, warn about neither
    // a path outside the download folder nor an unrecorded package, and leave exactly one package.
    EXPECT_NE(second.output().find("stored [\"" + title + "\"], status DOWNLOADED\n"), std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("outside the download folder"), std::string::npos) << second.output();
    EXPECT_EQ(second.output().find("Removing the unrecorded download package"), std::string::npos) << second.output();
    EXPECT_EQ(platform::FileManager::defaultManager().contentsOfDirectory(home + "/Library/AssetDownloads").size(), 1u);
  }
}

// The download store's workers are still marking titles when the run ends: nothing they use may be
// destroyed under them (the sanitizer builds show it).
TEST_F(ProgramTest, RunThatEndsWhileTheStoreIsStillBeingMarkedEndsCleanly) {
  // So many titles marked DOWNLOADING that marking them is still going on when the 0.5 s timeout
  // ends the run.
  constexpr int kUnfinishedTitles = 200000;
  platform::Dictionary titles;
  titles.reserve(kUnfinishedTitles);
  for (int title = 0; title < kUnfinishedTitles; ++title) {
    titles.set("https://cdn.example.com/titles/" + std::to_string(title) + "/master.m3u8",
               platform::Dictionary{{"status", "DOWNLOADING"}});
  }
  // The store is written as a binary property list straight into the home's preferences.
  auto store = platform::PropertyListSerialization::data(platform::Dictionary{{"downloadedAssets", std::move(titles)}},
                                                         platform::PropertyListSerialization::Format::binary);
  ASSERT_TRUE(store);
  // The folders are made first because file writes into an existing folder.
  ASSERT_EQ(platform::FileManager::defaultManager().createDirectory(folder_.path() + "/home/Library/Preferences", true),
            nullptr);
  file("home/Library/Preferences/app.plist", store->toString());
  auto result = run({"--bundle",
                     file("startup.jsbundle", "NativeModules.RNOfflineDownload.appStartup();\n"
                                              "AppRegistry.registerComponent('qel', () => () => {});\n"),
                     "--timeout", "0.5"});
  // The run must end on its own within the runner's limit, with status 0 and no sanitizer report;
  // substr caps the failure message at 20000 characters.
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardError.find("Sanitizer"), std::string::npos) << result.standardError.substr(0, 20000);
}

TEST_F(ProgramTest, ControlCAtTheTerminalEndsTheRunWhateverTheScriptIsDoing) {
  test_support::TerminalProgram app(VELTARO_PROGRAM, {"--home", folder_.path() + "/home", "--bundle",
                                                      file("spin.jsbundle", "for (;;) {}\n")});
  ASSERT_TRUE(app.started());
  // Typed before the keyboard takes the terminal, Ctrl-C would be the terminal's own interrupt.
  ASSERT_TRUE(test_support::pumpUntil([&] { return app.terminalIsRaw(); }, std::chrono::seconds(20)));
  // The Ctrl-C byte arrives as input in raw mode, and the program must end with status 130 within
  // five seconds.
  app.type("\x03");
  EXPECT_EQ(app.waitForExit(std::chrono::seconds(5)), 130) << app.output();
  EXPECT_FALSE(app.terminalIsRaw()) << "the terminal's mode is restored";
}

TEST_F(ProgramTest, ScriptThatNeverYieldsIsStoppedAfterTheTimeoutWithItsOwnStatus) {
  // The runner's own limit must not be reached: the program stops the script itself, with status 3
  // and a message naming the timeout.
  auto result = run({"--bundle", file("loop.jsbundle", "while (true) {}\n"), "--timeout", "0.2"});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 3) << result.output;
  EXPECT_NE(result.output.find("veltaro: the script did not yield within 0.2 s"), std::string::npos) << result.output;
}

TEST_F(ProgramTest, ScriptThatYieldsEndsAtTheTimeoutWithSuccess) {
  // A script that finishes and registers its component runs until the timeout and then exits 0
  // without the no-yield message.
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
      {{"--device-profile", file("twins.profile",
                                 "simulatedCastReceiver = den-tv | Den TV | Simulated TV | 127.0.0.1:0\n"
                                 "simulatedCastReceiver = den-tv | Kitchen | Simulated TV | 127.0.0.1:0\n")},
       1, "veltaro: " + folder_.path() + "/twins.profile: line 2: cast receiver id \"den-tv\" is already given on line 1"},
      {{"--store-configuration", file("twice.storekit", R"({"settings": {"_locale": "en_US", "_locale": "fr_FR"}})")}, 1,
       "veltaro: " + folder_.path() + "/twice.storekit: the store configuration is wrong at settings._locale: is given twice"},
  };
  for (const auto& testCase : cases) {
    auto result = run(testCase.arguments);
    EXPECT_EQ(result.status, testCase.status) << testCase.message << "\n" << result.output;
    EXPECT_NE(result.output.find(testCase.message), std::string::npos) << result.output;
  }
  // No refused case got as far as creating the home folder.
  EXPECT_FALSE(platform::FileManager::defaultManager().fileExists(folder_.path() + "/home"))
      << "a refused run writes nothing";
}

// A file named on the command line is read only when it is a regular file of bounded size: a named
// pipe would block the launch and a device would fill the memory.
TEST_F(ProgramTest, OptionFilesThatAreNotRegularFilesOfBoundedSizeAreRefusedAtOnce) {
  const std::string pipe = folder_.path() + "/pipe";
  // A named pipe, which would block a program that opened it for reading.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = file("huge.storekit", "");
  // truncate extends the empty file to one byte past the limit without writing the data.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(platform::StoreConfiguration::kMaximumFileBytes) + 1), 0);
  const struct {
    std::string option;
    std::string path;
    std::string message;
  } cases[] = {
      {"--store-configuration", pipe, "cannot read the store configuration " + pipe + ": not a file but a named pipe"},
      {"--store-configuration", "/dev/zero", "cannot read the store configuration /dev/zero: not a file but a device"},
      {"--store-configuration", huge,
       "cannot read the store configuration " + huge + ": larger than the limit of " +
           std::to_string(platform::StoreConfiguration::kMaximumFileBytes) + " bytes"},
      {"--device-profile", pipe, "cannot read device profile " + pipe + ": not a file but a named pipe"},
      {"--device-profile", "/dev/zero", "cannot read device profile /dev/zero: not a file but a device"},
  };
  for (const auto& testCase : cases) {
    // The 10 s limit turns a launch blocked on the pipe into timedOut instead of hanging the
    // suite.
    auto result = runProgram(VELTARO_PROGRAM, {"--home", folder_.path() + "/home", testCase.option, testCase.path},
                             std::chrono::seconds(10));
    EXPECT_FALSE(result.timedOut) << testCase.message;
    EXPECT_EQ(result.status, 1) << testCase.message << "\n" << result.output;
    // The whole message must appear with the program's prefix and end its line.
    EXPECT_NE(result.output.find("veltaro: " + testCase.message + "\n"), std::string::npos) << result.output;
  }
}

TEST_F(ProgramTest, ProfileStartsTheSimulatedWorldInWhichAPlainBundlePlaysAProtectedTitleCastsAndWatchesTogether) {
  // A free port goes into both the profile and the bundle, so the script reaches the licence
  // server the program starts.
  const int licencePort = freeLoopbackPort();
  ASSERT_NE(licencePort, 0);
  const std::string licenceServer = "http://127.0.0.1:" + std::to_string(licencePort);
  auto visit = platform::FileManager::defaultManager().contents(VELTARO_SOURCE_DIR "/tests/Veltaro/SimulatedWorldVisit.js");
  ASSERT_TRUE(visit);
  // The visit object is defined ahead of the script's own text, which reads it; VELTARO_SOURCE_DIR
  // is joined to the literals at compile time.
  const std::string bundle = file(
      "visit.jsbundle", "const visit = { licenceServer: '" + licenceServer + "', title: 'file://" VELTARO_SOURCE_DIR
                        "/tests/fixtures/hls/protected/master.m3u8' };\n" + visit->toString());
  // The cast receiver asks for port 0, so the check below matches only the start of its listening
  // line.
  const std::string profile = file("world.profile",
                                   "licenceServer = 127.0.0.1:" + std::to_string(licencePort) + "\n"
                                   "simulatedCastReceiver = den-tv | Den TV | Simulated TV | 127.0.0.1:0\n"
                                   "faceTimeCall = active\n");
  // The app runs beside the test until the visit says it is done; the destructor ends it.
  test_support::RunningProgram app(VELTARO_PROGRAM, {"--home", folder_.path() + "/home", "--bundle", bundle,
                                                     "--device-profile", profile});
  ASSERT_TRUE(app.started());
  // The result is not asserted: if the visit never finishes, the checks below report what is
  // missing from the output.
  test_support::pumpUntil([&] { return app.output().find("visit: done") != std::string::npos; },
                          std::chrono::seconds(8));
  for (const std::string& line : {
           "veltaro: the licence server listens on " + licenceServer + " (POST /license, GET /certificate)",
           std::string("veltaro: the simulated cast receiver \"den-tv\" (Den TV) listens on 127.0.0.1:"),
           std::string("visit: RNVideo PLAYING"),
           std::string(" started on Den TV"),
           std::string("visit: group watch create_session_success"),
           std::string("visit: done"),
       }) {
    EXPECT_NE(app.output().find(line), std::string::npos) << line << "\n" << app.output();
  }
}

TEST_F(ProgramTest, ServiceThatCannotListenStopsTheRunWithItsReason) {
  const int takenPort = freeLoopbackPort();
  // A socket bound and listening on the chosen port keeps it taken for both cases.
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(takenPort));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"licenceServer = 127.0.0.1:" + std::to_string(takenPort),
       "veltaro: the licence server cannot listen on 127.0.0.1:" + std::to_string(takenPort)},
      {"simulatedCastReceiver = den-tv | Den TV | Simulated TV | 127.0.0.1:" + std::to_string(takenPort),
       "veltaro: the simulated cast receiver \"den-tv\" cannot start: Cannot listen on 127.0.0.1:" +
           std::to_string(takenPort)},
  };
  for (const auto& testCase : cases) {
    // Each service that cannot listen must end the run with status 1 and give its reason.
    auto result = run({"--device-profile", file("taken.profile", testCase.line + "\n"), "--timeout", "0.2"});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(testCase.message), std::string::npos) << result.output;
  }
  // The port is held until both cases have run.
  close(holder);
}

TEST_F(ProgramTest, StandardOutputCarriesTheScriptsConsoleAloneAndNativeLinesGoToStandardError) {
  // Standard output must hold only the two console lines, in order, while both native complaints
  // go to standard error.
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
