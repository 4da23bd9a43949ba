/*
 * Tests HlsAttributeReader, which reads typed values (integer, float, resolution, hex bytes,
 * quoted string, enumerated string, YES/NO) from one tag line's attribute list. Each read returns
 * an optional. The reader does not fail calls independently: it keeps only the first error it
 * meets, stamped with the line's number and prefixed with its tag name, and status() reports it
 * after all reads are done.
 */
#include "platform/AVFoundation/HLS/HlsAttributeReader.h"

#include <gtest/gtest.h>

#include <functional>

using platform::HlsAttributeReader;
using platform::HlsLine;
using platform::HlsParseErrorCode;

namespace {

// Line number 7 and the name EXT-X-TEST are fixed so every error can be checked for that number
// and for the "EXT-X-TEST: " message prefix.
HlsLine tagLine(std::string_view value) {
  HlsLine line;
  line.kind = HlsLine::Kind::kTag;
  line.number = 7;
  line.tagName = "EXT-X-TEST";
  line.tagValue = value;
  return line;
}

}  // namespace

TEST(HlsAttributeReaderTest, ReadsEachValueType) {
  const HlsLine line = tagLine(R"(N=42,F=23.976,R=1920x1080,H=0x00FF,Q="text",E=SAMPLE-AES,Y=YES,O=NO)");
  HlsAttributeReader read(line);
  read.require({"N", "Q"});
  EXPECT_EQ(read.decimalInteger("N"), 42u);
  EXPECT_EQ(read.decimalFloatingPoint("F"), 23.976);
  EXPECT_EQ(read.resolution("R")->height, 1080u);
  // "0x00FF" decodes to two bytes, and the leading zero byte is kept.
  EXPECT_EQ(read.hexadecimalSequence("H"), (std::vector<uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(read.quotedString("Q"), "text");
  EXPECT_EQ(read.enumeratedString("E", {"NONE", "SAMPLE-AES"}), "SAMPLE-AES");
  EXPECT_EQ(read.yesNo("Y"), true);
  EXPECT_EQ(read.yesNo("O"), false);
  // An absent attribute read without require gives nullopt and records no error, which is why
  // status() still succeeds below.
  EXPECT_EQ(read.quotedString("ABSENT"), std::nullopt);
  EXPECT_TRUE(read.status());
}

TEST(HlsAttributeReaderTest, KeepsTheFirstErrorWithTheLineNumber) {
  struct Case {
    const char* value;
    std::function<void(HlsAttributeReader&)> read;
    HlsParseErrorCode code;
  } cases[] = {
      {"A=1", [](auto& read) { read.require({"A", "B"}); }, HlsParseErrorCode::kMissingAttribute},
      {"A=text", [](auto& read) { read.quotedString("A"); }, HlsParseErrorCode::kInvalidAttributeValue},
      {R"(A="1")", [](auto& read) { read.decimalInteger("A"); }, HlsParseErrorCode::kInvalidAttributeValue},
      {R"(A="YES")", [](auto& read) { read.yesNo("A"); }, HlsParseErrorCode::kInvalidAttributeValue},
      {"A=MAYBE", [](auto& read) { read.yesNo("A"); }, HlsParseErrorCode::kUnknownEnumeratedValue},
      {"A=1.5", [](auto& read) { read.decimalInteger("A"); }, HlsParseErrorCode::kInvalidAttributeValue},
      {"A=12", [](auto& read) { read.resolution("A"); }, HlsParseErrorCode::kInvalidAttributeValue},
      {"A=OTHER", [](auto& read) { read.enumeratedString("A", {"ONE", "TWO"}); },
       HlsParseErrorCode::kUnknownEnumeratedValue},
      {"A=1,", [](auto& read) { read.decimalInteger("A"); }, HlsParseErrorCode::kMalformedAttributeList},
      {"A=x,B=1", [](auto& read) {
         // The invalid integer for A is met first. The later missing C would be kMissingAttribute,
         // but the expected code shows the first error is not overwritten.
         read.decimalInteger("A");
         read.require({"C"});
       },
       HlsParseErrorCode::kInvalidAttributeValue},
  };
  for (const auto& testCase : cases) {
    const HlsLine line = tagLine(testCase.value);
    HlsAttributeReader read(line);
    testCase.read(read);
    ASSERT_FALSE(read.status()) << testCase.value;
    const auto& error = read.status().error();
    EXPECT_EQ(error.code, testCase.code) << testCase.value;
    EXPECT_EQ(error.lineNumber, 7u);
    EXPECT_TRUE(error.message.starts_with("EXT-X-TEST: ")) << error.message;
  }
}
