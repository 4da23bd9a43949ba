/*
 * Works out where the current item's picture would sit inside the layer and publishes it as the
 * observable videoRect. setPlayer watches the player's currentItem, and each item change moves a
 * presentationSize watch onto the new item. Both watches reach the layer on the main queue through
 * a weak reference, so a freed layer is not touched. Frame and gravity changes recompute at once,
 * and refreshVideoRect announces a change only when the rectangle really moves.
 */
#include "platform/AVFoundation/AVPlayerLayer.h"

#include <algorithm>

#include "platform/Dispatch/MainQueueAsync.h"

namespace platform {
namespace {

// Scales picture into bounds and centres it: aspect takes the smaller scale, fill the larger. A
// 1920x1080 picture in a 400x400 bounds at the origin gets scale 400/1920 for aspect, giving
// 400x225 at y 87.5. For fill it gets 400/1080, about 711x400 at x -155.5. A picture with no area
// gives the empty rect.
CGRect fit(CGSize picture, CGRect bounds, const AVLayerVideoGravity& gravity) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  if (gravity == AVLayerVideoGravityResize) return bounds;
  double widthScale = bounds.width() / picture.width;
  double heightScale = bounds.height() / picture.height;
  double scale = gravity == AVLayerVideoGravityResizeAspectFill ? std::max(widthScale, heightScale)
                                                                : std::min(widthScale, heightScale);
  CGSize size{picture.width * scale, picture.height * scale};
  return {{bounds.origin.x + (bounds.width() - size.width) / 2, bounds.origin.y + (bounds.height() - size.height) / 2},
          size};
}

}  // namespace

// The layer is held by a shared_ptr before setPlayer runs, which the shared_from_this in weakSelf
// needs.
std::shared_ptr<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(AVPlayerPtr player) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->setPlayer(std::move(player));
  return layer;
}

void AVPlayerLayer::setPlayer(AVPlayerPtr player) {
  if (player == player_) return;
  player_ = std::move(player);
  // Dropped before anything else so that the old player's item changes stop reaching this layer.
  currentItemObservation_.reset();
  if (player_) {
    currentItemObservation_ =
        player_->observe("currentItem", NSKeyValueObservingOptions::none, [weakSelf = weakSelf()](NSObject&, const auto&) {
          asyncOnMainIfAlive(weakSelf, [](AVPlayerLayer& layer) { layer.observeCurrentItem(); });
        });
  }
  // Taken up now as well, so the rect reflects the present item without waiting for a change
  // report.
  observeCurrentItem();
}

void AVPlayerLayer::setVideoGravity(AVLayerVideoGravity gravity) {
  const bool known = gravity == AVLayerVideoGravityResizeAspect || gravity == AVLayerVideoGravityResizeAspectFill ||
                     gravity == AVLayerVideoGravityResize;
  videoGravity_ = known ? std::move(gravity) : AVLayerVideoGravityResizeAspect;
  refreshVideoRect();
}

void AVPlayerLayer::setFrame(CGRect frame) {
  CALayer::setFrame(frame);
  refreshVideoRect();
}

// Exposes videoRect to key-value readers as a dictionary of x, y, width and height; any other key
// goes to CALayer.
Value AVPlayerLayer::valueForKey(const std::string& key) const {
  if (key == "videoRect") {
    return Dictionary{{"x", videoRect_.origin.x}, {"y", videoRect_.origin.y}, {"width", videoRect_.width()},
                      {"height", videoRect_.height()}};
  }
  return CALayer::valueForKey(key);
}

void AVPlayerLayer::observeCurrentItem() {
  presentationSizeObservation_.reset();
  if (auto item = player_ ? player_->currentItem() : nullptr) {
    presentationSizeObservation_ = item->observe(
        "presentationSize", NSKeyValueObservingOptions::none, [weakSelf = weakSelf()](NSObject&, const auto&) {
          asyncOnMainIfAlive(weakSelf, [](AVPlayerLayer& layer) { layer.refreshVideoRect(); });
        });
  }
  refreshVideoRect();
}

void AVPlayerLayer::refreshVideoRect() {
  auto item = player_ ? player_->currentItem() : nullptr;
  CGRect rect = item ? fit(item->presentationSize(), bounds(), videoGravity_) : CGRect{};
  // An unchanged rect sends no will/did notifications, so "videoRect" observers hear only real
  // moves.
  if (rect == videoRect_) return;
  willChangeValue("videoRect");
  videoRect_ = rect;
  didChangeValue("videoRect");
}

std::weak_ptr<AVPlayerLayer> AVPlayerLayer::weakSelf() {
  return std::static_pointer_cast<AVPlayerLayer>(shared_from_this());
}

}  // namespace platform
