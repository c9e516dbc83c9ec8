#include "support/desktop/FakeAccessibility.h"

namespace testsupport {

namespace {

class FakeElement : public platform::desktop::AccessibleElement {
public:
    FakeElement(FakeAccessibility::Element facts, std::shared_ptr<std::vector<platform::desktop::TextRange>> measured)
        : facts_(std::move(facts)), measured_(std::move(measured)) {}

    std::optional<std::string> role() override { return facts_.role; }
    std::optional<platform::desktop::TextRange> selectedTextRange() override { return facts_.selectedTextRange; }
    std::optional<platform::desktop::ScreenRect> boundsForRange(platform::desktop::TextRange range) override {
        measured_->push_back(range);
        return facts_.boundsForRange;
    }
    std::optional<platform::desktop::ScreenPoint> position() override { return facts_.position; }
    std::optional<platform::desktop::ScreenSize> size() override { return facts_.size; }

private:
    FakeAccessibility::Element facts_;
    std::shared_ptr<std::vector<platform::desktop::TextRange>> measured_;
};

}  // namespace

std::unique_ptr<platform::desktop::AccessibleElement> FakeAccessibility::focusedElement() {
    // Untrusted processes get nothing, as every query fails for them.
    if (!trusted || !focused) return nullptr;
    return std::make_unique<FakeElement>(*focused, measuredRanges);
}

}  // namespace testsupport
