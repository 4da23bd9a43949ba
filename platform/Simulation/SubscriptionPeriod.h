#pragma once

#include <optional>
#include <string_view>

#include "platform/Foundation/Date.h"

namespace platform {

// The length of a subscription's period as the store sells it: 3 days, 1 or 2 weeks, 1, 2, 3 or 6
// months, or 1 year, written as an ISO 8601 duration ("P1M").
class SubscriptionPeriod {
 public:
  enum class Unit { day, month };

  // None when the text is not a period the store sells.
  static std::optional<SubscriptionPeriod> parse(std::string_view text);

  // The end of a period that starts at start; months count on the UTC calendar.
  Date after(Date start) const;

 private:
  SubscriptionPeriod(int count, Unit unit) : count_(count), unit_(unit) {}

  int count_;
  Unit unit_;
};

}  // namespace platform
