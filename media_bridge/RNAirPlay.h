#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/AVKit/AVRoutePickerView.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIView.h"

namespace media_bridge {

// The AirPlay route button the script lays out: a route picker whose icon colours and button label
// the script sets. Main thread only.
class RNAirPlay : public platform::UIView {
  struct Token {};

 public:
  static std::shared_ptr<RNAirPlay> make(platform::CGRect frame);
  RNAirPlay(Token, platform::CGRect frame);

  const platform::AVRoutePickerViewPtr& routePicker() const { return _routePicker; }

  // Colours as {"red", "green", "blue"} from 0 to 255 and "alpha" from 0 to 1; one that lacks a
  // number leaves the colour as it is.
  void setActiveIconColor(platform::Dictionary color);
  void setInactiveIconColor(platform::Dictionary color);
  // The label of the picker's button; null clears it. Kept until the picker has made its button.
  void setAirPlayAccessibilityLabel(std::optional<std::string> label);

  void layoutSubviews() override;

 private:
  void applyAccessibilityLabel();

  const platform::AVRoutePickerViewPtr _routePicker;
  std::optional<std::optional<std::string>> _pendingAccessibilityLabel;
};

}  // namespace media_bridge
