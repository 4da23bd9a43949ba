/*
 * Tests toDictionary, which turns a record that lists its fields through visitFields into a
 * Dictionary of script values, with nested records, lists and optionals converted recursively.
 * Leaf, Item, Container and Empty are such records. Opaque lists no fields, so it shows which
 * fields are left out because their type cannot convert. The later tests fix the keys, key order
 * and value kinds of the download status, licence request and progress records.
 */
#include "TarselAVFoundation/EncodableRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TarselAVFoundation/DownloadProgressData.h"
#include "TarselAVFoundation/DownloadStatusData.h"
#include "TarselAVFoundation/LicenseRequestData.h"

using namespace tarsel;
using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

// Keys come in the dictionary's iteration order, and the tests expect the order in which
// visitFields visits the fields.
std::vector<std::string> keysOf(const Dictionary& dictionary) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dictionary) keys.push_back(key);
  return keys;
}

struct Leaf {
  int depth = 0;
  // visitFields passes each field's name and value to the visitor, and toDictionary takes its keys
  // from those names.
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("depth", depth);
  }
};

struct Item {
  std::string name;
  Leaf leaf;
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("name", name);
    visit("leaf", leaf);
  }
};

// Not an encodable record: it lists no properties.
struct Opaque {
  int secret = 0;
};

// Covers each shape a field can take: a nested record, a list of records, a non-record type as
// plain, optional and list, an optional record, an empty optional int, a list of texts and a bool.
struct Container {
  Item item;
  std::vector<Item> items;
  Opaque opaque;
  std::optional<Opaque> maybeOpaque;
  std::vector<Opaque> opaques;
  std::optional<Item> maybeItem;
  std::optional<int> absent;
  std::vector<std::string> tags;
  bool flag = false;
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("item", item);
    visit("items", items);
    visit("opaque", opaque);
    visit("maybeOpaque", maybeOpaque);
    visit("opaques", opaques);
    visit("maybeItem", maybeItem);
    visit("absent", absent);
    visit("tags", tags);
    visit("flag", flag);
  }
};

struct Empty {
  template <class Visit>
  void visitFields(Visit&&) const {}
};

}  // namespace

TEST(EncodableRecordTest, ConvertsNestedRecordsAndListsAndLeavesOutWhatTheScriptCannotTake) {
  Container container{.item = {"first", {1}},
                      .items = {{"a", {2}}, {"b", {3}}},
                      .opaque = {},
                      .maybeOpaque = Opaque{},
                      .opaques = {Opaque{}},
                      .maybeItem = Item{"maybe", {4}},
                      .absent = std::nullopt,
                      .tags = {"x", "y"},
                      .flag = true};

  Dictionary dictionary = toDictionary(container);

  // Every Opaque field is left out, whether plain, optional or in a list. The empty optional int
  // still gets its key, with a null value.
  EXPECT_EQ(keysOf(dictionary), (std::vector<std::string>{"item", "items", "maybeItem", "absent", "tags", "flag"}));
  EXPECT_EQ(*dictionary.find("item"), Value(Dictionary{{"name", "first"}, {"leaf", Dictionary{{"depth", 1}}}}));
  EXPECT_EQ(*dictionary.find("items"), Value(Array{Dictionary{{"name", "a"}, {"leaf", Dictionary{{"depth", 2}}}},
                                                   Dictionary{{"name", "b"}, {"leaf", Dictionary{{"depth", 3}}}}}));
  EXPECT_EQ(*dictionary.find("maybeItem"), Value(Dictionary{{"name", "maybe"}, {"leaf", Dictionary{{"depth", 4}}}}));
  EXPECT_TRUE(dictionary.find("absent")->isNull());
  EXPECT_EQ(*dictionary.find("tags"), Value(Array{"x", "y"}));
  EXPECT_EQ(*dictionary.find("flag"), Value(true));

  // Whether an optional yields a key depends on its type, not on whether it holds a value.
  container.maybeOpaque.reset();
  container.maybeItem.reset();
  dictionary = toDictionary(container);
  // An empty optional record still maps to null, while an empty optional of a non-record type
  // still has no key.
  EXPECT_FALSE(dictionary.contains("maybeOpaque"));
  EXPECT_TRUE(dictionary.find("maybeItem")->isNull());

  // A record with no fields gives an empty dictionary.
  EXPECT_TRUE(toDictionary(Empty{}).empty());
}

TEST(EncodableRecordTest, StatusOfANewDownloadCarriesNullOldStatusAndError) {
  Dictionary dictionary = toDictionary(
      DownloadStatusData{"https://cdn.example/title/master.m3u8", "QUEUED", std::nullopt, nullptr});

  // A first status has no old status and no error, yet both keys appear with null values, in field
  // order after the manifest URL and new status.
  EXPECT_EQ(keysOf(dictionary), (std::vector<std::string>{"manifestUri", "newStatus", "oldStatus", "error"}));
  EXPECT_EQ(*dictionary.find("manifestUri"), Value("https://cdn.example/title/master.m3u8"));
  EXPECT_EQ(*dictionary.find("newStatus"), Value("QUEUED"));
  EXPECT_TRUE(dictionary.find("oldStatus")->isNull());
  EXPECT_TRUE(dictionary.find("error")->isNull());
}

TEST(EncodableRecordTest, StatusCausedByAnErrorHandsOverTheErrorObjectItself) {
  auto error = Error::make("LicenseRenewal", 1);
  Dictionary dictionary =
      toDictionary(DownloadStatusData{"https://cdn.example/a.m3u8", "ERROR_DOWNLOADING_LICENSE", "DOWNLOADED", error});

  EXPECT_EQ(*dictionary.find("oldStatus"), Value("DOWNLOADED"));
  // The error stays an error value that compares equal to the one passed in. It is not turned into
  // a dictionary or text.
  ASSERT_TRUE(dictionary.find("error")->isError());
  EXPECT_EQ(dictionary.find("error")->asError(), error);
}

TEST(EncodableRecordTest, LicenseRequestBecomesItsFourTexts) {
  // Each field becomes a text under its own key, and the dictionary holds exactly these four.
  Dictionary dictionary = toDictionary(LicenseRequestData{"0", "U1BD", "keys.example/title", "https://licence.example"});
  EXPECT_EQ(dictionary, (Dictionary{{"requestId", "0"},
                                    {"serverPlaybackContext", "U1BD"},
                                    {"inventoryId", "keys.example/title"},
                                    {"licenseUri", "https://licence.example"}}));
}

TEST(EncodableRecordTest, ProgressCarriesAllFiveKeysAlsoWithUnknownByteCounts) {
  // A progress of 0.0 must stay a double rather than become an integer, and -1 expected bytes
  // passes through as a negative integer.
  Dictionary dictionary = toDictionary(DownloadProgressData{"https://cdn.example/a.m3u8", 0.0, -1, 0, 2});

  EXPECT_EQ(keysOf(dictionary),
            (std::vector<std::string>{"manifestUri", "progress", "bytesExpected", "bytesDownloaded", "retries"}));
  EXPECT_TRUE(dictionary.find("progress")->isDouble());
  EXPECT_EQ(dictionary.find("bytesExpected")->asInteger(), -1);
  EXPECT_EQ(dictionary.find("bytesDownloaded")->asInteger(), 0);
  EXPECT_EQ(dictionary.find("retries")->asInteger(), 2);

  // 6,000,000,000 is above 2^32, so the byte counts must be held as 64-bit integers to come
  // through unchanged.
  dictionary = toDictionary(DownloadProgressData{"u", 0.25, 6'000'000'000, 1'500'000'000, 0});
  EXPECT_EQ(dictionary.find("progress")->asDouble(), 0.25);
  EXPECT_EQ(dictionary.find("bytesExpected")->asInteger(), 6'000'000'000);
}
