#include "platform/UIKit/UIViewController.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIViewPtr UIViewController::view() {
  if (!view_) {
    loadView();
    // An overriding loadView that sets no view still gets a plain one, so view never returns null.
    if (!view_) setView(std::make_shared<UIView>());
    viewDidLoad();
  }
  return view_;
}

void UIViewController::setView(UIViewPtr view) {
  // The old view forgets this controller, so its nextResponder falls back to its superview.
  if (view_) view_->viewController_.reset();
  view_ = std::move(view);
  if (view_) view_->viewController_ = std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::loadView() { setView(std::make_shared<UIView>()); }

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller,
                                             bool animated, Completion completion) {
  if (!controller || controller.get() == this) return;
  // One presentation per presenter, and a controller already presented elsewhere is refused.
  if (presented_ || controller->presentingViewController()) {
    NSLog("Warning: Attempt to present a view controller on a view controller which is already presenting.");
    return;
  }
  presented_ = controller;
  controller->presenting_ = std::static_pointer_cast<UIViewController>(shared_from_this());
  // Without a window only the links are set, and the view is not shown.
  if (auto window = view_ ? view_->window() : nullptr) {
    auto presentedView = controller->view();
    presentedView->setFrame(window->bounds());
    window->addSubview(presentedView);
    window->refreshSystemAppearance();
  }
  // Completion is posted rather than run inline, so it runs after the caller returns.
  if (completion) DispatchQueue::main()->async(std::move(completion));
}

void UIViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
  if (presented_) {
    // A presenter dismisses the controller it presents, not itself.
    presented_->finishDismissal(std::move(completion));
    return;
  }
  if (auto presenter = presentingViewController()) presenter->dismissViewControllerAnimated(animated, std::move(completion));
}

void UIViewController::finishDismissal(Completion completion) {
  // A second dismissal while one is queued is dropped, with its completion.
  if (beingDismissed_) return;
  beingDismissed_ = true;
  auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
  DispatchQueue::main()->async([self, completion = std::move(completion)] {
    auto presenter = self->presentingViewController();
    // The window is read before the view is removed, since afterwards the view has none.
    auto window = self->view_ ? self->view_->window() : nullptr;
    // A controller this one presents is dismissed too; its own dismissal is queued behind this
    // block.
    if (self->presented_) self->presented_->finishDismissal(nullptr);
    if (self->view_) self->view_->removeFromSuperview();
    // The presenter's link is cleared only if it still points here.
    if (presenter && presenter->presented_ == self) presenter->presented_.reset();
    self->presenting_.reset();
    self->beingDismissed_ = false;
    if (window) window->refreshSystemAppearance();
    if (completion) completion();
  });
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() { refreshWindowAppearance(); }

void UIViewController::setNeedsUpdateOfHomeIndicatorAutoHidden() { refreshWindowAppearance(); }

void UIViewController::setNeedsUpdateOfSupportedInterfaceOrientations() {
  if (auto window = view_ ? view_->window() : nullptr) window->updateInterfaceOrientation();
}

void UIViewController::attemptRotationToDeviceOrientation() {
  if (auto window = UIWindow::keyWindow()) window->updateInterfaceOrientation();
}

void UIViewController::refreshWindowAppearance() {
  if (auto window = view_ ? view_->window() : nullptr) window->refreshSystemAppearance();
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
  if (auto parent = view_ ? view_->superview() : nullptr) return parent;
  return presentingViewController();
}

}  // namespace platform
