#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/developer/DeveloperPane.h"

using velto::OverlayTestRow;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

struct PaneFixture : testsupport::SettingsFixture {
    testsupport::FakeOverlayPresenters presenters;
    velto::SettingsServices shared = [this] {
        velto::SettingsServices services = this->services();
        services.overlayPresenters = presenters.factory();
        return services;
    }();
    velto::SettingsPaneContext paneContext = context(shared);

    std::unique_ptr<QWidget> pane() {
        std::unique_ptr<QWidget> built(velto::makeSettingsPane(velto::SettingsPane::developer, paneContext, nullptr));
        built->resize(760, 1200);
        built->show();
        testsupport::layOut(*built);
        return built;
    }
    void advance(std::chrono::milliseconds by) {
        timers.advance(by);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
};

OverlayTestRow* row(QWidget& pane, const char* variant) {
    return testsupport::control<OverlayTestRow>(pane, (std::string("overlayTestRow:") + variant).c_str());
}

void press(QWidget& pane, const char* variant, const char* length) {
    auto* button = testsupport::control<QAbstractButton>(*row(pane, variant), (std::string("length:") + length).c_str());
    QTest::mouseClick(button, Qt::LeftButton);
}

bool badgeShows(QWidget& pane, const char* variant) {
    OverlayTestRow* testRow = row(pane, variant);
    return testRow->isActive() && testRow->findChild<QWidget*>("activeBadge")->isVisibleTo(testRow);
}

}  // namespace

TEST(DeveloperPane, RowsMarkTheActiveIndicatorUntilItsFeedEnds) {
    PaneFixture f;
    auto pane = f.pane();
    auto* hide = testsupport::control<QAbstractButton>(*pane, "hideOverlayButton");
    EXPECT_FALSE(hide->isEnabled());
    for (velto::OverlayVariant variant : velto::allOverlayVariants) EXPECT_TRUE(row(*pane, std::string(rawValue(variant)).c_str()));

    press(*pane, "menu-bar-swap", "short");
    EXPECT_TRUE(badgeShows(*pane, "menu-bar-swap"));
    // A mark, not a control: Tab passes it by.
    const std::vector<QWidget*> stops = velto::kit::tabStops(*pane);
    EXPECT_EQ(std::ranges::count(stops, row(*pane, "menu-bar-swap")->findChild<QWidget*>("activeBadge")), 0);
    EXPECT_FALSE(badgeShows(*pane, "pill"));
    EXPECT_TRUE(hide->isEnabled());
    f.advance(0ms);
    f.advance(150ms);
    f.advance(150ms);
    f.advance(1200ms);
    EXPECT_EQ(f.presenters.steps(), (Strings{"pill show", "pill partial Hi", "pill partial Hi there", "pill hide"}));
    EXPECT_FALSE(badgeShows(*pane, "menu-bar-swap"));
    EXPECT_FALSE(hide->isEnabled());

    press(*pane, "pill", "overflow");
    press(*pane, "orb", "medium");
    EXPECT_FALSE(badgeShows(*pane, "pill"));
    EXPECT_TRUE(badgeShows(*pane, "orb"));
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(badgeShows(*pane, "orb"));
    EXPECT_EQ(f.presenters.steps().back(), "orb hide");
}

TEST(DeveloperPane, LeavingOrDisablingHidesTheTestIndicator) {
    PaneFixture f;
    f.defaults.setBool(velto::developerModeKey, true);
    auto pane = f.pane();
    press(*pane, "orb", "long");
    pane->hide();
    EXPECT_EQ(f.presenters.steps(), (Strings{"orb show", "orb hide"}));

    pane->show();
    press(*pane, "sonic-orb", "short");
    QTest::mouseClick(testsupport::control<QAbstractButton>(*pane, "disableDeveloperButton"), Qt::LeftButton);
    EXPECT_EQ(f.presenters.steps().back(), "sonic-orb hide");
    EXPECT_EQ(f.defaults.boolean(velto::developerModeKey), false);
}
