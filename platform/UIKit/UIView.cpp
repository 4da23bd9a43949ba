/*
 * Keeps a view tree in step with its layer tree: frame, color, visibility and subview changes are
 * mirrored on the backing layer. Insertion and removal update both the strong child list and the
 * weak superview link. Moving a view calls didMoveToSuperview on it, then didMoveToWindow on it
 * and every descendant. Layout is lazy: a size change or setNeedsLayout sets a flag that
 * layoutIfNeeded clears, parents before children.
 */
#include "platform/UIKit/UIView.h"

#include <algorithm>

#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIView::UIView() : UIView(CGRect{}) {}

UIView::UIView(CGRect frame) : frame_(frame), layer_(CALayer::layer()) { layer_->setFrame(frame); }

void UIView::setFrame(CGRect frame) {
  // Only a size change marks layout; moving the origin alone does not.
  if (frame.size != frame_.size) needsLayout_ = true;
  frame_ = frame;
  layer_->setFrame(frame);
}

void UIView::setBackgroundColor(UIColorPtr color) {
  layer_->setBackgroundColor(color ? std::optional<CGColor>(color->cgColor()) : std::nullopt);
  backgroundColor_ = std::move(color);
}

void UIView::setHidden(bool hidden) {
  hidden_ = hidden;
  layer_->setHidden(hidden);
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubviewAtIndex(view, subviews_.size()); }

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index) {
  // Refuses null, this view itself and any ancestor of this view, since any of these would make a
  // cycle.
  if (!view || view.get() == this || isDescendantOfView(*view)) return;
  // Detaching first lets a view already here be moved: removal shifts later siblings down before
  // the index is clamped to the end.
  view->removeFromSuperview();
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  // shared_from_this requires this view to be owned by a shared_ptr.
  view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
  layer_->addSublayer(view->layer_);
  view->didMoveToSuperview();
  view->notifyMovedToWindow();
}

void UIView::removeFromSuperview() {
  auto parent = superview_.lock();
  if (!parent) return;
  auto self = std::static_pointer_cast<UIView>(shared_from_this());
  auto& siblings = parent->subviews_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  superview_.reset();
  layer_->removeFromSuperlayer();
  // Hooks run even though the view now has no superview, so they also report removal.
  didMoveToSuperview();
  notifyMovedToWindow();
}

void UIView::notifyMovedToWindow() {
  didMoveToWindow();
  for (const auto& child : subviews_) child->notifyMovedToWindow();
}

std::shared_ptr<UIView> UIView::viewWithTag(int64_t tag) {
  if (tag_ == tag) return std::static_pointer_cast<UIView>(shared_from_this());
  for (const auto& child : subviews_) {
    if (auto found = child->viewWithTag(tag)) return found;
  }
  return nullptr;
}

bool UIView::isDescendantOfView(const UIView& view) const {
  for (auto current = std::static_pointer_cast<const UIView>(shared_from_this()); current;
       current = current->superview()) {
    if (current.get() == &view) return true;
  }
  return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
  auto parent = superview();
  // A plain view has no window itself; UIWindow overrides window to end this walk at itself.
  return parent ? parent->window() : nullptr;
}

void UIView::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  for (const auto& child : subviews_) child->layoutIfNeeded();
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
  if (auto controller = viewController_.lock()) return controller;
  return superview();
}

}  // namespace platform
