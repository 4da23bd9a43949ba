/*
 * Checks the filter that limits repeated system log lines. Lines of one kind pass up to kBurst;
 * later ones are counted until kWindow ends, and then a single summary line gives the count and an
 * example. kindOf decides the kind, treating lines as one kind when they differ only in quoted
 * parts and numbers. Time is a manual clock, so a window ends only when the test advances it.
 */
#include "platform/Foundation/LogRepeatFilter.h"

#include <gtest/gtest.h>

#include "platform/Foundation/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"

using platform::LogRepeatFilter;
using test_support::LogCapture;
using test_support::ManualClockScope;

namespace {

std::string unsupportedEvent(int index) {
  return "`event" + std::to_string(index) + "` is not a supported event type of this module.";
}

}  // namespace

TEST(LogRepeatFilterTest, SystemLinesOfOneKindBeyondTheBurstAreCountedAndSummarisedWhenTheWindowEnds) {
  ManualClockScope time;
  LogCapture log;
  for (int i = 0; i < 1000; ++i) platform::NSLog(unsupportedEvent(i));
  platform::NSLog("Another kind of line.");
  // Printed lines bypass the filter, so all 20 identical ones arrive.
  for (int i = 0; i < 20; ++i) platform::print("Key: a");

  auto lines = log.systemLines();
  // kBurst lines of the repeated kind, then the line of another kind.
  ASSERT_EQ(lines.size(), LogRepeatFilter::kBurst + 1u) << log.allText();
  EXPECT_EQ(lines.front(), unsupportedEvent(0));
  EXPECT_EQ(lines.back(), "Another kind of line.");
  EXPECT_EQ(log.printedLines().size(), 20u);

  time.advance(LogRepeatFilter::kWindow);
  lines = log.systemLines();
  ASSERT_EQ(lines.size(), LogRepeatFilter::kBurst + 2u) << log.allText();
  // 990 is 1000 minus kBurst. The example is the first line held back, which has index kBurst.
  EXPECT_EQ(lines.back(), "Left out of the log: 990 more lines like this within 10 s: " +
                              unsupportedEvent(LogRepeatFilter::kBurst));

  // A new window lets the kind through again.
  platform::NSLog(unsupportedEvent(7));
  EXPECT_EQ(log.systemLines().back(), unsupportedEvent(7));
}

TEST(LogRepeatFilterTest, LinesAreOfOneKindWhenOnlyQuotedPartsAndNumbersDiffer) {
  const struct {
    const char* first;
    const char* second;
    bool sameKind;
  } cases[] = {
      {"Sending `a` with no listeners registered.", "Sending `bb` with no listeners registered.", true},
      {"No view made by the script has the tag 1.", "No view made by the script has the tag 20.", true},
      {"Ignoring stored downloadLocation \"x\"", "Ignoring stored downloadLocation \"y/z\"", true},
      {"\u201Ca.plist\u201D couldn\u2019t be removed.", "\u201Cb.plist\u201D couldn\u2019t be removed.", true},
      {"View A has no property `x`.", "View B has no property `x`.", false},
      {"Unclosed `quote a", "Unclosed `quote b", false},
  };
  for (const auto& testCase : cases) {
    // In the passing cases only the backquoted, double-quoted or curly-quoted text or the number
    // differs. "View A" and "View B" differ in an unquoted word. An unclosed backquote does not
    // start a quoted part.
    EXPECT_EQ(LogRepeatFilter::kindOf(testCase.first) == LogRepeatFilter::kindOf(testCase.second), testCase.sameKind)
        << testCase.first << " / " << testCase.second;
  }
}
