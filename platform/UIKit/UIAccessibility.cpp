/*
 * Reads accessibility flags from the current device profile and puts a view tree in reading order.
 * blocksOf gathers blocks, each with a screen origin summed from the frames of its ancestors.
 * inPositionOrder sorts the blocks top to bottom, then left to right, and flattens them.
 */
#include "platform/UIKit/UIAccessibility.h"

#include <algorithm>

#include "platform/Device/DeviceProfile.h"
#include "platform/UIKit/UIView.h"

namespace platform {

bool UIAccessibilityIsVideoAutoplayEnabled() { return DeviceProfile::current().videoAutoplayEnabled; }
bool UIAccessibilityIsClosedCaptioningEnabled() { return DeviceProfile::current().closedCaptioningEnabled; }
bool UIAccessibilityIsReduceMotionEnabled() { return DeviceProfile::current().reduceMotionEnabled; }

namespace {

// Elements read together, placed on screen where their container is.
struct ReadingBlock {
  CGPoint origin;
  std::vector<std::shared_ptr<UIView>> elements;
};

std::vector<std::shared_ptr<UIView>> inPositionOrder(std::vector<ReadingBlock> blocks) {
  // A stable sort, so blocks with equal origins keep tree order. (0,10) comes before (50,10), and
  // both come before (0,20).
  std::stable_sort(blocks.begin(), blocks.end(), [](const ReadingBlock& a, const ReadingBlock& b) {
    return a.origin.y != b.origin.y ? a.origin.y < b.origin.y : a.origin.x < b.origin.x;
  });
  std::vector<std::shared_ptr<UIView>> elements;
  for (auto& block : blocks) elements.insert(elements.end(), block.elements.begin(), block.elements.end());
  return elements;
}

std::vector<ReadingBlock> blocksOf(const std::shared_ptr<UIView>& view, CGPoint offset) {
  if (view->isHidden()) return {};
  CGPoint origin{offset.x + view->frame().origin.x, offset.y + view->frame().origin.y};
  // An explicit element list keeps its own order as one block at this view's origin, while each
  // listed element is ordered by position within itself.
  if (auto listed = view->accessibilityElements()) {
    ReadingBlock block{origin, {}};
    for (const auto& element : *listed) {
      if (!element) continue;
      auto read = inPositionOrder(blocksOf(element, origin));
      block.elements.insert(block.elements.end(), read.begin(), read.end());
    }
    return {block};
  }
  if (view->subviews().empty()) return {{origin, {view}}};
  std::vector<ReadingBlock> children;
  for (const auto& child : view->subviews()) {
    auto read = blocksOf(child, origin);
    children.insert(children.end(), read.begin(), read.end());
  }
  // Ungrouped children are returned as loose blocks, to be sorted among the siblings of their
  // parent. Grouping sorts them now and keeps them together.
  if (!view->shouldGroupAccessibilityChildren()) return children;
  return {{origin, inPositionOrder(std::move(children))}};
}

}  // namespace

std::vector<std::shared_ptr<UIView>> UIAccessibilityElementsInReadingOrder(const std::shared_ptr<UIView>& root) {
  if (!root) return {};
  return inPositionOrder(blocksOf(root, {}));
}

}  // namespace platform
