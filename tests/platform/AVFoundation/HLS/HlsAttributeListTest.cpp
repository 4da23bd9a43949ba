/*
 * Tests for HlsAttributeList::parse, which splits a tag's "NAME=value,..." text into named
 * attributes in input order and records whether each value was quoted. find looks an attribute up
 * by name and gives nullptr when it is absent. Every violation of the grammar, duplicate names
 * included, fails with kMalformedAttributeList.
 */
#include "platform/AVFoundation/HLS/HlsAttributeList.h"

#include <gtest/gtest.h>

#include <string>

using platform::HlsAttributeList;
using platform::HlsParseErrorCode;

TEST(HlsAttributeListTest, SplitsNamesFromQuotedAndUnquotedValues) {
  // The comma inside the quoted CODECS value must not split the list. Quotes are stripped from the
  // stored value, and NAME="" gives an empty value that still counts as present.
  auto list = HlsAttributeList::parse(R"(BANDWIDTH=800,CODECS="avc1.64001f,mp4a.40.2",TYPE=AUDIO,IV=0x1F,NAME="")");
  ASSERT_TRUE(list) << list.error().description();
  ASSERT_EQ(list->attributes().size(), 5u);
  EXPECT_EQ(list->find("BANDWIDTH")->value, "800");
  EXPECT_FALSE(list->find("BANDWIDTH")->quoted);
  EXPECT_EQ(list->find("CODECS")->value, "avc1.64001f,mp4a.40.2");
  EXPECT_TRUE(list->find("CODECS")->quoted);
  EXPECT_EQ(list->find("IV")->value, "0x1F");
  EXPECT_EQ(list->find("NAME")->value, "");
  EXPECT_EQ(list->find("URI"), nullptr);
  // Empty text is a valid, empty list, not an error.
  EXPECT_TRUE(HlsAttributeList::parse("")->attributes().empty());
}

TEST(HlsAttributeListTest, RefusesTextOutsideTheGrammar) {
  // Each string breaks one rule: a missing '=', a trailing or leading comma, an empty or lowercase
  // name, a space in a name or beside a value, a repeated name, an unterminated quote, text
  // straight after a closing quote, an empty unquoted value, or a quote inside an unquoted value.
  for (const char* text : {"BANDWIDTH", "A=1,", ",A=1", "=1", "a=1", "A B=1", "A=1,A=2", R"(A="open)",
                           R"(A="x"B=1)", "A=", "A=,B=1", "A=1 ,B=2", "A= 1", R"(A=x"y)"}) {
    auto list = HlsAttributeList::parse(text);
    ASSERT_FALSE(list) << text;
    EXPECT_EQ(list.error().code, HlsParseErrorCode::kMalformedAttributeList) << text;
  }
}

TEST(HlsAttributeListTest, LongListsKeepEveryAttributeAndStillRefuseRepeats) {
  std::string text;
  for (int index = 0; index < 40; ++index) {
    // Builds "A0=0,A1=1,...,A39=39". The first entry has no leading comma.
    text += (index ? ",A" : "A") + std::to_string(index) + "=" + std::to_string(index);
  }
  auto list = HlsAttributeList::parse(text);
  ASSERT_TRUE(list) << list.error().description();
  ASSERT_EQ(list->attributes().size(), 40u);
  for (int index = 0; index < 40; ++index) {
    const auto* attribute = list->find("A" + std::to_string(index));
    ASSERT_NE(attribute, nullptr) << index;
    EXPECT_EQ(attribute->value, std::to_string(index));
  }
  // attributes() keeps input order, so entry 39 is the last one written.
  EXPECT_EQ(list->attributes()[39].name, "A39");

  // A3 first appears early in the 40-entry list, so the repeat check has to see names from the
  // start of a long list.
  auto repeated = HlsAttributeList::parse(text + ",A3=x");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().code, HlsParseErrorCode::kMalformedAttributeList);
}
