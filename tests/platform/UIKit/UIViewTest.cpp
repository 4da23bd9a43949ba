/*
 * Tests the view tree. Adding a subview detaches it from any earlier superview and moves its layer
 * along. A view cannot be added under its own descendant. Tag lookup and the window link follow
 * the tree as containers are attached and removed.
 */
#include "platform/UIKit/UIView.h"

#include <gtest/gtest.h>

#include "platform/UIKit/UIWindow.h"

using namespace platform;

TEST(UIViewTest, AddingASubviewMovesItFromItsEarlierSuperviewAndLayer) {
  auto first = std::make_shared<UIView>();
  auto second = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  first->addSubview(child);
  second->addSubview(child);

  EXPECT_TRUE(first->subviews().empty());
  EXPECT_TRUE(first->layer()->sublayers().empty());
  ASSERT_EQ(second->subviews().size(), 1u);
  EXPECT_EQ(child->superview(), second);
  EXPECT_EQ(child->layer()->superlayer(), second->layer());
}

TEST(UIViewTest, AViewCannotBecomeASubviewOfItsOwnDescendant) {
  auto parent = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  parent->addSubview(child);
  // The add that would make a cycle is ignored, and neither view's links change.
  child->addSubview(parent);
  EXPECT_EQ(parent->superview(), nullptr);
  EXPECT_TRUE(child->subviews().empty());
}

TEST(UIViewTest, FindsTaggedDescendantsAndItsWindow) {
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
  auto container = std::make_shared<UIView>();
  auto tagged = std::make_shared<UIView>();
  tagged->setTag(7);
  container->addSubview(tagged);
  // A view reaches a window only through its chain of superviews, so the unattached container
  // leaves tagged without one.
  EXPECT_EQ(tagged->window(), nullptr);

  window->addSubview(container);
  EXPECT_EQ(window->viewWithTag(7), tagged);
  EXPECT_EQ(window->viewWithTag(8), nullptr);
  EXPECT_EQ(tagged->window(), window);

  // Removing the container clears the window link for its descendants as well as for itself.
  container->removeFromSuperview();
  EXPECT_EQ(tagged->window(), nullptr);
}
