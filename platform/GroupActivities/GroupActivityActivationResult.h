#pragma once

namespace platform {

// The system's answer when asked to prepare an activity for activation.
enum class GroupActivityActivationResult { activationDisabled, activationPreferred, cancelled };

}  // namespace platform
