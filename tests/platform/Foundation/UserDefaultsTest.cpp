#include "platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <thread>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/support/LogCapture.h"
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

TEST_F(UserDefaultsTest, TwoInstancesOverOneFileShareWhatTheFirstWrote) {
  std::string path = home_.path() + "/shared.plist";
  UserDefaults first(path);
  first.set("Braze.IS_CHILD_PROFILE", true);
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

TEST_F(UserDefaultsTest, UnusableFileIsMovedAsideAndTheStoreStartsEmpty) {
  auto arrayPlist = PropertyListSerialization::data(Array{"not", "a", "dictionary"},
                                                    PropertyListSerialization::Format::xml);
  const std::pair<const char*, Data> cases[] = {
      {"garbage", Data::fromString("bplist00 garbage \x01\x02")},
      {"empty file", Data()},
      {"truncated xml", Data::fromString("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
      {"not a dictionary", *arrayPlist},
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

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndKeepsTheValueInMemory) {
  auto& files = FileManager::defaultManager();
  ASSERT_EQ(files.createDirectory(home_.path() + "/Library", true), nullptr);
  ASSERT_EQ(files.write(home_.path() + "/Library/Preferences", Data::fromString("in the way"), false), nullptr);
  auto defaults = UserDefaults::standard();
  defaults->set("key", "value");
  EXPECT_EQ(defaults->string("key"), "value");
  EXPECT_TRUE(log_.contains("could not write " + plistPath())) << log_.allText();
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
      }
    });
  }
  for (auto& thread : threads) thread.join();

  home_.relaunch();
  auto stored = UserDefaults::standard()->dictionaryRepresentation();
  EXPECT_EQ(stored.size(), static_cast<size_t>(kThreads * kKeysPerThread));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeysPerThread; ++i) {
      const Value* entry = stored.find("k" + std::to_string(t) + "-" + std::to_string(i));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(*entry, Value(Dictionary{{"thread", t}, {"index", i}}));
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
