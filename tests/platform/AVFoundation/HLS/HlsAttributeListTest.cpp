#include "platform/AVFoundation/HLS/HlsAttributeList.h"

#include <gtest/gtest.h>

using platform::HlsAttributeList;
using platform::HlsParseErrorCode;

TEST(HlsAttributeListTest, SplitsNamesFromQuotedAndUnquotedValues) {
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
  EXPECT_TRUE(HlsAttributeList::parse("")->attributes().empty());
}

TEST(HlsAttributeListTest, RefusesTextOutsideTheGrammar) {
  for (const char* text : {"BANDWIDTH", "A=1,", ",A=1", "=1", "a=1", "A B=1", "A=1,A=2", R"(A="open)",
                           R"(A="x"B=1)", "A=", "A=,B=1", "A=1 ,B=2", "A= 1", R"(A=x"y)"}) {
    auto list = HlsAttributeList::parse(text);
    ASSERT_FALSE(list) << text;
    EXPECT_EQ(list.error().code, HlsParseErrorCode::kMalformedAttributeList) << text;
  }
}
