/*
 * Builds the AirPlay view around one route picker, which make adds as a subview after
 * construction. Script props turn colour dictionaries into the picker's tint colours. A label set
 * before the picker has made its button is held and applied on a later layout.
 */
#include "media_bridge/RNAirPlay.h"

#include "platform/Foundation/Log.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDevice.h"

namespace media_bridge {

using namespace platform;

namespace {

// The colour of a script colour dictionary, or none, with failureLine printed, when a component is
// missing or no number.
UIColorPtr colorFrom(const Dictionary& components, const char* failureLine) {
  double values[4];
  const char* keys[] = {"red", "green", "blue", "alpha"};
  for (int i = 0; i < 4; ++i) {
    const Value* value = components.find(keys[i]);
    if (!value || !value->isNumber()) {
      print(failureLine);
      return nullptr;
    }
    values[i] = value->asDouble();
  }
  // Red, green and blue are divided by 255 and alpha is used as given: {255, 128, 0, 1} gives
  // about (1, 0.502, 0, 1).
  return UIColor::colorWithRed(values[0] / 255, values[1] / 255, values[2] / 255, values[3]);
}

UIButtonPtr firstButton(const UIView& view) {
  for (const auto& subview : view.subviews()) {
    // Only direct subviews are searched, and the first button found wins.
    if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) return button;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<RNAirPlay> RNAirPlay::make(CGRect frame) {
  // Token is private, so outside code can build the view only through make.
  auto view = std::make_shared<RNAirPlay>(Token{}, frame);
  view->addSubview(view->_routePicker);
  return view;
}

RNAirPlay::RNAirPlay(Token, CGRect frame) : UIView(frame), _routePicker(std::make_shared<AVRoutePickerView>()) {
  if (UIDevice::currentDevice()->isSystemVersionAtLeast("13.0")) _routePicker->setPrioritizesVideoDevices(true);
}

void RNAirPlay::setActiveIconColor(Dictionary color) {
  if (auto converted = colorFrom(color, "Error setting active color")) _routePicker->setActiveTintColor(converted);
}

void RNAirPlay::setInactiveIconColor(Dictionary color) {
  if (auto converted = colorFrom(color, "Error setting inactive color")) _routePicker->setTintColor(converted);
}

void RNAirPlay::setAirPlayAccessibilityLabel(std::optional<std::string> label) {
  _pendingAccessibilityLabel = std::move(label);
  applyAccessibilityLabel();
}

void RNAirPlay::applyAccessibilityLabel() {
  if (!_pendingAccessibilityLabel) return;
  auto button = firstButton(*_routePicker);
  if (!button) return;
  // The pending label is cleared only once it has been applied; an inner null is passed on as it
  // is.
  button->setAccessibilityLabel(*std::exchange(_pendingAccessibilityLabel, std::nullopt));
}

void RNAirPlay::layoutSubviews() {
  // Each subview, the picker included, fills the view's bounds.
  for (const auto& subview : subviews()) subview->setFrame(bounds());
  // The picker makes its button on its first layout: a label set before then is applied now.
  _routePicker->layoutIfNeeded();
  applyAccessibilityLabel();
}

}  // namespace media_bridge
