/*
 * Exercises the HlsValueParser helpers that turn HLS attribute text into values: unsigned decimal
 * integers, non-negative decimal floats, WIDTHxHEIGHT resolutions, 0x-prefixed hexadecimal byte
 * sequences and comma-separated lists. Each test pairs accepted inputs with inputs that must give
 * an empty result.
 */
#include "platform/AVFoundation/HLS/HlsValueParser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string_view>

using platform::HlsResolution;
using platform::HlsValueParser;

TEST(HlsValueParserTest, DecimalIntegers) {
  EXPECT_EQ(HlsValueParser::decimalInteger("0"), 0u);
  // 18446744073709551615 is the uint64_t maximum and is accepted, while 18446744073709551616 in
  // the reject list overflows by one. Signs, a decimal point, a leading space and a hex prefix are
  // each refused.
  EXPECT_EQ(HlsValueParser::decimalInteger("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  for (const char* text : {"", "18446744073709551616", "-1", "+1", "1.0", " 1", "0x10"}) {
    EXPECT_FALSE(HlsValueParser::decimalInteger(text)) << text;
  }
}

TEST(HlsValueParserTest, DecimalFloatingPointIsFiniteAndNotNegative) {
  EXPECT_EQ(HlsValueParser::decimalFloatingPoint("2"), 2.0);
  EXPECT_EQ(HlsValueParser::decimalFloatingPoint("2.5"), 2.5);
  EXPECT_EQ(HlsValueParser::decimalFloatingPoint(".5"), 0.5);
  EXPECT_EQ(HlsValueParser::decimalFloatingPoint("5."), 5.0);
  // Four hundred nines exceed the largest finite double, so the parser must refuse the text rather
  // than return infinity.
  const std::string huge(400, '9');
  for (const std::string& text :
       {std::string(""), std::string("."), std::string("1.2.3"), std::string("-1"), std::string("nan"),
        std::string("inf"), std::string("1e3"), std::string("0x1p3"), huge}) {
    EXPECT_FALSE(HlsValueParser::decimalFloatingPoint(text)) << text;
  }
}

TEST(HlsValueParserTest, DecimalFloatingPointRoundsAsTheStandardConversionDoes) {
  for (const char* text : {"6.006", "0.1", "23.976", "10.010010", "0.3", "1234567.1234567", "9007199254740991",
                           "9007199254740993", "900719925474099.3", "0.0000000000000000000001",
                           "0.00000000000000000000001", "000000000000000000000001.5", "1234567890.123456789"}) {
    double expected = 0;
    std::string_view view(text);
    // The expected value comes from std::from_chars in fixed format, which rounds to nearest. Some
    // inputs, such as 9007199254740993 (2^53 + 1), have no exact double, so the parser's rounding
    // must match bit for bit.
    std::from_chars(view.data(), view.data() + view.size(), expected, std::chars_format::fixed);
    EXPECT_EQ(HlsValueParser::decimalFloatingPoint(text), expected) << text;
  }
}

TEST(HlsValueParserTest, Resolutions) {
  EXPECT_EQ(HlsValueParser::resolution("1280x720"), (HlsResolution{1280, 720}));
  // Only a lowercase x separates the parts. Both parts are required, each must fit in 32 bits
  // (4294967296 is 2^32), and only one separator is allowed.
  for (const char* text : {"1280X720", "x720", "1280x", "1280x-1", "4294967296x1", "1280x720x1"}) {
    EXPECT_FALSE(HlsValueParser::resolution(text)) << text;
  }
}

TEST(HlsValueParserTest, HexadecimalSequences) {
  EXPECT_EQ(HlsValueParser::hexadecimalSequence("0x0aFF"), (std::vector<uint8_t>{0x0A, 0xFF}));
  // An odd digit count is padded with a leading zero, so 0XABC gives 0x0A, 0xBC. The prefix may be
  // either case but must be followed by at least one hex digit.
  EXPECT_EQ(HlsValueParser::hexadecimalSequence("0XABC"), (std::vector<uint8_t>{0x0A, 0xBC}));
  for (const char* text : {"0x", "ABCD", "0xZZ", "0xA G"}) {
    EXPECT_FALSE(HlsValueParser::hexadecimalSequence(text)) << text;
  }
}

TEST(HlsValueParserTest, CommaSeparatedListsDropBlanksAndEmptyItems) {
  EXPECT_EQ(HlsValueParser::commaSeparatedList("avc1.64001f, mp4a.40.2"),
            (std::vector<std::string>{"avc1.64001f", "mp4a.40.2"}));
  // Items are trimmed and blank ones dropped, so " , ," yields an empty list rather than empty
  // strings.
  EXPECT_TRUE(HlsValueParser::commaSeparatedList(" , ,").empty());
}
