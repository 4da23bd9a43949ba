/*
 * A layer's geometry is kept only as a frame, and position and bounds are derived from it. The
 * tree holds sublayers strongly and the superlayer weakly, and inserting a layer first detaches it
 * from any old parent.
 */
#include "platform/QuartzCore/CALayer.h"

#include <algorithm>

namespace platform {

void CALayer::setFrame(CGRect frame) {
  // Only a size change notifies "bounds" observers; a pure move leaves bounds the same.
  const bool resized = frame.size != frame_.size;
  if (resized) willChangeValue("bounds");
  frame_ = frame;
  if (resized) didChangeValue("bounds");
}

CGPoint CALayer::position() const {
  return {frame_.origin.x + frame_.size.width / 2, frame_.origin.y + frame_.size.height / 2};
}

void CALayer::setPosition(CGPoint position) {
  // The size is kept: a 100x40 frame set to position (60,30) gets origin (10,10).
  frame_.origin = {position.x - frame_.size.width / 2, position.y - frame_.size.height / 2};
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index) {
  if (!layer || layer.get() == this) return;
  // Detaching first keeps the layer in one list only; when re-added to the same parent, the index
  // counts without it.
  layer->removeFromSuperlayer();
  // shared_from_this requires this layer to be owned by a shared_ptr.
  layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, sublayers_.size())), layer);
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  // The link is cleared before the parent check, so a layer whose parent has expired still ends up
  // detached.
  superlayer_.reset();
  if (!parent) return;
  auto& siblings = parent->sublayers_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const std::shared_ptr<CALayer>& layer) { return layer.get() == this; }),
                 siblings.end());
}

Value CALayer::valueForKey(const std::string& key) const {
  if (key == "bounds") return Dictionary{{"x", 0.0}, {"y", 0.0}, {"width", frame_.size.width}, {"height", frame_.size.height}};
  return {};
}

}  // namespace platform
