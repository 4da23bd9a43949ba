#include "platform/QuartzCore/CALayer.h"

#include <algorithm>

namespace platform {

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
  if (!layer || layer.get() == this) return;
  layer->removeFromSuperlayer();
  layer->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
  sublayers_.push_back(layer);
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  superlayer_.reset();
  if (!parent) return;
  auto& siblings = parent->sublayers_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const std::shared_ptr<CALayer>& layer) { return layer.get() == this; }),
                 siblings.end());
}

}  // namespace platform
