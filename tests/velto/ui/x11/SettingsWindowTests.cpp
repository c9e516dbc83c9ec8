#include <gtest/gtest.h>

#include <QWindow>

#include "support/x11/X11TestSupport.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SidebarRow.h"

using testsupport::eventually;
using velto::SettingsPane;

TEST(SettingsWindowX11, OpensOnAPaneSwitchesWithClicksAndCloses) {
    testsupport::SettingsFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    auto controller = f.controller();
    controller->show(SettingsPane::vocabulary);
    auto* window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto& root = window->rootView();

    for (SettingsPane pane : {SettingsPane::benchmark, SettingsPane::formatting}) {
        SCOPED_TRACE(std::string(velto::rawValue(pane)));
        velto::SidebarRow* row = root.sidebar().row(pane);
        const QPoint at = row->mapToGlobal(row->body().center().toPoint());
        testsupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(eventually([&] { return root.model().selected() == pane; }));
        ASSERT_NE(root.pane(), nullptr);
        EXPECT_TRUE(root.pane()->isVisible());
    }

    window->close();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(f.permissions.isPolling());
    EXPECT_EQ(f.activation.policy(), velto::AppActivation::Policy::accessory);
}
