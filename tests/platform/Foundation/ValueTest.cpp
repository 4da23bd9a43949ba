/*
 * Tests for Value, its Dictionary and Error. They cover the type tags, type-strict equality, and
 * how a key mapped to null differs from a missing key. Dictionary order, replacement, erasure and
 * copying are checked against a list-and-map model of the same edits. Error's text is checked
 * against the platform's wording.
 */
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Foundation/Error.h"

using namespace platform;

// Replacing "b" keeps it in first place rather than moving it behind "c", and description() prints
// entries in that same order.
TEST(ValueTest, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
  Dictionary dictionary{{"b", 1}, {"a", 2}};
  dictionary.set("c", 3);
  dictionary.set("b", "replaced");
  std::vector<std::string> keys;
  for (const auto& [key, value] : dictionary) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(*dictionary.find("b"), Value("replaced"));
  EXPECT_EQ(Value(dictionary).description(), R"({"b": "replaced", "a": 2, "c": 3})");
}

// Sizes on both sides of the point where lookups stop scanning: order, replacement and erase agree with
// a plain list of the same changes.
TEST(ValueTest, DictionaryOfAnySizeAgreesWithAnOrderedList) {
  for (int size : {3, 9, 40, 5000}) {
    Dictionary dictionary;
    // The model: entries in insertion order, and where each key's entry is.
    std::list<std::pair<std::string, Value>> expected;
    // A std::list iterator stays valid while other entries are added or erased, so entryOf can
    // point straight at each key's entry. Replacing or erasing in the model never needs a scan.
    std::unordered_map<std::string, std::list<std::pair<std::string, Value>>::iterator> entryOf;
    // Mirrors Dictionary::set in the model: an existing key keeps its position and only its value
    // changes, while a new key is appended at the end.
    auto set = [&](const std::string& key, Value value) {
      dictionary.set(key, value);
      if (auto found = entryOf.find(key); found != entryOf.end()) {
        found->second->second = value;
      } else {
        entryOf[key] = expected.emplace(expected.end(), key, value);
      }
    };
    auto erase = [&](const std::string& key) {
      // Erasing must report true for a present key. entryOf.at throws on a key the model lacks,
      // which fails the test.
      EXPECT_TRUE(dictionary.erase(key));
      expected.erase(entryOf.at(key));
      entryOf.erase(key);
    };
    // Worked case for size 9: key0 to key8 are inserted and the even keys are replaced. key0, key3
    // and key6 are erased, then key0 is re-added. The expected order is key1, key2, key4, key5,
    // key7, key8, key0.
    for (int i = 0; i < size; ++i) set("key" + std::to_string(i), i);
    for (int i = 0; i < size; i += 2) set("key" + std::to_string(i), "replaced");
    for (int i = 0; i < size; i += 3) erase("key" + std::to_string(i));
    set("key0", "back at the end");
    // Erasing a key that was never present returns false.
    EXPECT_FALSE(dictionary.erase("key1.5"));

    std::vector<std::pair<std::string, Value>> entries(dictionary.begin(), dictionary.end());
    EXPECT_EQ(entries, std::vector(expected.begin(), expected.end())) << size << " keys";
    // Every key is looked up, erased ones included, so find must return null exactly where the
    // model has no entry.
    for (int i = 0; i < size; ++i) {
      std::string key = "key" + std::to_string(i);
      auto found = entryOf.find(key);
      const Value* value = dictionary.find(key);
      ASSERT_EQ(value != nullptr, found != entryOf.end()) << key;
      if (value) {
        EXPECT_EQ(*value, found->second->second) << key;
      }
    }
    // key1 is never erased at any size, since 1 is no multiple of 3. The copy must hold it while
    // the original stays without the key added only to the copy.
    Dictionary copy = dictionary;
    copy.set("added to the copy", true);
    EXPECT_EQ(dictionary.find("added to the copy"), nullptr);
    EXPECT_NE(copy.find("key1"), nullptr);
  }
}

// A key stored with nullptr is found and holds a null Value, a missing key gives a null pointer,
// and find on a string also gives a null pointer.
TEST(ValueTest, AbsentKeyIsNotNull) {
  Value value(Dictionary{{"present", nullptr}});
  ASSERT_NE(value.find("present"), nullptr);
  EXPECT_TRUE(value.find("present")->isNull());
  EXPECT_EQ(value.find("missing"), nullptr);
  EXPECT_EQ(Value("not a dictionary").find("present"), nullptr);
}

TEST(ValueTest, TypesAndEquality) {
  struct Case {
    Value value;
    Value::Type type;
  };
  const Case cases[] = {
      {Value(), Value::Type::null},
      {Value(true), Value::Type::boolean},
      {Value(7), Value::Type::integer},
      {Value(int64_t{1} << 40), Value::Type::integer},
      {Value(0.5), Value::Type::real},
      {Value("text"), Value::Type::string},
      {Value(Array{1, "two"}), Value::Type::array},
      {Value(Dictionary{{"k", 1}}), Value::Type::dictionary},
      {Value(Data::fromString("ab")), Value::Type::data},
      {Value(Date::fromTimeIntervalSince1970(10)), Value::Type::date},
      {Value(Error::make("Domain", 3)), Value::Type::error},
  };
  for (const auto& testCase : cases) {
    // Each value is streamed into the failure message, so a wrong tag shows which case it was.
    EXPECT_EQ(testCase.value.type(), testCase.type) << testCase.value;
    EXPECT_EQ(testCase.value, testCase.value) << testCase.value;
  }
  // Equality is strict about type: integer 1 differs from real 1.0 and from string "1".
  // Dictionaries compare equal whatever their insertion order. Errors with the same domain and
  // code are equal, and a different code makes them unequal.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_EQ(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"b", 2}, {"a", 1}}));
  EXPECT_EQ(Value(Error::make("D", 1)), Value(Error::make("D", 1)));
  EXPECT_NE(Value(Error::make("D", 1)), Value(Error::make("D", 2)));
}

// Without a description key, localizedDescription builds a generic sentence from domain and code,
// using a curly apostrophe. The failure reason and the underlying error are read from the userInfo
// dictionary, and description() embeds the localized description.
TEST(ValueTest, ErrorDescribesItselfLikeThePlatform) {
  auto underlying = Error::make("Inner", -1);
  Error error("LicenseRenewal", 1,
              Dictionary{{kNSLocalizedFailureReasonErrorKey, "expired"}, {kNSUnderlyingErrorKey, Value(underlying)}});
  EXPECT_EQ(error.localizedDescription(), "The operation couldn\u2019t be completed. (LicenseRenewal error 1.)");
  EXPECT_EQ(error.localizedFailureReason(), "expired");
  EXPECT_EQ(error.underlyingError(), underlying);
  EXPECT_EQ(error.description(),
            "Error Domain=LicenseRenewal Code=1 \"The operation couldn\u2019t be completed. (LicenseRenewal error 1.)\"");
  Error described("D", 2, Dictionary{{kNSLocalizedDescriptionKey, "Nope"}});
  EXPECT_EQ(described.localizedDescription(), "Nope");
}
