#include "platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PropertyListFixtures.h"
#include "tests/support/SanitizerDeadline.h"
#include "tests/support/TemporaryHome.h"

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::FileManager;
using platform::PropertyListSerialization;
using platform::UserDefaults;
using platform::Value;

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  std::string plistPath() const { return home_.path() + "/Library/Preferences/app.plist"; }

  std::vector<std::string> preferenceFiles() const {
    return FileManager::defaultManager().contentsOfDirectory(home_.path() + "/Library/Preferences");
  }

  test_support::TemporaryHome home_;
  test_support::LogCapture log_;
};

// A child process changing its own defaults file (tests/platform/Foundation/UserDefaultsWriterProcess.cpp);
// it reports each change with the steady-clock time at which the change was made.
class WriterProcess {
 public:
  struct Change {
    int64_t number = 0;
    std::chrono::steady_clock::time_point madeAt;
  };

  explicit WriterProcess(const std::string& plistPath) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = USER_DEFAULTS_WRITER;
    char* argv[] = {program.data(), const_cast<char*>(plistPath.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output_ = fds[0];
  }
  ~WriterProcess() {
    if (pid_ > 0) killNow();
    if (output_ >= 0) close(output_);
  }

  bool started() const { return pid_ > 0 && output_ >= 0; }
  const std::vector<Change>& changes() const { return changes_; }

  // Reads reports until count changes were made; false when none came for five seconds (longer in
  // sanitizer builds).
  bool waitForChanges(size_t count) {
    const auto patience = static_cast<int>(test_support::scaledDeadline(std::chrono::milliseconds(5000)).count());
    while (changes_.size() < count) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, patience) <= 0 || !readSome()) return false;
    }
    return true;
  }

  // SIGKILL; answers the time just before it, then reads every report written before death.
  std::chrono::steady_clock::time_point killNow() {
    auto killedAt = std::chrono::steady_clock::now();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    while (readSome()) {
    }
    return killedAt;
  }

 private:
  bool readSome() {
    char buffer[4096];
    ssize_t count = read(output_, buffer, sizeof buffer);
    if (count <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(count));
    constexpr size_t kRecord = 2 * sizeof(int64_t);
    size_t used = 0;
    for (; pending_.size() - used >= kRecord; used += kRecord) {
      int64_t record[2];
      std::memcpy(record, pending_.data() + used, kRecord);
      changes_.push_back({record[0], std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(record[1]))});
    }
    pending_.erase(0, used);
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<Change> changes_;
};

Data everyByte() {
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  return Data(bytes);
}

}  // namespace

TEST_F(UserDefaultsTest, EveryValueKindSurvivesARelaunch) {
  const std::vector<std::pair<std::string, Value>> values = {
      {"true", true},
      {"false", false},
      {"zero", 0},
      {"negative", int64_t{-42}},
      {"largest", int64_t{INT64_MAX}},
      {"smallest", int64_t{INT64_MIN}},
      {"real", 3.25},
      {"string", "h\xC3\xA9llo \xE2\x9C\x93"},
      {"empty string", ""},
      {"data", everyByte()},
      {"empty data", Data()},
      {"date", Date::fromTimeIntervalSince1970(1700000000.25)},
      {"early date", Date::fromTimeIntervalSince1970(86400.5)},
      {"array", Array{1, "two", Array{}, Dictionary{{"k", false}}}},
      {"dictionary", Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", 0}, {"licenses", Dictionary{{"id", "a.key"}}}}},
  };
  for (const auto& [key, value] : values) UserDefaults::standard()->set(key, value);

  home_.relaunch();
  auto defaults = UserDefaults::standard();
  for (const auto& [key, value] : values) {
    auto stored = defaults->object(key);
    ASSERT_TRUE(stored) << key;
    EXPECT_EQ(*stored, value) << key << ": " << stored->description();
  }
  EXPECT_EQ(defaults->dictionaryRepresentation().size(), values.size());
  EXPECT_TRUE(log_.systemLines().empty()) << log_.allText();
}

TEST_F(UserDefaultsTest, StoreIsAPropertyListFileOnlyItsOwnerCanRead) {
  UserDefaults::standard()->set("downloadedAssets", Dictionary{{"https://cdn/a.m3u8", Dictionary{{"status", "QUEUED"}}}});
  ASSERT_TRUE(UserDefaults::standard()->synchronize());
  struct stat status {};
  ASSERT_EQ(stat(plistPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  auto bytes = FileManager::defaultManager().contents(plistPath());
  ASSERT_TRUE(bytes);
  auto stored = PropertyListSerialization::propertyList(*bytes);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("downloadedAssets")->find("https://cdn/a.m3u8")->find("status")->asString(), "QUEUED");
  EXPECT_EQ(preferenceFiles(), std::vector<std::string>{"app.plist"});

  UserDefaults::standard()->removeObject("downloadedAssets");
  home_.relaunch();
  EXPECT_FALSE(UserDefaults::standard()->object("downloadedAssets"));
}

TEST_F(UserDefaultsTest, TwoInstancesOverOneFileShareWhatTheFirstSynchronized) {
  std::string path = home_.path() + "/shared.plist";
  UserDefaults first(path);
  first.set("Braze.IS_CHILD_PROFILE", true);
  ASSERT_TRUE(first.synchronize());
  UserDefaults second(path);
  EXPECT_TRUE(second.boolean("Braze.IS_CHILD_PROFILE"));
  EXPECT_EQ(second.plistPath(), path);
}

TEST_F(UserDefaultsTest, NullRemovesTheKeyAndOtherNonPropertyListValuesAreRefused) {
  auto defaults = UserDefaults::standard();
  defaults->set("kept", "original");
  defaults->set("gone", 1);
  defaults->set("gone", nullptr);
  EXPECT_FALSE(defaults->object("gone"));

  const Value refused[] = {
      Value(platform::Error::make("Domain", 1)),
      Value(Dictionary{{"status", "QUEUED"}, {"error", nullptr}}),
      Value(Array{1, nullptr}),
      Value(Date::fromTimeIntervalSince1970(1e12)),
  };
  for (const auto& value : refused) defaults->set("kept", value);
  EXPECT_EQ(defaults->string("kept"), "original");
  EXPECT_EQ(log_.systemLines().size(), std::size(refused)) << log_.allText();
  EXPECT_TRUE(log_.contains("not a property list for key \"kept\"")) << log_.allText();

  home_.relaunch();
  EXPECT_EQ(UserDefaults::standard()->string("kept"), "original");
  EXPECT_FALSE(UserDefaults::standard()->object("gone"));
}

TEST_F(UserDefaultsTest, ADictionaryEntryIsChangedInItsPlaceAndReachesTheFile) {
  auto defaults = UserDefaults::standard();
  defaults->set("notADictionary", "text");
  defaults->setDictionaryEntry("notADictionary", "a", 1);
  defaults->setDictionaryEntry("absent", "a", 1);
  defaults->set("store", Dictionary{{"a", 1}, {"b", 2}, {"c", 3}});
  std::optional<Value> readBefore = defaults->object("store");
  defaults->setDictionaryEntry("store", "b", "changed");
  defaults->setDictionaryEntry("store", "d", 4);
  defaults->setDictionaryEntry("store", "a", nullptr);
  defaults->removeDictionaryEntry("store", "c");
  defaults->removeDictionaryEntry("store", "never there");
  defaults->setDictionaryEntry("store", "refused", Dictionary{{"null inside", nullptr}});

  EXPECT_EQ(readBefore, Value(Dictionary{{"a", 1}, {"b", 2}, {"c", 3}})) << "a copy read earlier does not change";
  EXPECT_EQ(defaults->dictionaryEntry("store", "b"), Value("changed"));
  EXPECT_EQ(defaults->dictionaryEntry("store", "a"), std::nullopt);
  EXPECT_EQ(defaults->dictionaryEntry("notADictionary", "a"), Value(1));
  EXPECT_TRUE(log_.contains("not a property list for key \"store\"")) << log_.allText();

  home_.relaunch();
  auto stored = UserDefaults::standard()->dictionaryRepresentation();
  EXPECT_EQ(stored.find("notADictionary")->description(), R"({"a": 1})");
  EXPECT_EQ(stored.find("absent")->description(), R"({"a": 1})");
  EXPECT_EQ(stored.find("store")->description(), R"({"b": "changed", "d": 4})");
}

TEST_F(UserDefaultsTest, AValueReadInPlaceStaysAsItWasWhileItChanges) {
  auto defaults = UserDefaults::standard();
  defaults->set("store", Dictionary{{"a", 1}, {"b", 2}});
  std::vector<std::string> seen;
  defaults->readObject("store", [&](const Value* store) {
    ASSERT_TRUE(store);
    defaults->setDictionaryEntry("store", "a", "changed");
    defaults->removeDictionaryEntry("store", "b");
    defaults->setDictionaryEntry("store", "c", 3);
    for (const auto& [key, value] : store->asDictionary()) seen.push_back(key + "=" + value.description());
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(defaults->object("store"), Value(Dictionary{{"a", "changed"}, {"c", 3}}));

  bool absent = false;
  defaults->readObject("never set", [&](const Value* value) { absent = value == nullptr; });
  EXPECT_TRUE(absent);
}

TEST_F(UserDefaultsTest, UnusableFileIsMovedAsideAndTheStoreStartsEmpty) {
  auto arrayPlist = PropertyListSerialization::data(Array{"not", "a", "dictionary"},
                                                    PropertyListSerialization::Format::xml);
  const std::pair<const char*, Data> cases[] = {
      {"garbage", Data::fromString("bplist00 garbage \x01\x02")},
      {"empty file", Data()},
      {"truncated xml", Data::fromString("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
      {"not a dictionary", *arrayPlist},
      {"nested too deeply", test_support::nestedArraysBinary(100'000)},
  };
  auto& files = FileManager::defaultManager();
  for (const auto& [what, contents] : cases) {
    for (const auto& name : preferenceFiles()) files.removeItem(home_.path() + "/Library/Preferences/" + name);
    ASSERT_EQ(files.createDirectory(home_.path() + "/Library/Preferences", true), nullptr);
    ASSERT_EQ(files.write(plistPath(), contents, true), nullptr);
    test_support::LogCapture log;

    home_.relaunch();
    auto defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty()) << what;
    EXPECT_TRUE(log.contains(plistPath())) << what << "\n" << log.allText();
    auto names = preferenceFiles();
    ASSERT_EQ(names.size(), 1u) << what;
    EXPECT_TRUE(names[0].starts_with("app.plist.corrupt-")) << names[0];
    EXPECT_EQ(files.contents(home_.path() + "/Library/Preferences/" + names[0]), contents) << what;

    defaults->set("fresh", 1);
    home_.relaunch();
    EXPECT_EQ(UserDefaults::standard()->integer("fresh"), 1) << what;
  }
}

TEST_F(UserDefaultsTest, FileLargerThanTheLimitIsMovedAsideUnread) {
  auto& files = FileManager::defaultManager();
  ASSERT_EQ(files.createDirectory(home_.path() + "/Library/Preferences", true), nullptr);
  ASSERT_EQ(files.write(plistPath(), Data(), true), nullptr);
  ASSERT_EQ(::truncate(plistPath().c_str(), static_cast<off_t>(UserDefaults::kMaximumFileBytes) + 1), 0);

  home_.relaunch();
  EXPECT_TRUE(UserDefaults::standard()->dictionaryRepresentation().empty());
  const std::string problem = plistPath() + " could not be read (larger than the limit of " +
                              std::to_string(UserDefaults::kMaximumFileBytes) + " bytes)";
  EXPECT_EQ(UserDefaults::standard()->fileProblem(), problem);
  EXPECT_TRUE(log_.contains("UserDefaults: " + problem + "; moved aside to " + plistPath() + ".corrupt-"))
      << log_.allText();
  auto names = preferenceFiles();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("app.plist.corrupt-")) << names[0];
}

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndKeepsTheValueInMemory) {
  auto& files = FileManager::defaultManager();
  ASSERT_EQ(files.createDirectory(home_.path() + "/Library", true), nullptr);
  ASSERT_EQ(files.write(home_.path() + "/Library/Preferences", Data::fromString("in the way"), false), nullptr);
  auto defaults = UserDefaults::standard();
  defaults->set("key", "value");
  EXPECT_FALSE(defaults->synchronize());
  EXPECT_EQ(defaults->string("key"), "value");
  EXPECT_TRUE(log_.contains("could not write " + plistPath())) << log_.allText();
}

TEST_F(UserDefaultsTest, ChangesAreSeenAtOnceAndWrittenTogetherOnceTheDelayHasPassed) {
  test_support::ManualClockScope clock;
  auto defaults = UserDefaults::standard();
  for (int i = 0; i <= 100; ++i) defaults->set("progress", i);
  defaults->set("status", "DOWNLOADING");
  defaults->removeObject("status");
  EXPECT_EQ(defaults->integer("progress"), 100);
  EXPECT_FALSE(FileManager::defaultManager().fileExists(plistPath())) << "nothing is written on the caller's thread";

  clock.advance(UserDefaults::kWriteBehindDelay);
  auto written = [&] {
    auto bytes = FileManager::defaultManager().contents(plistPath());
    return bytes ? PropertyListSerialization::propertyList(*bytes) : std::nullopt;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return written() == Value(Dictionary{{"progress", 100}}); }))
      << (written() ? written()->description() : "no file");
}

TEST_F(UserDefaultsTest, SynchronizeAndTheEndOfAnInstanceWriteWhatIsPending) {
  test_support::ManualClockScope clock;  // never advanced: no write comes from the delay
  std::string path = home_.path() + "/pending.plist";
  {
    UserDefaults defaults(path);
    defaults.set("first", 1);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).integer("first"), 1);
    defaults.set("second", 2);
  }
  UserDefaults reopened(path);
  EXPECT_EQ(reopened.integer("first"), 1);
  EXPECT_EQ(reopened.integer("second"), 2);
  EXPECT_TRUE(reopened.synchronize()) << "nothing pending";
}

TEST_F(UserDefaultsTest, AWriterKilledAtAnyMomentLeavesAFileThatParsesAndHoldsEveryChangeOlderThanTheDelay) {
  constexpr int kRounds = 12;
  const auto seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> changesBeforeKill(1, 150);
  // In memory where the system offers it: a killed process leaves the page cache behind, so the
  // disk's flush time, shared with every other process on the machine, is no part of what is tested.
  std::string directory = home_.path();
  std::string inMemory = "/dev/shm/veltaro-killed-XXXXXX";
  if (mkdtemp(inMemory.data())) directory = inMemory;
  struct RemoveDirectory {
    std::string path;
    ~RemoveDirectory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeDirectory{directory};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string path = directory + "/killed-" + std::to_string(round) + ".plist";
    WriterProcess writer(path);
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(writer.waitForChanges(changesBeforeKill(random)));
    auto killedAt = writer.killNow();

    // The newest change made at least the delay before the kill; a sanitizer build's writer runs
    // several times slower, so there the delay it can keep is scaled as the other deadlines are.
    // A busy machine may start the write late: 150 ms more is allowed for that. A lost or torn
    // write loses changes far older.
    const auto delay = UserDefaults::kWriteBehindDelay * test_support::kSanitizerSlowdown + std::chrono::milliseconds(150);
    int64_t durable = 0;
    for (const auto& change : writer.changes()) {
      if (change.madeAt + delay <= killedAt) durable = change.number;
    }
    auto bytes = FileManager::defaultManager().contents(path);
    if (!bytes) {
      EXPECT_EQ(durable, 0) << "no file, though change " << durable << " is older than the delay";
      continue;
    }
    auto stored = PropertyListSerialization::propertyList(*bytes);
    ASSERT_TRUE(stored && stored->isDictionary()) << "the file does not parse";
    const Value* change = stored->find("change");
    ASSERT_TRUE(change && change->isInteger()) << stored->description().substr(0, 200);
    auto ageOfChange = [&](int64_t number) {
      auto madeAt = writer.changes()[static_cast<size_t>(number - 1)].madeAt;
      return std::chrono::duration_cast<std::chrono::milliseconds>(killedAt - madeAt).count();
    };
    EXPECT_GE(change->asInteger(), durable)
        << "change " << change->asInteger() + 1 << " was made " << ageOfChange(change->asInteger() + 1)
        << " ms before the kill and is not in the file";
    EXPECT_LE(change->asInteger(), static_cast<int64_t>(writer.changes().size()) + 1) << "a change never made";
    // The title changed just before the number was: a file holding the number holds that title's change.
    if (change->asInteger() > 0) {
      const Value* titles = stored->find("downloadedAssets");
      ASSERT_TRUE(titles) << "the file lost the store";
      const Value* title =
          titles->find("https://cdn.example.com/titles/" + std::to_string(change->asInteger() % 200) + "/master.m3u8");
      ASSERT_TRUE(title && title->find("retryCounter")) << "the file lost a title";
      EXPECT_EQ(*title->find("retryCounter"), Value(change->asInteger()));
    }
  }
}

TEST_F(UserDefaultsTest, ConcurrentChangesFromManyThreadsAllReachTheFile) {
  constexpr int kThreads = 8;
  constexpr int kKeysPerThread = 12;
  auto defaults = UserDefaults::standard();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([defaults, t] {
      for (int i = 0; i < kKeysPerThread; ++i) {
        std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
        defaults->set(key, i);
        defaults->set(key, Dictionary{{"thread", t}, {"index", i}});
        defaults->set("removed" + std::to_string(t), i);
        defaults->removeObject("removed" + std::to_string(t));
        defaults->object(key);
        defaults->setDictionaryEntry("shared", key, i);
        defaults->object("shared");
        if (i % 4 == 0) defaults->synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  home_.relaunch();
  auto stored = UserDefaults::standard()->dictionaryRepresentation();
  EXPECT_EQ(stored.size(), static_cast<size_t>(kThreads * kKeysPerThread) + 1);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeysPerThread; ++i) {
      std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
      const Value* entry = stored.find(key);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(*entry, Value(Dictionary{{"thread", t}, {"index", i}}));
      const Value* shared = stored.find("shared")->find(key);
      ASSERT_NE(shared, nullptr) << key;
      EXPECT_EQ(*shared, Value(i));
    }
  }
}

TEST_F(UserDefaultsTest, TypedReadsAnswerOnlyForTheirKinds) {
  auto defaults = UserDefaults::standard();
  const std::pair<Value, bool> booleans[] = {
      {true, true}, {false, false}, {1, true}, {0, false}, {0.5, true}, {"YES", true}, {"true", true},
      {"1", true},  {"no", false},  {"", false}, {Array{}, false},
  };
  for (const auto& [value, expected] : booleans) {
    defaults->set("flag", value);
    EXPECT_EQ(defaults->boolean("flag"), expected) << value;
  }
  EXPECT_FALSE(defaults->boolean("absent"));
  defaults->set("number", 7.9);
  EXPECT_EQ(defaults->integer("number"), 7);
  EXPECT_FALSE(defaults->string("number"));
  EXPECT_FALSE(defaults->dictionary("number"));
  EXPECT_FALSE(defaults->array("number"));
  EXPECT_FALSE(defaults->data("number"));
  defaults->set("text", "");
  EXPECT_EQ(defaults->string("text"), "");
  EXPECT_EQ(defaults->integer("text"), 0);
}
