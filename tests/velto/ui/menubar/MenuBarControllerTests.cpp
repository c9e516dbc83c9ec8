#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "MenuBarFixture.h"
#include "velto/core/kit/Contrast.h"
#include "velto/core/menubar/MenuBarIconLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/menubar/MenuBarEngineCard.h"
#include "velto/ui/menubar/MenuBarIcon.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/menubar/MenuRowButton.h"

using namespace std::chrono_literals;
using testsupport::MenuBarFixture;
using velto::MenuBarImage;
using velto::MenuBarPopoverAction;
using velto::StatusItemClick;
using Phase = velto::MenuBarViewState::Phase;

namespace {

// Opacity of the icon at a logical point (y down, as images are).
int alphaAt(const QImage& image, QPointF at) {
    return qAlpha(image.pixel((at * image.devicePixelRatio()).toPoint()));
}

// Inside bar 2 of the mark, and between bars 1 and 2.
constexpr QPointF onBar{6, 9};
constexpr QPointF betweenBars{4.5, 9};

void setPhase(MenuBarFixture& f, velto::MenuBarController& controller, const Phase& phase) {
    f.state.setPhase(phase);
    controller.updateButton(phase);
}

}  // namespace

TEST(MenuBarController, StartsIdleWithTheStillMark) {
    MenuBarFixture f;
    f.state.setPhase(Phase::recording());
    auto controller = f.controller();
    EXPECT_EQ(f.state.phase(), Phase::idle());
    EXPECT_EQ(f.item->toolTips, std::vector<std::string>{"Ravik - hold right Super to dictate"});
    ASSERT_EQ(f.item->images.size(), 1u);
    const QImage& icon = f.item->images.front();
    EXPECT_EQ(icon.size(), QSize(36, 36));
    EXPECT_EQ(icon.devicePixelRatio(), 2);
    EXPECT_EQ(alphaAt(icon, onBar), 255);
    EXPECT_EQ(alphaAt(icon, betweenBars), 0);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

// The panel behind the tray may be light or dark whatever the palette says:
// a light mark gets a dark rim and a dark mark a light one.
TEST(MenuBarIcon, TheMarkHasARimOfTheOppositeLightness) {
    for (const QColor& mark : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage image = velto::MenuBarIcon::blank();
        velto::MenuBarIcon::drawMark(image, velto::MenuBarIconLayout::stillMark, mark);
        int rim = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 40 && std::abs(pixel.lightness() - mark.lightness()) > 128) ++rim;
            }
        EXPECT_GT(rim, 20) << mark.name().toStdString();
    }
}

namespace {

velto::Rgba rgba(const QColor& c) {
    return {c.redF(), c.greenF(), c.blueF(), 1};
}

const QColor panels[] = {QColor("#ffffff"), QColor("#f5f5f5"), QColor("#f0f0f0"), QColor("#303030"), QColor("#202020"), QColor("#000000")};

// The picture as a tray shows it on a panel of that colour.
QImage onPanel(const QImage& picture, const QColor& panel) {
    QImage shown(picture.size(), QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(picture.devicePixelRatio());
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, picture);
    return shown;
}

}  // namespace

// Measured on the drawn picture over light and dark panels, where the mark
// covers its pixels whole: at least 3:1 on each, whatever the desktop's text
// colour, which still decides whether the mark is the darker or the lighter.
// The warning keeps its yellow, so there its edge is measured: every pixel
// on the rim of what it covers whole is within its outline's width of one
// that stands out 3:1 from the panel.
TEST(MenuBarIcon, TheMarkAndTheWarningStandOutOnLightAndDarkPanels) {
    const QColor texts[] = {Qt::black, Qt::white, QColor("#808080"), QColor("#3366ff"), QColor("#fff2a0"), QColor("#2e3436")};
    for (const QColor& text : texts) {
        QImage mark = velto::MenuBarIcon::blank();
        velto::MenuBarIcon::drawMark(mark, velto::MenuBarIconLayout::stillMark, text);
        for (const QColor& panel : panels) {
            SCOPED_TRACE(text.name().toStdString() + " on " + panel.name().toStdString());
            const QImage shown = onPanel(mark, panel);
            int covered = 0;
            double lowest = 21;
            for (int y = 0; y < mark.height(); ++y)
                for (int x = 0; x < mark.width(); ++x) {
                    if (qAlpha(mark.pixel(x, y)) < 255) continue;
                    ++covered;
                    lowest = std::min(lowest, velto::kit::contrastRatio(rgba(shown.pixelColor(x, y)), rgba(panel)));
                }
            EXPECT_GT(covered, 100);
            EXPECT_GE(lowest, 3.0);
        }
    }
    using L = velto::MenuBarIconLayout;
    EXPECT_LT(velto::kit::relativeLuminance(L::markColor(rgba(Qt::black))), velto::kit::relativeLuminance(L::markColor(rgba(Qt::white))));
    EXPECT_EQ(L::markColor(rgba(QColor("#808080"))), rgba(QColor("#808080"))) << "a colour that stands out on both stays";

    QImage warning = velto::MenuBarIcon::blank();
    velto::MenuBarIcon::drawWarning(warning, velto::kit::color(L::systemYellow));
    const int reach = int(std::ceil(L::warningOutlineWidth * L::pixelRatio)) + 1;
    auto covered = [&](int x, int y) { return warning.rect().contains(x, y) && qAlpha(warning.pixel(x, y)) == 255; };
    for (const QColor& panel : panels) {
        SCOPED_TRACE("warning on " + panel.name().toStdString());
        const QImage shown = onPanel(warning, panel);
        auto standsOut = [&](int x, int y) {
            return shown.rect().contains(x, y) && velto::kit::contrastRatio(rgba(shown.pixelColor(x, y)), rgba(panel)) >= 3;
        };
        auto near = [&](int x, int y, int distance, const auto& test) {
            for (int dy = -distance; dy <= distance; ++dy)
                for (int dx = -distance; dx <= distance; ++dx)
                    if (test(x + dx, y + dy)) return true;
            return false;
        };
        int rim = 0, lost = 0;
        for (int y = 0; y < warning.height(); ++y)
            for (int x = 0; x < warning.width(); ++x) {
                if (!covered(x, y) || !near(x, y, 1, [&](int u, int v) { return !covered(u, v); })) continue;
                ++rim;
                if (!near(x, y, reach, standsOut)) ++lost;
            }
        EXPECT_GT(rim, 60);
        EXPECT_EQ(lost, 0) << "of " << rim << " rim pixels";
    }
}

TEST(MenuBarController, UpdateButtonGivesEachPhaseItsLook) {
    MenuBarFixture f;
    auto controller = f.controller();
    const QImage still = f.item->images.front();
    const struct {
        Phase phase;
        MenuBarImage image;
        bool tinted;
        const char* toolTip;
    } cases[] = {
        {Phase::preparing(), MenuBarImage::brandIcon, false, "Ravik - preparing engine, hold on\u2026"},
        {Phase::recording(), MenuBarImage::animated, false, "Ravik - recording\u2026"},
        {Phase::transcribing(), MenuBarImage::animated, false, "Ravik - transcribing\u2026"},
        {Phase::error("transcription failed"), MenuBarImage::warningSymbol, true, "Ravik - transcription failed"},
        {Phase::idle(), MenuBarImage::brandIcon, false, "Ravik - hold right Super to dictate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolTip);
        setPhase(f, *controller, c.phase);
        EXPECT_EQ(controller->buttonLook().image, c.image);
        EXPECT_EQ(controller->buttonLook().tint.has_value(), c.tinted);
        EXPECT_EQ(f.item->toolTips.back(), c.toolTip);
    }
    EXPECT_EQ(f.item->images.back(), still) << "idle brings the still mark back";

    setPhase(f, *controller, Phase::error("x"));
    const QImage warning = f.item->images.back();
    EXPECT_EQ(QColor(warning.pixel((QPointF(5.5, 13.2) * 2).toPoint())), QColor(255, 204, 0)) << "yellow, not the template colour";
    const std::size_t shown = f.item->images.size();
    setPhase(f, *controller, Phase::error("another message"));
    EXPECT_EQ(f.item->images.size(), shown) << "an unchanged drawing is not handed to the tray again";
    EXPECT_EQ(f.item->toolTips.back(), "Ravik - another message");
}

TEST(MenuBarController, OnlyUpdateButtonChangesTheButton) {
    MenuBarFixture f;
    auto controller = f.controller();
    f.state.setPhase(Phase::recording());
    controller->setRecordingTintLevel(0.8f);
    controller->setRecordingTintLevel(0.8f);
    EXPECT_EQ(controller->currentAudioLevel(), 0.8f);
    EXPECT_EQ(f.item->images.size(), 1u);
    EXPECT_EQ(f.item->toolTips.size(), 1u);
    EXPECT_EQ(controller->buttonLook().image, MenuBarImage::brandIcon);
    EXPECT_FALSE(controller->isAnimating());
}

TEST(MenuBarController, RecordingAnimatesAndTranscribingContinuesTheWave) {
    MenuBarFixture f;
    auto controller = f.controller();
    const QImage still = f.item->images.front();
    controller->setRecordingTintLevel(0.7f);
    setPhase(f, *controller, Phase::recording());
    EXPECT_TRUE(controller->isAnimating());
    EXPECT_EQ(controller->currentAudioLevel(), 0.7f) << "recording keeps the level";
    EXPECT_NE(f.item->images.back(), still) << "the moving mark shows at once";
    f.timers.advance(3 * velto::MenuBarIconLayout::frameInterval);
    EXPECT_NEAR(controller->animationPhase(), 0.6, 1e-9);
    const std::size_t frames = f.item->images.size();
    EXPECT_EQ(frames, 5u);

    setPhase(f, *controller, Phase::transcribing());
    EXPECT_NEAR(controller->animationPhase(), 0.6, 1e-9) << "the timer and its angle are kept";
    EXPECT_EQ(f.timers.pendingCount(), 1u);
    f.timers.advance(velto::MenuBarIconLayout::frameInterval);
    EXPECT_NEAR(controller->animationPhase(), 0.8, 1e-9);

    setPhase(f, *controller, Phase::idle());
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(controller->animationPhase(), 0);
    EXPECT_EQ(controller->currentAudioLevel(), 0);
    EXPECT_EQ(f.item->images.back(), still);
    f.timers.advance(1s);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(MenuBarController, AFrameDrawsThePhaseOfItsMoment) {
    MenuBarFixture f;
    auto controller = f.controller();
    const QImage still = f.item->images.front();
    setPhase(f, *controller, Phase::recording());
    f.state.setPhase(Phase::idle());  // not told yet
    f.timers.advance(velto::MenuBarIconLayout::frameInterval);
    EXPECT_EQ(f.item->images.back(), still);
    EXPECT_TRUE(controller->isAnimating());
}

TEST(MenuBarController, LeavingAnAnimationResetsTheLevelAndAngle) {
    for (const Phase& next : {Phase::preparing(), Phase::error("x"), Phase::idle()}) {
        MenuBarFixture f;
        auto controller = f.controller();
        setPhase(f, *controller, Phase::recording());
        f.timers.advance(100ms);
        controller->setRecordingTintLevel(0.5f);
        setPhase(f, *controller, next);
        EXPECT_FALSE(controller->isAnimating());
        EXPECT_EQ(controller->animationPhase(), 0);
        EXPECT_EQ(controller->currentAudioLevel(), 0);
    }
}

TEST(MenuBarController, PreparingPulsesTheWholeIconOnce) {
    MenuBarFixture f;
    auto controller = f.controller();
    setPhase(f, *controller, Phase::preparing());
    setPhase(f, *controller, Phase::preparing());
    ASSERT_TRUE(controller->stateAnimation());
    const auto& pulse = *controller->stateAnimation();
    EXPECT_EQ(pulse.key, "velto.stateAnimation");
    EXPECT_EQ(pulse.from, 1);
    EXPECT_EQ(pulse.to, 0.35);
    EXPECT_EQ(pulse.period, 1500ms);
    EXPECT_EQ(f.timers.pendingCount(), 1u) << "a single pulse";

    f.timers.advance(750ms);  // half way down, eased
    EXPECT_NEAR(alphaAt(f.item->images.back(), onBar), 0.675 * 255, 1.5);
    f.timers.advance(750ms);
    EXPECT_NEAR(alphaAt(f.item->images.back(), onBar), 0.35 * 255, 1.5);
    f.timers.advance(1500ms);
    EXPECT_EQ(alphaAt(f.item->images.back(), onBar), 255) << "and back";
    EXPECT_GE(f.item->images.size(), 40u) << "redrawn about 20 times a second";

    setPhase(f, *controller, Phase::recording());
    EXPECT_FALSE(controller->stateAnimation());
    setPhase(f, *controller, Phase::idle());
    EXPECT_EQ(alphaAt(f.item->images.back(), onBar), 255);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

// Drawn once for the process: every controller and every redraw of the
// still mark, pulsing or not, shows the one picture, until the desktop's
// colour changes.
TEST(MenuBarController, TheStillMarkIsOnePictureForTheProcess) {
    MenuBarFixture f;
    auto first = f.controller();
    testsupport::FakeStatusItem* firstItem = f.item;
    auto second = f.controller();
    const qint64 still = velto::MenuBarIcon::stillMark(Qt::black).cacheKey();
    EXPECT_EQ(firstItem->images.back().cacheKey(), still);
    EXPECT_EQ(f.item->images.back().cacheKey(), still);

    setPhase(f, *second, Phase::preparing());
    f.timers.advance(3s);
    setPhase(f, *second, Phase::recording());
    f.timers.advance(100ms);
    setPhase(f, *second, Phase::idle());
    EXPECT_EQ(f.item->images.back().cacheKey(), still);
    EXPECT_EQ(velto::MenuBarIcon::stillMark(Qt::black).cacheKey(), still) << "never drawn again";

    f.item->color = Qt::white;
    setPhase(f, *second, Phase::preparing());
    setPhase(f, *second, Phase::idle());
    const QImage& white = f.item->images.back();
    EXPECT_NE(white.cacheKey(), still);
    auto markColor = [](const QColor& text) { return velto::kit::color(velto::MenuBarIconLayout::markColor(rgba(text))).rgb(); };
    EXPECT_EQ(white.pixel((onBar * 2).toPoint()), markColor(Qt::white)) << "in the desktop's new colour";
    EXPECT_EQ(firstItem->images.back().pixel((onBar * 2).toPoint()), markColor(Qt::black));
}

TEST(MenuBarController, PrimaryClicksToggleThePopoverOtherClicksOpenTheMenu) {
    MenuBarFixture f;
    auto controller = f.controller();
    f.item->trayFrame = velto::Rect{1000, 875, 22, 22};
    auto& popover = controller->popover();

    const int reads = f.probes.reads;
    f.item->click(StatusItemClick::primary);
    EXPECT_TRUE(popover.isShown());
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.reads, reads + 1) << "the grants are read afresh";
    EXPECT_EQ(popover.frame().maxY(), 875) << "below the icon";
    f.item->click(StatusItemClick::primary);
    EXPECT_FALSE(popover.isShown());
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.reads, reads + 1);

    f.item->click(StatusItemClick::context);
    f.item->click(StatusItemClick::primary, true);
    EXPECT_EQ(f.item->menus, (std::vector<QMenu*>{&controller->fallbackMenu(), &controller->fallbackMenu()}));
    EXPECT_FALSE(popover.isShown());
    f.item->click(StatusItemClick::primary);
    EXPECT_TRUE(popover.isShown()) << "the menu stays detached";
    popover.performClose();
}

TEST(MenuBarController, FallbackMenuRestartsAndQuits) {
    MenuBarFixture f;
    auto controller = f.controller();
    const auto actions = controller->fallbackMenu().actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Restart Ravik");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(actions[1]->text(), "Quit Ravik");
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence("Ctrl+Q"));

    actions[0]->trigger();
    EXPECT_TRUE(f.alerts.shown.empty()) << "no question first";
    EXPECT_EQ(f.application.startCount, 1);
    EXPECT_EQ(f.application.terminateCount, 1);

    f.application.startSucceeds = false;
    actions[0]->trigger();
    EXPECT_EQ(f.application.terminateCount, 1) << "a failed restart keeps this one running";
    actions[1]->trigger();
    EXPECT_EQ(f.application.terminateCount, 2);
}

TEST(MenuBarController, EngineCardCyclesTheStoredEngineAndAsksToRestart) {
    const struct {
        std::optional<std::string> stored;
        std::size_t answer;
        const char* next;
        const char* family;
        const char* detail;
        bool restarts;
    } cases[] = {
        {std::nullopt, 1, "parakeet-tdt-v3", "Parakeet TDT v3", "\u00B7 open-source \u00B7 ~600 MB", false},
        {"whisper-large-v3", 1, "parakeet-tdt-v3", "Parakeet TDT v3", "\u00B7 open-source \u00B7 ~600 MB", false},
        {"parakeet-tdt-v3", 1, "parakeet-streaming", "Parakeet Streaming", "\u00B7 Nemotron 0.6B \u00B7 ~600 MB", false},
        {"parakeet-streaming", 0, "apple", "On-device", "\u00B7 PocketSphinx, no download", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        MenuBarFixture f;
        if (c.stored) f.defaults.setString("dictation.engine", *c.stored);
        auto controller = f.controller();
        f.alerts.answers = {c.answer};
        controller->buttonClicked(StatusItemClick::primary, false);
        auto& card = controller->popover().view().engineCard();
        QTest::mouseClick(&card, Qt::LeftButton);

        EXPECT_EQ(f.defaults.string("dictation.engine"), c.next);
        EXPECT_FALSE(controller->popover().isShown()) << "closed for the question";
        ASSERT_EQ(f.alerts.shown.size(), 1u);
        EXPECT_EQ(f.alerts.shown[0].messageText, "Engine changed to " + f.state.engineName());
        EXPECT_EQ(card.family(), c.family);
        EXPECT_EQ(card.detail(), c.detail);
        EXPECT_EQ(f.application.startCount, c.restarts ? 1 : 0);
    }
}

TEST(MenuBarController, PopoverRowsCloseItAndCallTheirAction) {
    MenuBarFixture f;
    auto controller = f.controller();
    std::vector<std::string> calls;
    controller->openSettings = [&] { calls.push_back(controller->popover().isShown() ? "settings, open" : "settings"); };
    controller->openOnboarding = [&] { calls.push_back(controller->popover().isShown() ? "onboarding, open" : "onboarding"); };
    auto& view = controller->popover().view();
    auto click = [&](MenuBarPopoverAction action) {
        controller->buttonClicked(StatusItemClick::primary, false);
        ASSERT_TRUE(controller->popover().isShown());
        QTest::mouseClick(&view.row(action), Qt::LeftButton);
    };

    click(MenuBarPopoverAction::openSettings);
    click(MenuBarPopoverAction::openOnboarding);
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "onboarding"}));
    click(MenuBarPopoverAction::restart);
    EXPECT_FALSE(controller->popover().isShown());
    EXPECT_EQ(f.application.startCount, 1);
    click(MenuBarPopoverAction::quit);
    EXPECT_EQ(f.application.terminateCount, 2);
    EXPECT_TRUE(controller->popover().isShown()) << "quitting does not close it first";
    controller->popover().performClose();
}

TEST(MenuBarController, WithoutATrayOnlyLevelsAreKept) {
    MenuBarFixture f;
    auto controller = f.controller(false);
    EXPECT_EQ(f.state.phase(), Phase::idle());
    setPhase(f, *controller, Phase::recording());
    EXPECT_FALSE(controller->isAnimating());
    setPhase(f, *controller, Phase::preparing());
    EXPECT_FALSE(controller->stateAnimation());
    controller->setRecordingTintLevel(0.4f);
    EXPECT_EQ(controller->currentAudioLevel(), 0.4f);
    controller->buttonClicked(StatusItemClick::primary, false);
    EXPECT_FALSE(controller->popover().isShown());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}
