/*
 * make creates the view and a fresh host, takes a tag from the host and adds the view as its root
 * under it. It loads the bundle, sets the application only when the load succeeded, then starts
 * the host. The view keeps the host and invalidates it when destroyed.
 */
#include "platform/ScriptHost/ScriptRootView.h"

namespace platform {

std::shared_ptr<ScriptRootView> ScriptRootView::make(const URL& bundleURL, std::string moduleName,
                                                     std::optional<Dictionary> initialProperties,
                                                     std::optional<Dictionary> launchOptions) {
  // The constructor is private, so the view is built with new here rather than with make_shared.
  std::shared_ptr<ScriptRootView> view(new ScriptRootView(std::move(moduleName)));
  auto host = ScriptHost::make();
  host->setLaunchOptions(std::move(launchOptions));
  view->rootTag_ = host->makeViewTag();
  host->addRootView(view->rootTag_, view);
  if (host->loadBundle(bundleURL)) {
    // A failed load still starts the host, but no application runs in the view.
    host->setApplication(view->moduleName_, view->rootTag_, initialProperties.value_or(Dictionary()));
  }
  host->start();
  view->host_ = std::move(host);
  return view;
}

ScriptRootView::ScriptRootView(std::string moduleName) : moduleName_(std::move(moduleName)) {}

// Only make builds a view, and it always sets host_.
ScriptRootView::~ScriptRootView() { host_->invalidate(); }

}  // namespace platform
