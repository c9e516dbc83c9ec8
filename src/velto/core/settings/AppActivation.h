#pragma once

namespace velto {

// Whether the application presents itself as a regular application (while one
// of its ordinary windows is open) or as an accessory living in the tray. The
// desktop has no dock to show or hide, so the policy is a recorded state that
// windows set and tests read. Main thread only.
class AppActivation {
public:
    enum class Policy { regular, accessory };

    Policy policy() const { return policy_; }
    void setPolicy(Policy policy) { policy_ = policy; }

    // The window brought forward asks for this too; counted for those who check.
    void activateIgnoringOtherApps() { ++activations_; }
    int activationCount() const { return activations_; }

private:
    Policy policy_ = Policy::accessory;
    int activations_ = 0;
};

}  // namespace velto
