/*
 * Checks three conversions the script host applies to loose script values: enums from a
 * name-to-value table, colours from numbers or hex strings, and booleans from any value. Each test
 * runs a table of cases and prints the value's description on failure, so the failing case is
 * named.
 */
#include "platform/ScriptHost/ScriptValueConverter.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

using namespace platform;

namespace {
// The gap at 2 lets the enum test send a number that matches no listed value.
enum class Style { light = 1, dark = 3 };
}

// A name or number matching the table (3 or 3.0 for dark) is taken silently. Null falls back to
// the default without a log. An unknown name, the unlisted 2 and a boolean fall back and log
// "Invalid enum value".
TEST(ScriptValueConverterTest, EnumValueFromNameOrNumberElseTheDefault) {
  const std::map<std::string, Style> table{{"light", Style::light}, {"dark", Style::dark}};
  struct Case {
    Value value;
    Style expected;
    bool logged;
  } cases[] = {
      {"dark", Style::dark, false}, {3, Style::dark, false},    {3.0, Style::dark, false},
      {nullptr, Style::light, false}, {"dim", Style::light, true}, {2, Style::light, true},
      {true, Style::light, true},
  };
  for (const auto& each : cases) {
    // A fresh capture on each pass, so a log from one case can't count for the next.
    test_support::LogCapture log;
    EXPECT_EQ(ScriptValueConverter::convertEnumValue(each.value, table, Style::light), each.expected)
        << each.value.description();
    EXPECT_EQ(log.contains("Invalid enum value"), each.logged) << each.value.description();
  }
}

// Numbers read as AARRGGBB, so 0xff0000ff is opaque blue. Strings read as #RGB, #RRGGBB or
// #RRGGBBAA, so #ff000080 is red with alpha 128/255. Four digits, names, negatives, numbers above
// 32 bits and null give no colour.
TEST(ScriptValueConverterTest, ColourFromArgbNumberOrHexString) {
  struct Case {
    Value value;
    UIColorPtr expected;
  } cases[] = {
      {int64_t{0xff0000ff}, UIColor::colorWithRed(0, 0, 1, 1)},
      {int64_t{0}, UIColor::clearColor()},
      {"#fff", UIColor::whiteColor()},
      {"#00ff00", UIColor::colorWithRed(0, 1, 0, 1)},
      {"#ff000080", UIColor::colorWithRed(1, 0, 0, 128 / 255.0)},
      {"#ff00", nullptr},
      {"red", nullptr},
      {-1, nullptr},
      {int64_t{0x1ffffffff}, nullptr},
      {nullptr, nullptr},
  };
  for (const auto& each : cases) {
    auto color = ScriptValueConverter::color(each.value);
    if (!each.expected) {
      EXPECT_EQ(color, nullptr) << each.value.description();
    } else {
      ASSERT_NE(color, nullptr) << each.value.description();
      EXPECT_TRUE(color->isEqual(*each.expected)) << each.value.description();
    }
  }
}

TEST(ScriptValueConverterTest, BooleanFromAnyValueAsThePlatformReadsIt) {
  struct Case {
    Value value;
    bool expected;
  };
  // Strings are judged by content, not by being non-empty: " True" and "-007" read true while
  // "000" and "no" read false, and an array reads false even with an element.
  for (const Case& c : std::initializer_list<Case>{{true, true},
                                                   {false, false},
                                                   {1, true},
                                                   {0.0, false},
                                                   {-2.5, true},
                                                   {"yes", true},
                                                   {" True", true},
                                                   {"-007", true},
                                                   {"000", false},
                                                   {"no", false},
                                                   {"", false},
                                                   {nullptr, false},
                                                   {Array{1}, false}}) {
    EXPECT_EQ(ScriptValueConverter::convertBool(c.value), c.expected) << c.value.description();
  }
}
