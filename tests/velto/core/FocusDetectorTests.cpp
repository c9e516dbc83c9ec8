#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/desktop/FakeAccessibility.h"
#include "velto/core/AXCaretLocator.h"
#include "velto/core/FocusDetector.h"

using platform::desktop::ScreenPoint;
using platform::desktop::ScreenRect;
using platform::desktop::ScreenSize;
using platform::desktop::TextRange;
using testsupport::FakeAccessibility;
using velto::AXCaretLocator;
using velto::FocusDetector;
using velto::FocusedElementKind;
using velto::Point;

namespace {
FakeAccessibility::Element withRole(std::optional<std::string> role) {
    FakeAccessibility::Element element;
    element.role = std::move(role);
    return element;
}
}  // namespace

TEST(FocusDetector, Answers) {
    struct Case {
        bool trusted;
        std::optional<FakeAccessibility::Element> focused;
        FocusedElementKind expected;
    } cases[] = {
        {true, withRole("AXSecureTextField"), FocusedElementKind::textInput},
        {true, withRole("AXTextArea"), FocusedElementKind::textInput},
        {true, withRole("AXButton"), FocusedElementKind::nonTextInput},
        {true, withRole("axtextfield"), FocusedElementKind::nonTextInput},
        {true, withRole(std::nullopt), FocusedElementKind::nonTextInput},
        {true, std::nullopt, FocusedElementKind::noFocusedElement},
        {false, withRole("AXTextField"), FocusedElementKind::noFocusedElement},
    };
    for (const auto& c : cases) {
        FakeAccessibility accessibility;
        accessibility.trusted = c.trusted;
        accessibility.focused = c.focused;
        FocusDetector detector(accessibility, FocusDetector::standardTextInputRoles());
        EXPECT_EQ(detector.currentFocus(), c.expected) << c.focused.value_or(withRole(std::nullopt)).role.value_or("-");
    }
}

TEST(AXCaretLocator, AnchorIsTheBottomLeftCornerFlipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ScreenPoint fieldPosition{100, 200};
    const ScreenSize fieldSize{300, 24};
    struct Case {
        const char* name;
        FakeAccessibility::Element element;
        std::optional<double> screenHeight;
        std::optional<Point> expected;
    } cases[] = {
        {"caret", {"AXTextField", TextRange{3, 0}, ScreenRect{120, 204, 0, 18}, fieldPosition, fieldSize}, 1080, Point{120, 858}},
        {"selection", {"AXTextField", TextRange{3, 4}, ScreenRect{120, 204, 40, 18}, fieldPosition, fieldSize}, 1080, Point{120, 858}},
        {"zero-size caret: the field", {"AXTextField", TextRange{0, 0}, ScreenRect{0, 0, 0, 0}, fieldPosition, fieldSize}, 1080, Point{100, 856}},
        {"no caret bounds: the field", {"AXTextField", TextRange{0, 0}, std::nullopt, fieldPosition, fieldSize}, 1080, Point{100, 856}},
        {"not a number: the field", {"AXTextField", TextRange{0, 0}, ScreenRect{1, 2, nan, 18}, fieldPosition, fieldSize}, 1080, Point{100, 856}},
        {"no range: the field", {"AXButton", std::nullopt, std::nullopt, fieldPosition, fieldSize}, 1080, Point{100, 856}},
        {"empty element", {"AXGroup", std::nullopt, std::nullopt, ScreenPoint{5, 5}, ScreenSize{0, 0}}, 1080, std::nullopt},
        {"no size", {"AXGroup", std::nullopt, std::nullopt, ScreenPoint{5, 5}, std::nullopt}, 1080, std::nullopt},
        {"no screens: unflipped", {"AXTextField", TextRange{0, 0}, std::nullopt, fieldPosition, fieldSize}, std::nullopt, Point{100, 224}},
    };
    for (const auto& c : cases) {
        FakeAccessibility accessibility;
        accessibility.focused = c.element;
        EXPECT_EQ(AXCaretLocator::caretAnchor(accessibility, c.screenHeight), c.expected) << c.name;
        if (c.element.selectedTextRange) {
            ASSERT_EQ(accessibility.measuredRanges->size(), 1u) << c.name;
            EXPECT_EQ(accessibility.measuredRanges->front(), *c.element.selectedTextRange) << "the range is measured unchanged";
        }
    }
}

TEST(AXCaretLocator, NothingWithoutFocusOrTrust) {
    FakeAccessibility accessibility;
    EXPECT_FALSE(AXCaretLocator::caretAnchor(accessibility, 1080));
    accessibility.focused = FakeAccessibility::Element{"AXTextField", std::nullopt, std::nullopt, ScreenPoint{1, 1}, ScreenSize{2, 2}};
    accessibility.trusted = false;
    EXPECT_FALSE(AXCaretLocator::caretAnchor(accessibility, 1080));
}
