/*
 * Tests QELGroupView as made and updated through the script host: its accessibility container
 * type, its reversed reading order, and how scroll views are read. ViewFixture starts a host with
 * a root view on screen and makes, frames, attaches and updates views by script tag, pumping after
 * each step so properties are applied before checks. Labels are plain views whose tag is their
 * name, and readingOrder lists those tags in the order accessibility reads them.
 */
#include "Veltaro/QELGroupViewManager.h"

#include <gtest/gtest.h>

#include "Veltaro/QELGroupView.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIScrollView.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using veltaro::QELGroupView;

namespace {

// A started host with a root view on screen, making views as the script would.
struct ViewFixture {
  // Started in the constructor and invalidated in the destructor.
  std::shared_ptr<ScriptHost> host = ScriptHost::make();
  std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRect::make(0, 0, 390, 844));
  int64_t rootTag = 0;

  ViewFixture() {
    host->start();
    rootTag = host->makeViewTag();
    host->addRootView(rootTag, root);
  }
  ~ViewFixture() { host->invalidate(); }

  int64_t make(const std::string& component, Dictionary properties, CGRect frame, int64_t parent) {
    int64_t tag = host->createView(component, std::move(properties));
    host->setViewFrame(tag, frame);
    host->addChildView(parent, tag);
    test_support::pumpPending();
    return tag;
  }
  // Null if the tag's view is not a QELGroupView.
  std::shared_ptr<QELGroupView> groupView(int64_t tag) {
    return std::dynamic_pointer_cast<QELGroupView>(host->viewForScriptTag(tag));
  }
  void update(int64_t tag, Dictionary properties) {
    host->updateView(tag, std::move(properties));
    test_support::pumpPending();
  }
};

// 100 by 40 at the given origin, so labels at different y values read top to bottom.
std::shared_ptr<UIView> labelAt(double x, double y, int64_t name) {
  auto view = std::make_shared<UIView>(CGRect::make(x, y, 100, 40));
  view->setTag(name);
  return view;
}

std::vector<int64_t> readingOrder(const std::shared_ptr<UIView>& root) {
  std::vector<int64_t> names;
  for (const auto& element : UIAccessibilityElementsInReadingOrder(root)) names.push_back(element->tag());
  return names;
}

}  // namespace

// Each case starts from "landmark", so a result of none shows the new value replaced it. "group"
// gives a semantic group from 13.0 and a list at 12.4. Unknown names and non-strings give none,
// and null always resets to none.
TEST(QELGroupViewManagerTest, ContainerTypeFollowsTheScriptNameAndGroupFallsBackToListBeforeThirteen) {
  struct Case {
    const char* systemVersion;
    Value value;
    UIAccessibilityContainerType expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"17.4", "table", UIAccessibilityContainerType::dataTable},
           {"17.4", "list", UIAccessibilityContainerType::list},
           {"17.4", "landmark", UIAccessibilityContainerType::landmark},
           {"17.4", "group", UIAccessibilityContainerType::semanticGroup},
           {"13.0", 4, UIAccessibilityContainerType::semanticGroup},
           {"12.4", "group", UIAccessibilityContainerType::list},
           {"17.4", "carousel", UIAccessibilityContainerType::none},
           {"17.4", true, UIAccessibilityContainerType::none},
       }) {
    SCOPED_TRACE(std::string(c.systemVersion) + " " + c.value.description());
    // The profile is set before the fixture, so the host sees the case's system version.
    test_support::DeviceProfileScope profile([&](DeviceProfile& device) { device.systemVersion = c.systemVersion; });
    ViewFixture fixture;
    int64_t tag = fixture.make("QELGroupView", {{"accessibilityContainer", "landmark"}}, CGRect::make(0, 0, 390, 400),
                               fixture.rootTag);
    fixture.update(tag, {{"accessibilityContainer", c.value}});
    EXPECT_EQ(fixture.groupView(tag)->accessibilityContainerType(), c.expected);
    fixture.update(tag, {{"accessibilityContainer", nullptr}});
    EXPECT_EQ(fixture.groupView(tag)->accessibilityContainerType(), UIAccessibilityContainerType::none);
  }
}

TEST(QELGroupViewManagerTest, ReversedOrderIsReadLastChildFirstUntilTurnedOffOrReset) {
  ViewFixture fixture;
  int64_t tag = fixture.make("QELGroupView", {{"reverseAccessibilityOrder", true}}, CGRect::make(0, 0, 390, 400),
                             fixture.rootTag);
  auto group = fixture.groupView(tag);
  // Labels sit at y 50, 100 and 150, so the normal reading order is 1, 2, 3.
  for (int64_t name : {1, 2, 3}) group->addSubview(labelAt(0, 50.0 * name, name));
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{3, 2, 1}));

  fixture.update(tag, {{"reverseAccessibilityOrder", false}});
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{1, 2, 3}));
  // The string "yes" turns the reversal back on, as true did.
  fixture.update(tag, {{"reverseAccessibilityOrder", "yes"}});
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{3, 2, 1}));
  // Null resets the property to false rather than keeping the last value.
  fixture.update(tag, {{"reverseAccessibilityOrder", nullptr}});
  EXPECT_FALSE(group->reverseAccessibilityOrder);
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{1, 2, 3}));
}

// Labels 1 and 3 are in the left column at y 0 and 100, labels 2 and 4 in the right one at x 200.
TEST(QELGroupViewManagerTest, HostScrollViewsAreReadByPositionWhileOtherScrollViewsKeepTheirContentTogether) {
  ViewFixture fixture;
  // Two columns of two rows each, the left column in a scroll view of the host.
  int64_t hostColumn = fixture.make("ScrollView", {}, CGRect::make(0, 0, 150, 200), fixture.rootTag);
  auto hostScrollView = fixture.host->viewForScriptTag(hostColumn);
  hostScrollView->setShouldGroupAccessibilityChildren(true);
  hostScrollView->addSubview(labelAt(0, 0, 1));
  hostScrollView->addSubview(labelAt(0, 100, 3));
  auto otherColumn = std::make_shared<UIView>(CGRect::make(200, 0, 150, 200));
  fixture.root->addSubview(otherColumn);
  otherColumn->addSubview(labelAt(0, 0, 2));
  otherColumn->addSubview(labelAt(0, 100, 4));
  // The host's scroll view ignores the grouping it was asked for, so its labels are read by
  // position: 1 and 2 in the first row, 3 and 4 in the second.
  EXPECT_FALSE(hostScrollView->shouldGroupAccessibilityChildren());
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{1, 2, 3, 4}));

  auto plainScrollView = std::make_shared<UIScrollView>();
  plainScrollView->setFrame(CGRect::make(0, 0, 150, 200));
  plainScrollView->addSubview(labelAt(0, 0, 1));
  plainScrollView->addSubview(labelAt(0, 100, 3));
  hostScrollView->removeFromSuperview();
  // Index 0 keeps the plain scroll view where the host's one was. It keeps grouping, so its labels
  // 1 and 3 are read together before the other column.
  fixture.root->insertSubviewAtIndex(plainScrollView, 0);
  EXPECT_TRUE(plainScrollView->shouldGroupAccessibilityChildren());
  EXPECT_EQ(readingOrder(fixture.root), (std::vector<int64_t>{1, 3, 2, 4}));
}
