/*
 * Checks the caption-style adapters against tables of inputs and expected outputs. Colours map to
 * a name or to none, opacities snap to a small set of levels, font scales map to size names, and
 * edge-style integers map to edge names. Every row is checked in a loop that streams its input on
 * failure, so a broken row can be found from the test output alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cast_bridge/RNCueColorAdapter.h"
#include "cast_bridge/RNCueFontEdgeTypeAdapter.h"
#include "cast_bridge/RNCueFontScaleAdapter.h"
#include "cast_bridge/RNCueOpacityAdapter.h"

using namespace cast_bridge;
using platform::CGColor;
using platform::CGColorSpaceModel;

// A name is expected only when each component is near 1 (0.9 or 1) or near 0 (0.1 or 0), and
// transparent black is still BLACK. A mid component such as 0.5, or all components at 0.8 or at
// 0.2, gives no name. A CMYK colour, or one with no colour space, also gives none.
TEST(RNCaptionAdaptersTest, ColoursGetANameOnlyWhenEveryComponentIsClearlyHighOrLow) {
  struct Case {
    CGColor color;
    std::optional<std::string> name;
  } cases[] = {
      {CGColor::rgb(1, 1, 1), "WHITE"},         {CGColor::gray(1), "WHITE"},
      {CGColor::rgb(0, 0, 0, 0), "BLACK"},      {CGColor::gray(0.1), "BLACK"},
      {CGColor::rgb(0.9, 0.1, 0.1), "RED"},     {CGColor::rgb(0.1, 0.9, 0.1), "GREEN"},
      {CGColor::rgb(0.1, 0.1, 0.9), "BLUE"},    {CGColor::rgb(0.9, 0.9, 0.1), "YELLOW"},
      {CGColor::rgb(0.9, 0.1, 0.9), "MAGENTA"}, {CGColor::rgb(0.1, 0.9, 0.9), "CYAN"},
      {CGColor::rgb(0.9, 0.1, 0.5), std::nullopt}, {CGColor::gray(0.5), std::nullopt},
      {CGColor::rgb(0.8, 0.8, 0.8), std::nullopt}, {CGColor::rgb(0.2, 0.2, 0.2), std::nullopt},
      {CGColor(CGColorSpaceModel::cmyk, {0, 0, 0, 1, 1}), std::nullopt},
      {CGColor(std::nullopt, {1, 1, 1, 1}), std::nullopt},
  };
  for (const auto& each : cases) {
    // The first component is streamed, which is enough to tell most rows apart when one fails.
    EXPECT_EQ(RNCueColorAdapter::convert(&each.color), each.name) << each.color.components()[0];
  }
  // A null colour pointer yields no name rather than a failure.
  EXPECT_EQ(RNCueColorAdapter::convert(nullptr), std::nullopt);
}

TEST(RNCaptionAdaptersTest, OpacitiesSnapToTheReceiversSteps) {
  // The steps 0.25, 0.5, 0.75 and 1.0 pass through unchanged. Other values snap: 0.0 and 0.3 go to
  // 0.33, 0.4 and 0.6 go to 0.66, and 0.8, 0.9 and NaN go to 1.0.
  std::pair<double, double> cases[] = {{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1.0, 1.0}, {0.0, 0.33}, {0.3, 0.33},
                                       {0.4, 0.66},  {0.6, 0.66}, {0.8, 1.0},  {0.9, 1.0}, {NAN, 1.0}};
  for (auto [opacity, expected] : cases) EXPECT_EQ(RNCueOpacityAdapter::convert(opacity), expected) << opacity;
}

TEST(RNCaptionAdaptersTest, SizesAndEdgeStylesGetTheirNames) {
  // 1.44 is still LARGE and 0.8 is still MEDIUM while 0.79 is SMALL, so these rows pin the
  // boundaries; NaN falls back to MEDIUM.
  std::pair<double, const char*> sizes[] = {{1.5, "EXTRA_LARGE"}, {1.44, "LARGE"}, {1.3, "LARGE"}, {1.2, "MEDIUM"},
                                            {0.8, "MEDIUM"},      {0.79, "SMALL"},  {NAN, "MEDIUM"}};
  for (auto [size, name] : sizes) EXPECT_EQ(RNCueFontScaleAdapter::convert(size), name) << size;
  // Only the styles 1 through 5 have names; 0 and 6, on either side of that range, give none.
  std::pair<int, std::optional<std::string>> edges[] = {{0, std::nullopt}, {1, "NONE"},    {2, "RAISED"},
                                                        {3, "DEPRESSED"},  {4, "UNIFORM"}, {5, "DROP_SHADOW"},
                                                        {6, std::nullopt}};
  for (const auto& [style, name] : edges) EXPECT_EQ(RNCueFontEdgeTypeAdapter::convert(style), name) << style;
}
