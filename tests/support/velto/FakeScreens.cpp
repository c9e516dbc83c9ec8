#include "support/velto/FakeScreens.h"

namespace testsupport {

FakeScreens FakeScreens::standard() {
    FakeScreens screens;
    screens.all = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}}, {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}}};
    return screens;
}

std::optional<velto::Screen> FakeScreens::mainScreen() const {
    if (!mainIndex || *mainIndex >= all.size()) return std::nullopt;
    return all[*mainIndex];
}

}  // namespace testsupport
