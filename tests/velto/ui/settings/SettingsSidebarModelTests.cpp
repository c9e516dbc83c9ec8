#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeSystemSounds.h"
#include "velto/core/settings/SettingsSidebarModel.h"

using namespace std::chrono_literals;
using velto::SettingsSidebarModel;
using velto::SettingsSidebarSection;
using Strings = std::vector<std::string>;

namespace {

struct Fixture {
    platform::desktop::InMemoryUserDefaults defaults;
    testsupport::FakeSystemSounds sounds;
    testsupport::ManualTimerScheduler clock;
    SettingsSidebarModel model{defaults, sounds, clock.monotonicClock()};

    void taps(int count, std::chrono::milliseconds gap = 1500ms) {
        for (int i = 0; i < count; ++i) {
            clock.advance(gap);
            model.registerVersionTap();
        }
    }
};

}  // namespace

TEST(SettingsSidebarModel, SevenQuickTapsSwitchDeveloperModeOnOnce) {
    Fixture f;
    QSignalSpy changed(&f.model, &SettingsSidebarModel::developerEnabledChanged);
    EXPECT_FALSE(f.model.developerEnabled());
    EXPECT_EQ(f.model.panes(SettingsSidebarSection::app).size(), 1u);

    f.taps(6);  // gaps of exactly 1.5 s keep the run going
    EXPECT_EQ(f.model.versionTaps(), 6);
    EXPECT_FALSE(f.model.developerEnabled());
    EXPECT_TRUE(f.sounds.played.empty());

    f.taps(1);
    EXPECT_TRUE(f.model.developerEnabled());
    EXPECT_EQ(f.defaults.boolean(velto::developerModeKey), true);
    EXPECT_EQ(f.sounds.played, Strings{"Tink"});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.model.versionTaps(), 0);
    EXPECT_EQ(f.model.panes(SettingsSidebarSection::app).back(), velto::SettingsPane::developer);

    // Once on, taps only count; they never switch it off.
    f.taps(9, 10ms);
    EXPECT_EQ(f.model.versionTaps(), 9);
    EXPECT_TRUE(f.model.developerEnabled());
    EXPECT_EQ(f.sounds.played.size(), 1u);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SettingsSidebarModel, ALongerGapStartsANewRunWithThatTap) {
    Fixture f;
    f.taps(6, 100ms);
    f.taps(1, 1501ms);
    EXPECT_EQ(f.model.versionTaps(), 1);
    EXPECT_EQ(f.model.lastTapAt(), std::chrono::steady_clock::time_point(f.clock.now()));
    f.taps(5, 1000ms);
    EXPECT_FALSE(f.model.developerEnabled());
    f.taps(1, 1000ms);
    EXPECT_TRUE(f.model.developerEnabled()) << "the seventh tap of the new run";
    EXPECT_EQ(f.sounds.played, Strings{"Tink"});
}

TEST(SettingsSidebarModel, FollowsTheKeyWhoeverWritesIt) {
    platform::desktop::InMemoryUserDefaults defaults({{velto::developerModeKey, platform::desktop::UserDefaultsValue::boolean(true)}});
    testsupport::FakeSystemSounds sounds;
    testsupport::ManualTimerScheduler clock;
    SettingsSidebarModel model(defaults, sounds, clock.monotonicClock());
    QSignalSpy changed(&model, &SettingsSidebarModel::developerEnabledChanged);
    EXPECT_TRUE(model.developerEnabled());

    defaults.setString("indicator.overlayVariant.v1", "orb");
    defaults.setBool(velto::developerModeKey, false);  // the developer pane switches it off
    EXPECT_FALSE(model.developerEnabled());
    EXPECT_EQ(changed.count(), 1);

    defaults.setString(velto::developerModeKey, "yes");  // not a Boolean: off
    EXPECT_EQ(changed.count(), 1);
    defaults.setBool(velto::developerModeKey, true);
    defaults.removeAll();
    EXPECT_FALSE(model.developerEnabled());
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(model.versionTaps(), 0) << "nothing here is a tap";
}
