/*
 * Tests CMTime ordering, construction from seconds and its non-numeric kinds. The order runs
 * negative infinity, then numbers, then indefinite, then positive infinity, then invalid. Numeric
 * comparison is exact across timescales. Seconds are rounded to the nearest tick of the preferred
 * timescale, and that timescale is lowered when the value would not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/CoreMedia/CMTime.h"

using namespace platform;

namespace {

TEST(CMTimeTest, OrdersKindsAndComparesNumericTimesAcrossTimescales) {
  struct Case {
    CMTime smaller;
    CMTime larger;
  };
  // 1/3 against 334/1000 differs by under 0.001, and cross-multiplying gives 1000 against 1002.
  const Case cases[] = {
      {CMTimeMake(1, 3), CMTimeMake(334, 1000)},          // exact across timescales
      {CMTime::negativeInfinity(), CMTimeMake(-1000, 1)},
      {CMTimeMake(1LL << 60, 1), CMTime::indefinite()},   // indefinite is past every number
      {CMTime::indefinite(), CMTime::positiveInfinity()},
      {CMTime::positiveInfinity(), CMTime::invalid()},    // invalid sorts last
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.smaller, c.larger) << c.smaller.description() << " vs " << c.larger.description();
    EXPECT_GT(c.larger, c.smaller);
  }
  EXPECT_EQ(CMTimeMake(600, 600), CMTimeMake(1, 1));
  EXPECT_EQ(CMTime::invalid(), CMTime::invalid());
  EXPECT_EQ(CMTime::indefinite(), CMTime::indefinite());
}

TEST(CMTimeTest, MakesTimesFromSecondsAndReadsThemBack) {
  CMTime time = CMTimeMakeWithSeconds(12.3456, 600);
  EXPECT_EQ(time.timescale, 600);
  EXPECT_EQ(time.value, 7407);  // rounded to the nearest tick
  // 7407 / 600 is 12.345, below the requested 12.3456 by the rounding.
  EXPECT_NEAR(CMTimeGetSeconds(time), 12.345, 1e-9);

  EXPECT_FALSE(CMTimeMakeWithSeconds(std::nan(""), 600).isValid());
  EXPECT_EQ(CMTimeMakeWithSeconds(std::numeric_limits<double>::infinity(), 600), CMTime::positiveInfinity());
  // A timescale of 0 makes the time invalid.
  EXPECT_FALSE(CMTimeMake(1, 0).isValid());

  // Too long for the preferred timescale: the timescale gives way, the time stays close.
  CMTime huge = CMTimeMakeWithSeconds(1e17, 600);
  // At timescale 600, 1e17 seconds would be 6e19 ticks, past the largest int64 of about 9.2e18.
  ASSERT_TRUE(huge.isNumeric());
  EXPECT_LT(huge.timescale, 600);
  EXPECT_NEAR(huge.seconds() / 1e17, 1.0, 1e-9);
}

TEST(CMTimeTest, NonNumericTimesHaveNoSeconds) {
  EXPECT_TRUE(std::isnan(CMTime::indefinite().seconds()));
  EXPECT_TRUE(std::isnan(CMTime::invalid().seconds()));
  EXPECT_EQ(CMTime::positiveInfinity().seconds(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(CMTime::indefinite().isIndefinite());
  EXPECT_FALSE(CMTime::indefinite().isNumeric());
}

}  // namespace
