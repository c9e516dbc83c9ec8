#pragma once

#include <optional>
#include <vector>

#include "velto/core/kit/ScreenProviding.h"

namespace testsupport {

// Screens and a pointer that the test sets. The primary screen comes first.
class FakeScreens : public velto::ScreenProviding {
public:
    std::vector<velto::Screen> all;
    std::optional<std::size_t> mainIndex = 0;  // none: no main screen
    velto::Point pointer;

    // Two screens like the harness's Qt screens, in y-up coordinates: "main"
    // 1440 x 900 with a 25-point panel at the top, and "side" 1920 x 1080 to
    // its right, top edges aligned.
    static FakeScreens standard();

    std::vector<velto::Screen> screens() const override { return all; }
    std::optional<velto::Screen> mainScreen() const override;
    velto::Point pointerLocation() const override { return pointer; }
};

}  // namespace testsupport
