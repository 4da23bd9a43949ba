#include "platform/Foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListSerialization;
using platform::Value;

TEST(PropertyListSerializationTest, BothFormatsRoundTripNestedValues) {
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
    EXPECT_FALSE(PropertyListSerialization::data(value, PropertyListSerialization::Format::binary, &error)) << value;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), platform::kNSPropertyListWriteInvalidError);
  }

  for (const char* text : {"", "bplist00", "bplist00\xff\xff\xff\xff\xff\xff\xff\xff", "<plist><dict><key>a",
                           "{\"json\": true}"}) {
    error = nullptr;
    EXPECT_FALSE(PropertyListSerialization::propertyList(Data::fromString(text), &error)) << text;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), platform::kNSPropertyListReadCorruptError);
  }
}
