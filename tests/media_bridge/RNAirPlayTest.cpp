/*
 * Checks that the AirPlay view created through the script host passes its icon colours and
 * accessibility label to its route picker, including a label set before the picker has made its
 * button. The route picker must be the view's first subview, and its button appears only after the
 * host gives the view a frame and pending work is pumped. Later updates with an unusable colour
 * leave both tints as they were and log an error, while a null label clears the button's label.
 */
#include "media_bridge/RNAirPlay.h"

#include <gtest/gtest.h>

#include "platform/UIKit/UIButton.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using media_bridge::RNAirPlay;

namespace {

// Builds a colour dictionary with red, green and blue on a 0–255 scale and alpha on 0–1, so
// rgba(255, 255, 255, 0.5) is expected to equal colorWithRed(1, 1, 1, 0.5).
Dictionary rgba(double red, double green, double blue, double alpha) {
  return {{"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
}

// Returns the picker's first subview as a button, or null when the picker has no subviews yet or
// that subview is not a button.
UIButtonPtr pickerButton(const RNAirPlay& view) {
  const auto& subviews = view.routePicker()->subviews();
  return subviews.empty() ? nullptr : std::dynamic_pointer_cast<UIButton>(subviews.front());
}

}  // namespace

TEST(RNAirPlayTest, TheScriptsButtonTakesItsColoursAndALabelSetBeforeTheButtonExisted) {
  test_support::ScriptHostDriver driver;
  test_support::LogCapture log;
  const int64_t tag = driver.host().createView(
      "RNAirPlay", {{"activeIconColor", rgba(255, 0, 0, 1)},
                    {"inactiveIconColor", rgba(255, 255, 255, 0.5)},
                    {"airPlayAccessibilityLabel", "Watch on a TV"}});
  // Views are made asynchronously, so the loop is pumped until the host can map the tag to a view.
  ASSERT_TRUE(test_support::pumpUntil([&] { return driver.host().viewForScriptTag(tag) != nullptr; }));
  auto view = std::dynamic_pointer_cast<RNAirPlay>(driver.host().viewForScriptTag(tag));
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->routePicker()->isEqual(*view->subviews().front()));
  EXPECT_TRUE(view->routePicker()->activeTintColor()->isEqual(*UIColor::colorWithRed(1, 0, 0, 1)));
  EXPECT_TRUE(view->routePicker()->tintColor()->isEqual(*UIColor::colorWithRed(1, 1, 1, 0.5)));
  ASSERT_FALSE(pickerButton(*view)) << "the picker makes its button when first laid out";

  // Setting the 44 by 44 frame causes the first layout, and the button's frame is then expected to
  // match this frame.
  driver.host().setViewFrame(tag, CGRect::make(0, 0, 44, 44));
  test_support::pumpPending();
  auto button = pickerButton(*view);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->accessibilityLabel(), "Watch on a TV");
  EXPECT_EQ(button->frame(), CGRect::make(0, 0, 44, 44));

  // A colour lacking a component, or not a number, changes nothing; null clears the label.
  Dictionary namedRed = rgba(0, 0, 0, 1);
  // A string component makes the inactive colour unusable, and the active colour below has no
  // alpha at all.
  namedRed.set("red", "dark");
  driver.host().updateView(tag, {{"activeIconColor", Dictionary{{"red", 0.0}, {"green", 0.0}, {"blue", 255.0}}},
                                 {"inactiveIconColor", namedRed},
                                 {"airPlayAccessibilityLabel", nullptr}});
  test_support::pumpPending();
  EXPECT_TRUE(view->routePicker()->activeTintColor()->isEqual(*UIColor::colorWithRed(1, 0, 0, 1)));
  EXPECT_TRUE(view->routePicker()->tintColor()->isEqual(*UIColor::colorWithRed(1, 1, 1, 0.5)));
  EXPECT_TRUE(log.contains("Error setting active color"));
  EXPECT_EQ(button->accessibilityLabel(), std::nullopt);
}
