/*
 * Checks how a view manager registered with the module registry describes its view's properties,
 * and how the script host builds, updates, places and removes a view through it. A small view with
 * two settable fields and a manager that records custom property calls serve both tests. Script
 * calls only queue work that pumpPending runs, so every check on a view follows a pump.
 */
#include "platform/ScriptHost/ScriptViewManager.h"

#include <gtest/gtest.h>

#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"

using namespace platform;

namespace {

// Fields are public so the test can read what the exported setters stored.
class DialView : public UIView {
 public:
  void setLabel(std::string text) { label = std::move(text); }
  void setTint(UIColorPtr color) { tint = std::move(color); }
  std::string label;
  UIColorPtr tint;
};

struct CustomSet {
  std::string name;
  Value value;
  // True when the host passed a default view other than the one being set.
  bool defaultViewIsAnother;
};

class DialViewManager : public ScriptViewManager {
 public:
  // Label and tint go straight to DialView setters; mode is exported without a setter, so its
  // values reach setCustomViewProperty instead.
  static std::vector<ScriptViewPropertyDescriptor> viewProperties() {
    return {exportViewProperty("label", "NSString", &DialView::setLabel),
            exportViewProperty("tint", "UIColor", &DialView::setTint), exportCustomViewProperty("mode", "NSString")};
  }
  std::shared_ptr<UIView> makeModuleView() override { return std::make_shared<DialView>(); }
  void setCustomViewProperty(const std::string& name, const Value& value, const std::shared_ptr<UIView>& view,
                             const std::shared_ptr<UIView>& defaultView) override {
    // Records every custom call in order; a null default view counts as not another.
    customSets.push_back({name, value, defaultView && defaultView != view});
  }
  std::vector<CustomSet> customSets;  // main thread only
};
SCRIPT_REGISTER_MODULE(DialViewManager);

}  // namespace

TEST(ScriptViewManagerTest, PropertyConfigNamesTheTypeAndMarksCustomProperties) {
  auto manager = ScriptModuleRegistry::shared().find("DialViewManager");
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->isViewManager);
  EXPECT_EQ(manager->viewName(), "DialView");
  // An exported property is configured with its type name alone, and a custom one adds a
  // "__custom__" marker. backgroundColor is configured though this manager does not export it, and
  // an unknown name gives an empty list.
  EXPECT_EQ(manager->viewPropertyConfig("label"), (std::vector<std::string>{"NSString"}));
  EXPECT_EQ(manager->viewPropertyConfig("mode"), (std::vector<std::string>{"NSString", "__custom__"}));
  EXPECT_EQ(manager->viewPropertyConfig("backgroundColor"), (std::vector<std::string>{"UIColor"}));
  EXPECT_TRUE(manager->viewPropertyConfig("unknown").empty());
}

TEST(ScriptViewManagerTest, ScriptMadeViewGetsItsPropertiesFrameAndParent) {
  test_support::LogCapture log;
  auto host = ScriptHost::make();
  host->start();
  auto root = std::make_shared<UIView>(CGRect::make(0, 0, 320, 480));
  int64_t rootTag = host->makeViewTag();
  host->addRootView(rootTag, root);

  // speed is not a property of DialView, so it is logged and dropped while the other four are
  // applied.
  int64_t tag = host->createView("DialView", Dictionary{{"label", "volume"},
                                                        {"tint", "#ff0000"},
                                                        {"backgroundColor", int64_t{0xff000000}},
                                                        {"mode", "wide"},
                                                        {"speed", 2}});
  // The number sent for the string label is refused and logged, leaving "volume"; the tint number
  // reads as AARRGGBB, white with alpha 0x80.
  host->updateView(tag, Dictionary{{"label", 5}, {"tint", int64_t{0x80ffffff}}});
  host->setViewFrame(tag, CGRect::make(10, 20, 100, 50));
  host->addChildView(rootTag, tag);
  test_support::pumpPending();

  auto view = std::dynamic_pointer_cast<DialView>(host->viewForScriptTag(tag));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->label, "volume");  // the number was refused
  ASSERT_NE(view->tint, nullptr);
  EXPECT_TRUE(view->tint->isEqual(*UIColor::colorWithRed(1, 1, 1, 128 / 255.0)));
  ASSERT_NE(view->backgroundColor(), nullptr);
  EXPECT_TRUE(view->backgroundColor()->isEqual(*UIColor::blackColor()));
  EXPECT_EQ(view->frame(), CGRect::make(10, 20, 100, 50));
  EXPECT_EQ(view->superview(), root);
  auto manager = host->module<DialViewManager>("DialViewManager");
  ASSERT_EQ(manager->customSets.size(), 1u);
  EXPECT_EQ(manager->customSets[0].name, "mode");
  EXPECT_EQ(manager->customSets[0].value, Value("wide"));
  EXPECT_TRUE(manager->customSets[0].defaultViewIsAnother);
  EXPECT_TRUE(log.contains("View DialView has no property `speed`."));
  EXPECT_TRUE(log.contains("Property `label` of DialView: the value must be a string, not a number."));

  // Removing the tag drops its lookup and detaches the view from the root once pumped.
  host->removeView(tag);
  test_support::pumpPending();
  EXPECT_EQ(host->viewForScriptTag(tag), nullptr);
  EXPECT_TRUE(root->subviews().empty());
}

TEST(ScriptViewManagerTest, ViewOfAnUnknownComponentIsLoggedAndNotMade) {
  test_support::LogCapture log;
  auto host = ScriptHost::make();
  host->start();
  // An unknown component name still yields a tag, but no view is made for it.
  int64_t tag = host->createView("Nothing", {});
  test_support::pumpPending();
  EXPECT_EQ(host->viewForScriptTag(tag), nullptr);
  EXPECT_TRUE(log.contains("No view manager for the view Nothing."));
}
