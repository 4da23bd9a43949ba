/*
 * Checks reading and writing property lists in XML and binary formats. Nested values must
 * round-trip. Values a property list can't hold, and malformed input, are refused with Cocoa error
 * codes. Reading limits both nesting depth and the total number of values.
 */
#include "platform/Foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include "tests/support/PropertyListFixtures.h"

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListSerialization;
using platform::Value;

TEST(PropertyListSerializationTest, BothFormatsRoundTripNestedValues) {
  // Mixes every value kind: nested dictionaries, a boolean, a negative integer, a real, a string
  // with XML-special characters, data holding 0 and 0xff bytes, and a date at the epoch.
  const Value value = Dictionary{
      {"downloadedAssets",
       Dictionary{{"https://cdn.example.com/a.m3u8",
                   Dictionary{{"status", "DOWNLOADED"},
                              {"retryCounter", 3},
                              {"downloadLocation", "Library/com.apple/a.movpkg"},
                              {"licenses", Dictionary{{"skd://key", "5F0C.key"}}}}}}},
      {"list", Array{true, -1, 2.5, "<&>", Data(std::vector<uint8_t>{0, 0xff}), Date::fromTimeIntervalSince1970(0)}},
  };
  for (auto format : {PropertyListSerialization::Format::xml, PropertyListSerialization::Format::binary}) {
    auto bytes = PropertyListSerialization::data(value, format);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PropertyListSerialization::propertyList(*bytes), value);
  }
}

TEST(PropertyListSerializationTest, RefusalsCarryCocoaErrors) {
  platform::ErrorPtr error;
  // Each value must fail binary writing with the write-invalid code. Included are a null array
  // element, an Error, a string with an embedded NUL, malformed UTF-8 in a string or a key, and a
  // date far in the future.
  const Value unencodable[] = {
      Array{nullptr},
      Value(platform::Error::make("Domain", 1)),
      std::string("a\0b", 3),
      "truncated \xC3",
      "lone surrogate \xED\xA0\x80",
      "overlong \xC0\xAF",
      Dictionary{{"bad key \xFF", 1}},
      Date::fromTimeIntervalSince1970(1e12),
  };
  for (const auto& value : unencodable) {
    error = nullptr;
    // Resetting error each round means a stale error from an earlier value can't satisfy the
    // check.
    EXPECT_FALSE(PropertyListSerialization::data(value, PropertyListSerialization::Format::binary, &error)) << value;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), platform::kNSPropertyListWriteInvalidError);
  }

  // Empty input, a bare binary header, a header followed by junk, unclosed XML and JSON text must
  // all be reported as corrupt.
  for (const char* text : {"", "bplist00", "bplist00\xff\xff\xff\xff\xff\xff\xff\xff", "<plist><dict><key>a",
                           "{\"json\": true}"}) {
    error = nullptr;
    EXPECT_FALSE(PropertyListSerialization::propertyList(Data::fromString(text), &error)) << text;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), platform::kNSPropertyListReadCorruptError);
  }
}

TEST(PropertyListSerializationTest, NestingIsBoundedInBothFormats) {
  constexpr size_t kLimit = PropertyListSerialization::kMaxNestingDepth;
  const struct {
    const char* what;
    Data bytes;
    bool readable;
    const char* reason;
  } cases[] = {
      {"xml at the limit", test_support::nestedArraysXml(kLimit), true, ""},
      {"binary at the limit", test_support::nestedArraysBinary(kLimit), true, ""},
      {"xml one deeper", test_support::nestedArraysXml(kLimit + 1), false, "nest more than 512 levels deep"},
      {"binary one deeper", test_support::nestedArraysBinary(kLimit + 1), false, "nest more than 512 levels deep"},
      // Deep enough to overflow the stack of a recursive reader.
      {"xml 1,000,000 deep", test_support::nestedArraysXml(1'000'000), false, "nest more than 512 levels deep"},
      {"binary 100,000 deep", test_support::nestedArraysBinary(100'000), false, "nest more than 512 levels deep"},
      {"binary sharing one array 2^41 times", test_support::sharedArraysBinary(40), false, "too many values"},
      {"xml with a mismatched end tag", Data::fromString("<plist><array><dict></array></dict></plist>"), false,
       "correct format"},
      {"binary key", test_support::binaryDictionaryWithKey("key"), true, ""},
      {"binary key holding NUL", test_support::binaryDictionaryWithKey(std::string("k\0y", 3)), false,
       "correct format"},
  };
  for (const auto& testCase : cases) {
    platform::ErrorPtr error;
    auto value = PropertyListSerialization::propertyList(testCase.bytes, &error);
    EXPECT_EQ(value.has_value(), testCase.readable) << testCase.what;
    if (testCase.readable) continue;
    ASSERT_NE(error, nullptr) << testCase.what;
    EXPECT_EQ(error->code(), platform::kNSPropertyListReadCorruptError) << testCase.what;
    // Each refusal's localized description must contain the case's reason text.
    EXPECT_NE(error->localizedDescription().find(testCase.reason), std::string::npos)
        << testCase.what << ": " << error->localizedDescription();
  }
}
