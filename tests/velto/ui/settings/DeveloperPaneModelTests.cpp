#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/core/settings/developer/DeveloperPaneModel.h"

using velto::DeveloperPaneModel;
using velto::OverlayVariant;
using velto::TestLength;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

struct DeveloperFixture {
    platform::desktop::InMemoryUserDefaults defaults;
    testsupport::FakeOverlayPresenters presenters;
    std::shared_ptr<testsupport::ManualTimerScheduler> timers = std::make_shared<testsupport::ManualTimerScheduler>();

    std::unique_ptr<DeveloperPaneModel> model() { return std::make_unique<DeveloperPaneModel>(defaults, presenters.factory(), timers); }

    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds by) {
        timers->advance(by);
        settle();
    }
};

}  // namespace

TEST(TestLength, TextsAndWords) {
    EXPECT_EQ(velto::sampleWords(TestLength::shortText), (Strings{"Hi", "there"}));
    const struct {
        TestLength length;
        const char* raw;
        const char* title;
        std::size_t words;
    } cases[] = {{TestLength::shortText, "short", "Short", 2},
                 {TestLength::medium, "medium", "Medium", 5},
                 {TestLength::longText, "long", "Long", 11},
                 {TestLength::overflow, "overflow", "Overflow", 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(velto::rawValue(c.length), c.raw);
        EXPECT_EQ(velto::buttonTitle(c.length), c.title);
        EXPECT_EQ(velto::sampleWords(c.length).size(), c.words) << c.raw;
    }
    const float levels[] = {0.456f, 0.587f, 0.673f, 0.700f, 0.664f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(DeveloperPaneModel::level(i + 1), levels[i], 0.001) << i + 1;
}

TEST(DeveloperPaneModel, FeedsWordsAndLevelsThenHides) {
    DeveloperFixture f;
    auto model = f.model();
    model->present(OverlayVariant::orb, TestLength::shortText);
    EXPECT_TRUE(model->isActive(OverlayVariant::orb));
    EXPECT_EQ(*f.presenters.journal, (Strings{"orb show"}));
    f.settle();
    f.advance(149ms);
    EXPECT_EQ(*f.presenters.journal, (Strings{"orb show"}));
    f.advance(1ms);
    ASSERT_EQ(f.presenters.journal->size(), 3u);
    EXPECT_EQ((*f.presenters.journal)[1], "orb partial Hi");
    EXPECT_EQ((*f.presenters.journal)[2].rfind("orb level 0.455", 0), 0u) << (*f.presenters.journal)[2];
    f.advance(150ms);
    EXPECT_EQ(f.presenters.steps(), (Strings{"orb show", "orb partial Hi", "orb partial Hi there"}));
    f.advance(1199ms);
    EXPECT_TRUE(model->active());
    f.advance(1ms);
    EXPECT_EQ(f.presenters.steps().back(), "orb hide");
    EXPECT_FALSE(model->active()) << "the feed clears its own indicator";
}

TEST(DeveloperPaneModel, AnotherPresentOrHideStopsTheFeed) {
    DeveloperFixture f;
    auto model = f.model();
    model->present(OverlayVariant::pill, TestLength::overflow);
    f.settle();
    f.advance(150ms);
    f.advance(150ms);
    model->present(OverlayVariant::orb, TestLength::medium);
    EXPECT_FALSE(model->isActive(OverlayVariant::pill));
    EXPECT_TRUE(model->isActive(OverlayVariant::orb));
    f.settle();
    f.advance(150ms);
    EXPECT_EQ(f.presenters.steps(),
              (Strings{"pill show", "pill partial this", "pill partial this is", "pill hide", "orb show", "orb partial this"}));

    // The same length again: a new object, from the first word.
    model->present(OverlayVariant::orb, TestLength::medium);
    EXPECT_EQ(*f.presenters.made, (Strings{"pill", "orb", "orb"}));
    model->hideActive();
    EXPECT_FALSE(model->active());
    f.advance(5s);
    EXPECT_EQ(f.presenters.steps().back(), "orb hide") << "a stopped feed sends nothing more";
}

TEST(DeveloperPaneModel, AFinishedFeedLeavesALaterIndicatorAlone) {
    DeveloperFixture f;
    auto model = f.model();
    model->present(OverlayVariant::menuBarSwap, TestLength::shortText);
    EXPECT_TRUE(model->isActive(OverlayVariant::menuBarSwap));
    EXPECT_EQ(*f.presenters.made, (Strings{"pill"})) << "without a menu bar the swap look is the pill";
    model->present(OverlayVariant::sonicOrb, TestLength::longText);
    f.settle();
    f.advance(2s);
    EXPECT_TRUE(model->isActive(OverlayVariant::sonicOrb));
}

TEST(DeveloperPaneModel, LeavingAndDisablingHideTheIndicator) {
    DeveloperFixture f;
    f.defaults.setBool(velto::developerModeKey, true);
    auto model = f.model();
    model->present(OverlayVariant::cornerHud, TestLength::longText);
    f.settle();
    model->disableDeveloperMode();
    EXPECT_EQ(f.presenters.steps(), (Strings{"corner-hud show", "corner-hud hide"}));
    EXPECT_EQ(f.defaults.boolean(velto::developerModeKey), false);

    model->present(OverlayVariant::pill, TestLength::longText);
    f.settle();
    model.reset();
    f.advance(5s);
    EXPECT_EQ(f.presenters.steps().back(), "pill hide");
}
