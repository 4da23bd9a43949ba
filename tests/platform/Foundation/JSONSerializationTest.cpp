/*
 * Checks JSONSerialization both ways. Reading covers every kind of value with key order kept.
 * Malformed, non-UTF-8, out-of-range or too-deep text is refused with Cocoa error 3840 and a debug
 * description. A repeated key keeps its later value unless the refusing option is set; that option
 * reports the key's path. Writing refuses values JSON cannot hold with error 3851.
 */
#include "platform/Foundation/JSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace platform {
namespace {

TEST(JSONSerializationTest, ReadsEveryKindOfValueAndKeepsKeyOrder) {
  auto value = JSONSerialization::jsonObject(R"({"b":[1,-2,2.5,true,null],"a":"é","c":{}})");
  ASSERT_TRUE(value);
  Dictionary expected{{"b", Array{Value(1), Value(-2), Value(2.5), Value(true), Value()}},
                      {"a", Value(std::string("é"))},
                      {"c", Dictionary()}};
  EXPECT_EQ(*value, Value(expected));
  // Writing back reproduces the input exactly: keys in reading order, no spaces, é as raw UTF-8,
  // and whole numbers without a decimal point.
  EXPECT_EQ(JSONSerialization::data(*value)->toString(), R"({"b":[1,-2,2.5,true,null],"a":"é","c":{}})");
}

TEST(JSONSerializationTest, RefusesTextThatIsNotJSONWithTheCocoaError) {
  struct Case {
    std::string text;
    std::string why;
  } cases[] = {
      {"", "not JSON"},
      {"{\"a\":1", "not JSON"},
      {"[1,]", "not JSON"},
      {"{\"a\":1} trailing", "not JSON"},
      {"\"\xff\"", "not JSON"},
      {"1e400", "not JSON"},
      {std::string(JSONSerialization::kMaximumDepth + 1, '[') + std::string(JSONSerialization::kMaximumDepth + 1, ']'),
       "deeper than 512"},
      {std::string(100000, '['), "deeper than 512"},
  };
  // 1e400 is refused because it does not fit a double, and \xff because it is not UTF-8. The last
  // case never closes a bracket yet is refused for depth, so the limit is checked while nesting,
  // not only on complete text.
  for (const Case& c : cases) {
    ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::jsonObject(c.text, &error)) << c.text.substr(0, 20);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kNSCocoaErrorDomain);
    EXPECT_EQ(error->code(), 3840);
    const Value* description = error->userInfo().find("NSDebugDescription");
    ASSERT_TRUE(description);
    EXPECT_NE(description->asString().find(c.why), std::string::npos) << description->asString();
  }
  // Exactly kMaximumDepth levels are accepted and one more is refused, so the limit is inclusive.
  std::string deepest = std::string(JSONSerialization::kMaximumDepth, '[') + std::string(JSONSerialization::kMaximumDepth, ']');
  EXPECT_TRUE(JSONSerialization::jsonObject(deepest));
}

TEST(JSONSerializationTest, ARepeatedKeyKeepsTheLaterValueUnlessTheReaderRefusesItNamingItsPath) {
  auto plain = JSONSerialization::jsonObject(R"({"a": [1, {"b": {"c": 1, "c": 2}}]})");
  ASSERT_TRUE(plain);
  // Without the option, the later value wins, even in an object nested inside an array.
  EXPECT_EQ(*plain->find("a")->asArray()[1].find("b"), Value(Dictionary{{"c", 2}}));

  const JSONSerialization::ReadingOptions refusing{.refusesRepeatedKeys = true};
  EXPECT_TRUE(JSONSerialization::jsonObject(R"([{"k": 1}, {"k": {"k": 2}}])", refusing))
      << "the same key in different objects is no repeat";
  struct Case {
    const char* text;
    const char* path;
  };
  // Paths join keys with dots and array indices in brackets, from the top. In the last case the
  // repeat of a follows its first value's nested object.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"k": 1, "k": 2})", "k"},
           {R"({"a": [1, {"b": {"c": 1, "c": 2}}]})", "a[1].b.c"},
           {R"([0, [{"x": {}, "x": []}]])", "[1][0].x"},
           {R"({"a": {"b": []}, "a": 1})", "a"},
       }) {
    ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::jsonObject(c.text, refusing, &error)) << c.text;
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->code(), 3840);
    const Value* path = error->userInfo().find(JSONSerialization::kRepeatedKeyPathKey);
    ASSERT_TRUE(path) << c.text;
    EXPECT_EQ(path->asString(), c.path);
    EXPECT_EQ(error->userInfo().find("NSDebugDescription")->asString(), std::string("the key ") + c.path + " is repeated");
  }
}

TEST(JSONSerializationTest, WritesOnlyWhatJSONCanHold) {
  Value nested = Array();
  // Starting from an empty array, kMaximumDepth wraps give kMaximumDepth + 1 levels, one past what
  // the reader accepts.
  for (int i = 0; i < JSONSerialization::kMaximumDepth; ++i) nested = Array{nested};
  // Data, NaN, and strings or keys that are not UTF-8 have no JSON form.
  Value refused[] = {Value(Data::fromString("x")), Value(std::nan("")), Value(std::string("\xff")),
                     Value(Dictionary{{"\xfe", 1}}), nested};
  for (const Value& value : refused) {
    ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::data(value, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3851);
  }
  // An empty Value is written as the JSON literal null.
  EXPECT_EQ(JSONSerialization::data(Value())->toString(), "null");
}

}  // namespace
}  // namespace platform
