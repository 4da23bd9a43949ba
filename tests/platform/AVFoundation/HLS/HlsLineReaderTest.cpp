/*
 * Tests HlsLineReader, which walks playlist text and yields tag and URI lines with 1-based line
 * numbers. It drops the #EXTM3U header, blank lines and plain comments. next() returns empty at
 * the end of the text or at the first error. status() then holds that error and the line it was
 * found on.
 */
#include "platform/AVFoundation/HLS/HlsLineReader.h"

#include <gtest/gtest.h>

#include <vector>

using platform::HlsLine;
using platform::HlsLineReader;
using platform::HlsParseErrorCode;

TEST(HlsLineReaderTest, YieldsTagsAndUrisWithTheirLineNumbers) {
  HlsLineReader reader(
      "#EXTM3U\r\n"
      "\n"
      "# a comment\r\n"
      "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T10:00:00Z\r\n"
      "  #EXT-X-ENDLIST  \n"
      "segment.ts");
  std::vector<HlsLine> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  ASSERT_TRUE(reader.status());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 4u);
  EXPECT_EQ(lines[0].tagName, "EXT-X-PROGRAM-DATE-TIME");
  EXPECT_EQ(lines[0].tagValue, "2024-01-01T10:00:00Z");
  EXPECT_TRUE(lines[1].isTag("EXT-X-ENDLIST"));
  // A tag with no colon has an empty value.
  EXPECT_EQ(lines[1].tagValue, "");
  EXPECT_EQ(lines[2].kind, HlsLine::Kind::kUri);
  EXPECT_EQ(lines[2].text, "segment.ts");
  EXPECT_EQ(lines[2].number, 6u);
}

TEST(HlsLineReaderTest, RefusesTextItCannotRead) {
  // The line is one character over kMaxLineLength.
  const std::string tooLong(HlsLineReader::kMaxLineLength + 1, 'a');
  struct Case {
    std::string text;
    HlsParseErrorCode code;
    size_t line;
  } cases[] = {
      {"", HlsParseErrorCode::kMissingHeader, 0},
      {"#EXT-X-VERSION:3\n#EXTM3U\n", HlsParseErrorCode::kMissingHeader, 1},
      {"\xEF\xBB\xBF#EXTM3U\n", HlsParseErrorCode::kInvalidEncoding, 1},
      {"#EXTM3U\nsegment\x01.ts\n", HlsParseErrorCode::kInvalidEncoding, 2},
      {std::string("#EXTM3U\nseg\0ment.ts\n", 20), HlsParseErrorCode::kInvalidEncoding, 2},
      {"#EXTM3U\r\rsegment.ts\n", HlsParseErrorCode::kInvalidEncoding, 1},
      {"#EXTM3U\n\n\xC3\x28.ts\n", HlsParseErrorCode::kInvalidEncoding, 3},
      {"#EXTM3U\n\xC0\xAF.ts\n", HlsParseErrorCode::kInvalidEncoding, 2},        // overlong form
      {"#EXTM3U\n\xED\xA0\x80.ts\n", HlsParseErrorCode::kInvalidEncoding, 2},    // surrogate
      {"#EXTM3U\nname\xE2\x82\n", HlsParseErrorCode::kInvalidEncoding, 2},       // cut short
      {"#EXTM3U\n" + tooLong + "\n", HlsParseErrorCode::kLineTooLong, 2},
  };
  for (const auto& testCase : cases) {
    HlsLineReader reader(testCase.text);
    // The reader is drained first, because status() is only checked after next() stops.
    while (reader.next()) {
    }
    ASSERT_FALSE(reader.status()) << testCase.text;
    EXPECT_EQ(reader.status().error().code, testCase.code) << testCase.text;
    EXPECT_EQ(reader.status().error().lineNumber, testCase.line) << testCase.text;
  }
}
