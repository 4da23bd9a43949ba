/*
 * Tests that KeyboardManager turns key presses reaching a CustomViewController into EventOnKey
 * events for the script side. KeyFixture makes a key window whose root is the controller, starts a
 * host driver, and types by sending began and ended presses through the shared application. Each
 * test registers a script listener, types, waits for a number of events and compares their bodies.
 * RecordingWindow counts presses that reach the window, to show that the controller consumes them.
 */
#include "Veltaro/KeyboardManager.h"

#include <gtest/gtest.h>

#include "Veltaro/CustomViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::CustomViewController;
using veltaro::KeyboardManager;

namespace {

// A window that records the presses reaching it, to show the controller keeps them.
class RecordingWindow : public UIWindow {
 public:
  using UIWindow::UIWindow;
  int pressesReceived = 0;
  void pressesBegan(const UIPressSet&, const UIPressesEventPtr&) override { ++pressesReceived; }
  void pressesEnded(const UIPressSet&, const UIPressesEventPtr&) override { ++pressesReceived; }
};

// Builds a press carrying a key whose character strings are both the given text.
UIPressPtr press(UIPressPhase phase, const std::string& characters, int64_t modifiers = 0) {
  return UIPress::withKey(phase, std::make_shared<UIKey>(characters, characters, modifiers,
                                                         UIKeyboardHIDUsage::keyboardUnknown));
}

// A key window whose root is a CustomViewController, and a started host driving the script side.
struct KeyFixture {
  test_support::ScriptHostDriver driver;
  std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>(CGRect::make(0, 0, 390, 844));
  std::shared_ptr<CustomViewController> controller = std::make_shared<CustomViewController>();

  KeyFixture() {
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
  }
  // Sends a began press and then an ended press, which should give a keyDown and then a keyUp.
  void type(const std::string& characters, int64_t modifiers = 0) {
    auto application = UIApplication::sharedApplication();
    application->sendPresses(UIPressPhase::began, {press(UIPressPhase::began, characters, modifiers)});
    application->sendPresses(UIPressPhase::ended, {press(UIPressPhase::ended, characters, modifiers)});
  }
  // Pumps pending work first so that events already sent are in the driver's record. An event
  // without a body becomes an empty Value.
  std::vector<Value> keyEvents() {
    test_support::pumpPending();
    std::vector<Value> bodies;
    for (const auto& event : driver.events("EventOnKey")) bodies.push_back(event.body.value_or(Value()));
    return bodies;
  }
};

Value keyEvent(const char* key, const char* action) { return Dictionary{{"key", key}, {"action", action}}; }

}  // namespace

// Also checks that the shared manager is the same instance the host registered as its
// KeyboardManager module.
TEST(KeyboardManagerTest, NamedKeysSendKeyDownAndKeyUpAndOtherKeysNothing) {
  KeyFixture fixture;
  ASSERT_EQ(KeyboardManager::shared(), fixture.driver.host().module<KeyboardManager>("KeyboardManager"));
  fixture.driver.addListener("KeyboardManager", "EventOnKey");

  struct Case {
    std::string characters;
    const char* name;  // none: no event
  };
  // Lowercase letters map to uppercase names and the listed special keys to their names. Uppercase
  // letters, digits, punctuation and "\n" send nothing, while "\r" counts as Enter.
  for (const Case& c : std::initializer_list<Case>{
           {"a", "A"},
           {"z", "Z"},
           {"\r", "Enter"},
           {"\t", "Tab"},
           {" ", "Space"},
           {UIKeyInputLeftArrow, "ArrowLeft"},
           {UIKeyInputRightArrow, "ArrowRight"},
           {UIKeyInputUpArrow, "ArrowUp"},
           {UIKeyInputDownArrow, "ArrowDown"},
           {UIKeyInputEscape, "Escape"},
           {UIKeyInputPageUp, "PageUp"},
           {UIKeyInputPageDown, "PageDown"},
           {"A", nullptr},
           {"1", nullptr},
           {"?", nullptr},
           {"\n", nullptr},
       }) {
    // Clears earlier events so each case compares only its own.
    fixture.driver.clearEvents();
    fixture.type(c.characters);
    fixture.type("q");  // a known key after each case, so a stray event shows up before the wait ends
    std::vector<Value> expected;
    // Named keys are expected to give keyDown then keyUp, followed by the two Q events of the
    // marker.
    if (c.name) expected = {keyEvent(c.name, "keyDown"), keyEvent(c.name, "keyUp")};
    expected.push_back(keyEvent("Q", "keyDown"));
    expected.push_back(keyEvent("Q", "keyUp"));
    ASSERT_TRUE(fixture.driver.waitForEvents("EventOnKey", expected.size()));
    EXPECT_EQ(fixture.keyEvents(), expected) << testing::PrintToString(c.characters);
  }
  // Checked once after all cases: any press that passed the controller would have raised this
  // count.
  EXPECT_EQ(fixture.window->pressesReceived, 0) << "presses stop at the controller";
}

TEST(KeyboardManagerTest, EachPressOfAnEventIsSentAndPressesWithoutAKeyAreSkipped) {
  KeyFixture fixture;
  fixture.driver.addListener("KeyboardManager", "EventOnKey");
  // One event with three presses: a letter, a select press with no key, and a space.
  UIPressSet presses = {press(UIPressPhase::began, "b"),
                        std::make_shared<UIPress>(UIPressPhase::began, UIPressType::select, nullptr),
                        press(UIPressPhase::began, " ")};
  UIApplication::sharedApplication()->sendPresses(UIPressPhase::began, presses);
  // Two events, not three: the keyless press is skipped, and the others each send keyDown because
  // the phase is began.
  ASSERT_TRUE(fixture.driver.waitForEvents("EventOnKey", 2));
  EXPECT_EQ(fixture.keyEvents(), (std::vector<Value>{keyEvent("B", "keyDown"), keyEvent("Space", "keyDown")}));
}

TEST(KeyboardManagerTest, WithoutAScriptListenerPressesSendNothingAndLogNoWarning) {
  KeyFixture fixture;
  fixture.driver.addListener("KeyboardManager", "EventOnKey");
  // Removes the one listener, so the manager has no script listener while "a" is typed.
  fixture.driver.removeListeners("KeyboardManager", 1);
  test_support::LogCapture log;
  fixture.type("a");
  fixture.driver.addListener("KeyboardManager", "EventOnKey");
  fixture.type("b");
  ASSERT_TRUE(fixture.driver.waitForEvents("EventOnKey", 2));
  // Only B appears, so the earlier "a" was dropped rather than held until a listener came back.
  EXPECT_EQ(fixture.keyEvents(), (std::vector<Value>{keyEvent("B", "keyDown"), keyEvent("B", "keyUp")}));
  EXPECT_FALSE(log.contains("no listeners registered")) << log.allText();
}
