#pragma once

#include "platform/Engagement/InAppMessage.h"

namespace platform {

class InAppMessagePresenter;

// What the presenter does with an arriving message.
enum class InAppMessageDisplayChoice : int64_t {
  now = 0,      // show it at once
  later = 1,    // hold it until the app asks for the next held message
  discard = 2,  // drop it
};

// Answers the presenter's questions; a question not answered keeps the presenter's default.
class InAppMessagePresenterDelegate {
 public:
  virtual ~InAppMessagePresenterDelegate() = default;

  virtual InAppMessageDisplayChoice displayChoiceForMessage(InAppMessagePresenter& presenter,
                                                            const InAppMessage& message) {
    return InAppMessageDisplayChoice::now;
  }
};

}  // namespace platform
