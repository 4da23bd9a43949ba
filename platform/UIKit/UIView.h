#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/QuartzCore/CALayer.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIResponder.h"

namespace platform {

class UIViewController;
class UIWindow;

// A rectangle on screen in a tree of views, backed by a layer. Used on the main thread only.
class UIView : public UIResponder {
 public:
  UIView();
  explicit UIView(CGRect frame);

  // The view's frame in its superview; bounds is the same size at origin zero.
  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame);
  CGRect bounds() const { return {{0, 0}, frame_.size}; }

  UIColorPtr backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(UIColorPtr color);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }

  const CALayerPtr& layer() const { return layer_; }

  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  std::shared_ptr<UIView> superview() const { return superview_.lock(); }
  // Moves view here from any earlier superview, on top of the other subviews.
  void addSubview(const std::shared_ptr<UIView>& view);
  void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index);
  void removeFromSuperview();
  // This view or the first descendant (depth first) whose tag is tag; none when there is none.
  std::shared_ptr<UIView> viewWithTag(int64_t tag);
  // Whether this view is view or lies inside it.
  bool isDescendantOfView(const UIView& view) const;
  // The window at the top of this view's superview chain; none when it is not in a window.
  virtual std::shared_ptr<UIWindow> window() const;

  // How assistive technologies present this view's elements.
  UIAccessibilityContainerType accessibilityContainerType() const { return accessibilityContainerType_; }
  void setAccessibilityContainerType(UIAccessibilityContainerType type) { accessibilityContainerType_ = type; }
  // The elements assistive technologies read inside this view, in order; none: they find them
  // themselves (see UIAccessibilityElementsInReadingOrder).
  virtual std::optional<std::vector<std::shared_ptr<UIView>>> accessibilityElements() const { return std::nullopt; }
  // Whether the elements inside this view are read together rather than by position among others.
  virtual bool shouldGroupAccessibilityChildren() const { return groupsAccessibilityChildren_; }
  void setShouldGroupAccessibilityChildren(bool group) { groupsAccessibilityChildren_ = group; }

  // Lays out subviews; called by layoutIfNeeded after setNeedsLayout or a size change.
  virtual void layoutSubviews() {}
  void setNeedsLayout() { needsLayout_ = true; }
  void layoutIfNeeded();

  // The controller whose view this is, then the superview.
  std::shared_ptr<UIResponder> nextResponder() const override;

 protected:
  // Hooks after the view moved to another superview or window.
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}

 private:
  friend class UIViewController;
  void notifyMovedToWindow();

  CGRect frame_;
  UIColorPtr backgroundColor_;
  int64_t tag_ = 0;
  bool hidden_ = false;
  double alpha_ = 1;
  bool needsLayout_ = true;
  UIAccessibilityContainerType accessibilityContainerType_ = UIAccessibilityContainerType::none;
  bool groupsAccessibilityChildren_ = false;
  CALayerPtr layer_;
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::weak_ptr<UIView> superview_;
  std::weak_ptr<UIViewController> viewController_;
};

using UIViewPtr = std::shared_ptr<UIView>;

}  // namespace platform
