// Renders every kit component in its states, every settings pane, onboarding
// step and indicator look into PNGs, through the same offscreen harness as
// the tests (ratio 2, pinned fonts, dark style).
#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "support/desktop/FakePasteboard.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "support/velto/FakeIndicators.h"
#include "support/velto/FakeScreens.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/indicators/OrbState.h"
#include "velto/core/indicators/PillState.h"
#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/core/indicators/SonicOrbState.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/TranscriptView.h"
#include "velto/ui/indicators/IndicatorFixture.h"
#include "velto/ui/indicators/OrbView.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/indicators/PillView.h"
#include "velto/ui/indicators/SonicOrbView.h"
#include "velto/ui/kit/FlowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneFieldLabel.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoCard.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/menubar/MenuBarFixture.h"
#include "velto/ui/menubar/MenuBarIcon.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/menubar/MenuRowButton.h"
#include "velto/ui/onboarding/OnboardingView.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"
#include "velto/ui/settings/EnginesFixture.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SidebarRow.h"
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/engines/EnginesPane.h"
#include "velto/ui/settings/general/GeneralPane.h"
#include "velto/ui/settings/general/VariantTile.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using namespace velto;

namespace {

// A widget that paints with a function.
class Canvas : public QWidget {
public:
    Canvas(QSize size, std::function<void(QPainter&)> paint) : paint_(std::move(paint)) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

kit::Label* caption(const std::string& text) {
    return new kit::Label(text, TextRole{.size = 11}, VeltoStyle::fg2);
}

// A sheet of labelled rows.
class Sheet {
public:
    Sheet() : root_(std::make_unique<QWidget>()), grid_(new QGridLayout(root_.get())) {
        grid_->setContentsMargins(16, 16, 16, 16);
        grid_->setHorizontalSpacing(16);
        grid_->setVerticalSpacing(12);
    }
    void row(const std::string& name, std::vector<QWidget*> widgets) {
        const int r = grid_->rowCount();
        grid_->addWidget(caption(name), r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        int column = 1;
        for (QWidget* widget : widgets) grid_->addWidget(widget, r, column++, Qt::AlignLeft | Qt::AlignVCenter);
    }
    void wide(const std::string& name, QWidget* widget) {
        const int r = grid_->rowCount();
        grid_->addWidget(caption(name), r, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(widget, r, 1, 1, 8);
    }
    // Shown (offscreen), so that animations run as on screen.
    void show() { root_->show(); }
    void save(const std::filesystem::path& file, int width = 0) {
        root_->resize(width > 0 ? width : root_->sizeHint().width(), 10);
        testsupport::layOut(*root_);
        root_->resize(root_->width(),
                      root_->heightForWidth(root_->width()) > 0 ? root_->heightForWidth(root_->width()) : root_->sizeHint().height());
        const bool written = testsupport::render(*root_).save(QString::fromStdString(file.string()));
        std::printf("%s %s\n", written ? "wrote" : "FAILED", file.string().c_str());
    }

private:
    std::unique_ptr<QWidget> root_;
    QGridLayout* grid_;
};

void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
}

// The keyboard focus, shown as in the active window.
void focus(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::TabFocusReason);
}

void palette(const std::filesystem::path& folder) {
    Sheet sheet;
    const std::pair<const char*, Rgba> colors[] = {{"bg0", VeltoStyle::bg0},
                                                   {"bg1", VeltoStyle::bg1},
                                                   {"bg2", VeltoStyle::bg2},
                                                   {"bg3", VeltoStyle::bg3},
                                                   {"fg0", VeltoStyle::fg0},
                                                   {"fg1", VeltoStyle::fg1},
                                                   {"fg2", VeltoStyle::fg2},
                                                   {"fg3", VeltoStyle::fg3},
                                                   {"line1", VeltoStyle::line1},
                                                   {"line2", VeltoStyle::line2},
                                                   {"sonicAccent", VeltoStyle::sonicAccent},
                                                   {"live", VeltoStyle::live},
                                                   {"ok", VeltoStyle::ok},
                                                   {"warn", VeltoStyle::warn}};
    for (const auto& [name, color] : colors)
        sheet.row(name, {new Canvas({120, 24}, [color = color](QPainter& p) {
                      p.fillRect(QRectF(60, 0, 60, 24), kit::color(VeltoStyle::bg2));
                      p.fillPath(kit::roundedRect(QRectF(0, 0, 120, 24), 6), kit::color(color));
                  })});
    sheet.row("sonic", {new Canvas({240, 40}, [](QPainter& p) {
                  p.fillPath(kit::roundedRect(QRectF(0, 0, 160, 40), 9), kit::brush(VeltoStyle::sonic, QRectF(0, 0, 160, 40)));
                  p.fillPath(kit::capsule(QRectF(180, 0, 40, 40)), kit::brush(VeltoStyle::sonic, QRectF(180, 0, 40, 40)));
              })});
    sheet.save(folder / "palette.png");
}

void controls(const std::filesystem::path& folder, testsupport::ManualTimerScheduler& timers, const Animator& animator) {
    Sheet sheet;
    std::vector<QWidget*> badges;
    for (auto tone : {VeltoBadgeTone::neutral, VeltoBadgeTone::sonic, VeltoBadgeTone::ok, VeltoBadgeTone::warn, VeltoBadgeTone::live})
        badges.push_back(new VeltoBadge("Installed", tone));
    sheet.row("badges", badges);
    const std::pair<const char*, VeltoBtnKind> kinds[] = {{"primary", VeltoBtnKind::primary},
                                                          {"secondary", VeltoBtnKind::secondary},
                                                          {"ghost", VeltoBtnKind::ghost},
                                                          {"sonic", VeltoBtnKind::sonic},
                                                          {"danger", VeltoBtnKind::danger}};
    for (const auto& [name, kind] : kinds) {
        for (bool hovered : {false, true}) {
            std::vector<QWidget*> buttons;
            for (auto size : {VeltoBtnSize::sm, VeltoBtnSize::md, VeltoBtnSize::lg}) {
                buttons.push_back(new VeltoButton("Download", std::nullopt, kind, size));
                buttons.push_back(new VeltoButton("Reset", "arrow.counterclockwise", kind, size));
            }
            if (hovered)
                for (QWidget* button : buttons) hover(button);
            sheet.row(std::string(name) + (hovered ? " hovered" : ""), buttons);
        }
    }
    auto* off = new VeltoToggle(animator);
    auto* on = new VeltoToggle(animator);
    on->setChecked(true);
    auto* moving = new VeltoToggle(animator);
    sheet.row("toggle off, on, moving", {off, on, moving});
    sheet.show();
    moving->setChecked(true);
    timers.advance(std::chrono::milliseconds(48));  // part way
    sheet.save(folder / "controls.png");
}

void panes(const std::filesystem::path& folder) {
    Sheet sheet;
    sheet.wide("title only", new PaneHeader(std::nullopt, "Vocabulary"));
    sheet.wide(
        "eyebrow, subtitle",
        new PaneHeader("Engine Speed \u00B7 Cold + Warm", "Benchmark",
                       "Records a 3-second voice sample, then transcribes it with every downloaded engine. Cold is the first call on "
                       "a fresh engine - includes the model load + CoreML compile that happens on first use. Warm is the repeated "
                       "call on the same audio."));
    sheet.wide("trailing", new PaneHeader("Dictation", "History", "Your last transcripts.",
                                          new VeltoButton("Clear all", "trash", VeltoBtnKind::danger, VeltoBtnSize::sm)));
    sheet.row("captions", {new PaneSectionLabel("Permissions"), new PaneFieldLabel("Stra\u00DFe")});
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new kit::Label("Card content", TextRole{.size = 13}, VeltoStyle::fg0));
    column->addWidget(new kit::Label("second line in fg2", TextRole{.size = 12}, VeltoStyle::fg2));
    sheet.row("cards", {new VeltoCard(), new VeltoCard(content)});
    auto* chips = new QWidget;
    chips->setFixedWidth(300);
    auto* flow = new FlowLayout(6, chips);
    for (const char* id : {"com.example.editor", "org.gnome.Terminal", "code", "kitty", "com.example.chat", "firefox"})
        flow->addWidget(new VeltoBadge(id, VeltoBadgeTone::neutral));
    sheet.wide("flow layout (300 wide)", chips);
    sheet.row("sine", {new Canvas({120, 24}, [](QPainter& p) {
                  p.setPen(QPen(kit::color(VeltoStyle::sonicAccent), 1.5));
                  p.drawPath(kit::sineMini(QRectF(0, 0, 120, 24)));
              })});
    sheet.save(folder / "panes.png", 900);
}

void symbols(const std::filesystem::path& folder) {
    Sheet sheet;
    std::vector<QWidget*> row;
    for (auto name : kit::symbolNames()) {
        row.push_back(
            new Canvas({24, 24}, [name](QPainter& p) { kit::drawSymbol(p, name, QRectF(2, 2, 20, 20), kit::color(VeltoStyle::fg0)); }));
        row.back()->setToolTip(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (row.size() == 12) {
            sheet.row(std::string(name), row);
            row.clear();
        }
    }
    if (!row.empty()) sheet.row("", row);
    sheet.save(folder / "symbols.png");

    Sheet named;
    for (auto name : kit::symbolNames())
        named.row(std::string(name), {new Canvas({40, 20}, [name](QPainter& p) {
                      kit::drawSymbol(p, name, QRectF(0, 0, 20, 20), kit::color(VeltoStyle::fg0), FontWeight::light);
                      kit::drawSymbol(p, name, QRectF(20, 0, 20, 20), kit::color(VeltoStyle::fg0), FontWeight::semibold);
                  })});
    named.save(folder / "symbols-named.png");
}

void save(const QImage& image, const std::filesystem::path& file) {
    const bool written = image.save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", written ? "wrote" : "FAILED", file.string().c_str());
}

// A window's picture as it shows without a compositor: black under the
// transparent parts of its shape, nothing outside it.
QImage cutWithoutCompositor(const QImage& image, const QRegion& shape) {
    QImage cut(image.size(), QImage::Format_ARGB32_Premultiplied);
    cut.setDevicePixelRatio(image.devicePixelRatio());
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setClipRegion(shape);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), Qt::black);
    painter.drawImage(QPointF(0, 0), image);
    return cut;
}

// Dictated words in one paragraph, about `bytes` long.
std::string longTranscript(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes)
        text +=
            "So the quarterly numbers look better than we expected, and I think Dana should send them to everyone before "
            "Friday, because the board meets early next week. ";
    return text;
}

// The popup on a neutral desktop, with a compositor and, cut to the card's
// outline as its window is, without one; and with a 200 KB transcript, down
// to the bottom of the standard screen's visible frame.
void transcript(const std::filesystem::path& folder) {
    testsupport::FakePasteboard pasteboard;
    testsupport::ManualTimerScheduler timers;
    testsupport::FakeScreens screens = testsupport::FakeScreens::standard();
    for (int look = 0; look < 3; ++look) {
        const bool compositing = look != 1, longText = look == 2;
        TranscriptPopup popup(pasteboard, Animator(timers, timers.monotonicClock()), screens, [compositing] { return compositing; });
        popup.show(longText ? longTranscript(200'000)
                            : "Remind me to send the quarterly numbers to Dana before Friday, and book the room for the review.");
        timers.advance(std::chrono::milliseconds(500));
        QWidget& panel = *popup.panel();
        const QRegion shape = panel.mask();
        panel.clearMask();  // rendering would cut by it at the wrong scale
        QImage image = testsupport::render(panel, Rgba::clear());
        if (!shape.isEmpty()) image = cutWithoutCompositor(image, shape);
        QImage desktop(image.size() + QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
        desktop.setDevicePixelRatio(image.devicePixelRatio());
        desktop.fill(QColor(128, 128, 128));
        QPainter painter(&desktop);
        painter.drawImage(QPointF(16, 16), image);
        painter.end();
        save(desktop, folder / (longText      ? "transcript-popup-long.png"
                                : compositing ? "transcript-popup.png"
                                              : "transcript-popup-no-compositor.png"));
    }
}

// The settings window's content, and its sidebar in the states it can show.
void settings(const std::filesystem::path& folder) {
    struct State {
        const char* name;
        SettingsPane pane;
        int transcripts = 0;
        bool developer = false;
        std::optional<EnginePreference> selected = {}, pending = {};
        std::optional<SettingsPane> hovered = {};
    };
    const State states[] = {
        {"history, none recorded yet", SettingsPane::history},
        {"developer mode, hovered row, next dictation", SettingsPane::developer, 3, true, EnginePreference::parakeetStreaming, std::nullopt,
         SettingsPane::vocabulary},
        {"pending download", SettingsPane::engines, 50, false, EnginePreference::parakeetTdtV3, EnginePreference::parakeetStreaming},
    };
    std::vector<QImage> sidebars;
    for (const State& state : states) {
        testsupport::SettingsFixture f;
        const SettingsServices services = f.services();
        f.defaults.setBool(developerModeKey, state.developer);
        for (int i = 0; i < state.transcripts; ++i) f.transcripts.record("Send the draft", 2.5, "Mail");
        if (state.selected) f.engineState.setSelected(*state.selected);
        if (state.pending) f.engineState.setPending(*state.pending);
        SettingsRootView root(f.context(services), state.pane);
        root.resize(1080, 720);
        testsupport::layOut(root);
        if (state.hovered) {
            SidebarRow* row = root.sidebar().row(*state.hovered);
            const QPointF at = row->body().center();
            QEnterEvent enter(at, at, at);
            QApplication::sendEvent(row, &enter);
        }
        if (sidebars.empty()) save(testsupport::render(root), folder / "settings-window.png");
        sidebars.push_back(testsupport::render(root.sidebar()));
        std::printf("settings-sidebars.png %zu: %s\n", sidebars.size(), state.name);
    }
    const QSizeF one = sidebars.front().deviceIndependentSize();
    const double gap = 32;
    QImage sheet((QSizeF(double(sidebars.size()) * (one.width() + gap), one.height()) * testsupport::renderRatio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(testsupport::renderRatio);
    sheet.fill(kit::color(VeltoStyle::bg0));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < sidebars.size(); ++i) painter.drawImage(QPointF(double(i) * (one.width() + gap), 0), sidebars[i]);
    painter.end();
    save(sheet, folder / "settings-sidebars.png");
}

// The general pane whole, in three states, and its indicator tiles.
void general(const std::filesystem::path& folder) {
    struct State {
        const char* file;
        OverlayVariant variant;
        EnginePreference live;
        bool granted;
        std::optional<platform::desktop::MicrophoneAccess> soundServerTrouble = std::nullopt;
    };
    for (const State& state :
         {State{"settings-general.png", OverlayVariant::pill, EnginePreference::appleSpeech, false},
          State{"settings-general-no-streaming.png", OverlayVariant::transcriptBar, EnginePreference::parakeetTdtV3, true},
          State{"settings-general-sound-server.png", OverlayVariant::pill, EnginePreference::appleSpeech, true,
                platform::desktop::MicrophoneAccess::serverNotAnswering},
          State{"settings-general-sound-server-not-running.png", OverlayVariant::pill, EnginePreference::appleSpeech, true,
                platform::desktop::MicrophoneAccess::serverNotRunning}}) {
        testsupport::SettingsFixture f;
        const SettingsServices services = f.services();
        const SettingsPaneContext context = f.context(services);
        f.defaults.setString(overlayVariantKey, std::string(rawValue(state.variant)));
        f.engineState.setLive(state.live);
        f.probes.microphone = f.probes.accessibility = f.probes.listenEvents = f.probes.speech = state.granted;
        f.probes.soundServerTrouble = state.soundServerTrouble;
        f.permissions.refresh();
        testsupport::awaitPermissionReadings(f.permissions);
        f.loginItems.current = platform::desktop::LoginItemStatus::enabled;
        GeneralPane pane(context);
        pane.resize(980, 4000);
        pane.show();  // the scroll area sizes its content only when shown
        testsupport::layOut(pane);
        auto* column = pane.findChild<QWidget*>("column");
        pane.resize(980, column->mapTo(&pane, QPoint(0, 0)).y() + column->heightForWidth(column->width()) + 28);
        save(testsupport::render(pane), folder / state.file);
    }

    Sheet sheet;
    auto tile = [](OverlayVariant variant, bool selected, bool disabled, bool hovered) {
        auto* made = new VariantTile(variant);
        made->setFixedWidth(200);
        made->setSelected(selected);
        made->setDisabled(disabled);
        if (hovered) hover(made);
        return made;
    };
    sheet.row("resting, hovered, selected, selected and hovered",
              {tile(OverlayVariant::pill, false, false, false), tile(OverlayVariant::pill, false, false, true),
               tile(OverlayVariant::pill, true, false, false), tile(OverlayVariant::pill, true, false, true)});
    sheet.row("disabled, disabled and hovered, selected and disabled",
              {tile(OverlayVariant::transcriptBar, false, true, false), tile(OverlayVariant::transcriptBar, false, true, true),
               tile(OverlayVariant::inlineGhost, true, true, false)});
    std::vector<QWidget*> looks;
    for (OverlayVariant variant : allOverlayVariants) {
        looks.push_back(tile(variant, false, false, false));
        if (looks.size() == 3) {
            sheet.row("the nine looks", looks);
            looks.clear();
        }
    }
    sheet.save(folder / "variant-tiles.png");
}

// The spoken shortcuts pane with an open row and its focused key stroke
// menu, a switched-off row with hits and a hovered button, the vocabulary
// pane with hit counts, a hovered and a focused delete button, and the voice
// actions pane with a focused row.
void ruleEditors(const std::filesystem::path& folder) {
    testsupport::SettingsFixture f;
    const SettingsServices services = f.services();
    const SettingsPaneContext context = f.context(services);
    auto shortcuts = f.shortcuts.shortcuts();
    shortcuts[1].enabled = false;
    shortcuts[1].hits = 12;
    shortcuts[2].displayName = "F13";
    f.shortcuts.setShortcuts(shortcuts);
    ShortcutsPane shortcutsPane(context);
    shortcutsPane.model().toggleEdit(shortcuts[0].id);
    shortcutsPane.resize(980, 760);
    shortcutsPane.show();
    hover(shortcutsPane.findChild<QWidget*>("addButton"));
    focus(shortcutsPane.findChild<QWidget*>("keystrokePicker"));
    save(testsupport::render(shortcutsPane), folder / "settings-shortcuts.png");

    auto entries = f.vocabulary.entries();
    entries[0].hits = 7;
    entries[2].caseSensitive = true;
    entries[2].wholeWord = false;
    f.vocabulary.setEntries(entries);
    VocabularyPane vocabularyPane(context);
    vocabularyPane.resize(980, 760);
    vocabularyPane.show();
    hover(vocabularyPane.findChild<QWidget*>("vocabRow.1")->findChild<QWidget*>("deleteButton"));
    focus(vocabularyPane.findChild<QWidget*>("vocabRow.3")->findChild<QWidget*>("deleteButton"));
    save(testsupport::render(vocabularyPane), folder / "settings-vocabulary.png");

    ActionsPane actionsPane(context);
    actionsPane.resize(980, 760);
    actionsPane.show();
    focus(actionsPane.findChild<kit::LazyList*>("actionList")->builtRows().at(1));
    save(testsupport::render(actionsPane), folder / "settings-actions.png");
}

// The list panes at Tab stops that show their focus each in its way: a
// field's selection and caret, the phrases of an open shortcut, a type
// tile's ring, the ring of a list that holds the focus itself and the
// transcript's caret, and the ring handed to the next row's delete button
// once Space deleted the focused row.
void focusStops(const std::filesystem::path& folder) {
    testsupport::SettingsFixture f;
    const SettingsServices services = f.services();
    const SettingsPaneContext context = f.context(services);
    f.transcripts.record("Remind me to send the quarterly numbers to Dana before Friday.", 6.5, "Mail");
    f.transcripts.record("Book the room for Monday with the design team.", 3.2, "Notes");
    auto shown = [](QWidget& pane) {
        pane.resize(980, 760);
        pane.show();
        QCoreApplication::processEvents();
    };

    VocabularyPane vocabularyPane(context);
    shown(vocabularyPane);
    QWidget* row = vocabularyPane.table().rowWidget(2);
    focus(row->findChild<QWidget*>("heardField"));
    save(testsupport::render(vocabularyPane), folder / "settings-focus-vocabulary-field.png");
    QWidget* remove = row->findChild<QWidget*>("deleteButton");
    focus(remove);
    QTest::keyClick(remove, Qt::Key_Space);
    save(testsupport::render(vocabularyPane), folder / "settings-focus-vocabulary-deleted.png");

    ShortcutsPane shortcutsPane(context);
    shortcutsPane.model().toggleEdit(f.shortcuts.shortcuts()[0].id);
    shown(shortcutsPane);
    focus(shortcutsPane.findChild<QWidget*>("phrasesField"));
    save(testsupport::render(shortcutsPane), folder / "settings-focus-shortcuts-phrases.png");

    ActionsPane actionsPane(context);
    shown(actionsPane);
    focus(actionsPane.findChild<QWidget*>("typeTile_shell"));
    save(testsupport::render(actionsPane), folder / "settings-focus-actions-type.png");

    HistoryPane historyPane(context);
    shown(historyPane);
    focus(&historyPane.list());
    save(testsupport::render(historyPane), folder / "settings-focus-history-list.png");
    focus(historyPane.findChild<QWidget*>("bodyText"));
    save(testsupport::render(historyPane), folder / "settings-focus-history-transcript.png");
}

// Every window walked by Tab: each kind of stop once per window, as the
// window shows it around the stop with the focus on it; three windows to a
// sheet, so each stays legible.
void keyboardStops(const std::filesystem::path& folder) {
    std::vector<std::vector<QWidget*>> rows;
    std::vector<std::string> names;
    auto walk = [&](const std::string& name, QWidget& window) {
        window.show();
        QCoreApplication::processEvents();
        testsupport::layOut(window);
        std::vector<QWidget*> crops;
        std::set<std::string> seen;
        QWidget* first = testsupport::firstStop(window);
        for (QWidget* at = first; at;) {
            const std::string kind = std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
            if (seen.insert(kind).second && crops.size() < 8) {
                QImage crop = testsupport::renderAround(*at, 14);
                crops.push_back(
                    new Canvas(crop.deviceIndependentSize().toSize(), [crop](QPainter& p) { p.drawImage(QPointF(0, 0), crop); }));
            }
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            if (next == first || next == at) break;
            at = next;
        }
        rows.push_back(crops);
        names.push_back(name);
        window.hide();
    };
    for (SettingsPane pane : allSettingsPanes) {
        testsupport::SettingsFixture f;
        f.defaults.setBool("debug.developerMode.v1", true);
        f.transcripts.record("Remind me to send the quarterly numbers to Dana before Friday.", 6.5, "Mail");
        const SettingsServices services = f.services();
        SettingsWindow window(f.context(services), pane, [](SettingsWindow&) {});
        if (auto* shortcuts = qobject_cast<ShortcutsPane*>(window.rootView().pane()))
            shortcuts->model().toggleEdit(f.shortcuts.shortcuts()[0].id);
        walk(std::string(rawValue(pane)), window);
        testsupport::deletePendingWidgets();
    }
    {
        testsupport::SettingsFixture f;
        OnboardingWindow window(std::make_unique<OnboardingFlow>(f.permissions, f.defaults, f.timers, 1, [] {}),
                                Animator(f.timers, f.timers.monotonicClock()), [](OnboardingWindow&) {});
        walk("onboarding", window);
    }
    {
        testsupport::MenuBarFixture f;
        TranscriptPopup popup(f.pasteboard, Animator(f.timers, f.timers.monotonicClock()), f.screens, [] { return true; });
        popup.show("A transcript with nowhere to go.");
        walk("popup", *popup.panel());
    }
    {
        testsupport::MenuBarFixture f;
        f.grantAll();
        f.transcripts.record("The last transcript.", 4, "Notes");
        auto controller = f.controller();
        controller->popover().open(std::nullopt);
        walk("popover", controller->popover());
    }
    for (std::size_t first = 0; first < rows.size(); first += 3) {
        Sheet sheet;
        for (std::size_t i = first; i < std::min(rows.size(), first + 3); ++i) sheet.row(names[i], rows[i]);
        sheet.save(folder / ("keyboard-focus-" + std::to_string(first / 3 + 1) + ".png"));
    }
}

// The recording indicators' views in each phase (not shown: every value at
// its end, no breathing or motion).
void indicatorViews(const std::filesystem::path& folder, const Animator& animator) {
    std::vector<std::unique_ptr<QObject>> states;
    auto made = [&states](auto* state) {
        states.emplace_back(state);
        return state;
    };
    Sheet sheet;
    const PillState::Levels ramp{0.1f, 0.3f, 0.55f, 0.8f, 1, 0.6f, 0.25f};
    auto pill = [&](OverlayPhase phase, double duration, const std::string& partial) {
        auto* state = made(new PillState);
        state->setPhase(phase);
        state->setLevels(ramp);
        state->setDuration(duration);
        state->setPartialText(partial);
        return new PillView(*state, animator);
    };
    sheet.row(
        "pill: recording, partial, transcribing, hidden",
        {pill(OverlayPhase::recording, 7.3, ""), pill(OverlayPhase::recording, 12, "send the quarterly numbers to Dana before Friday"),
         pill(OverlayPhase::transcribing, 12, ""), pill(OverlayPhase::hidden, 12, "")});
    auto orb = [&](OverlayPhase phase, float level) {
        auto* state = made(new OrbState);
        state->setPhase(phase);
        state->setLevel(level);
        state->setLevels({0.2f, 0.5f, 0.9f, 0.6f, level});
        return new OrbView(*state, animator);
    };
    sheet.row("orb: quiet, loud, transcribing, hidden", {orb(OverlayPhase::recording, 0.1f), orb(OverlayPhase::recording, 1),
                                                         orb(OverlayPhase::transcribing, 0), orb(OverlayPhase::hidden, 0)});
    const auto moment = std::chrono::system_clock::time_point(SonicOrbLayout::referenceDate) + std::chrono::milliseconds(1234);
    auto sonic = [&](OverlayPhase phase, float pulse) {
        auto* state = made(new SonicOrbState);
        state->setPhase(phase);
        state->setPulse(pulse);
        return new SonicOrbView(*state, animator, [moment] { return moment; });
    };
    sheet.row("sonic orb: silence, 0.4, full, transcribing", {sonic(OverlayPhase::recording, 0), sonic(OverlayPhase::recording, 0.4f),
                                                              sonic(OverlayPhase::recording, 1), sonic(OverlayPhase::transcribing, 0.4f)});
    sheet.save(folder / "indicators.png");
}

// The menu-bar icon in its looks (eight times enlarged, over a dark and a
// light bar) and the popover in three states.
void menuBar(const std::filesystem::path& folder) {
    using Phase = MenuBarViewState::Phase;
    Sheet sheet;
    auto icon = [](QImage image) {
        return new Canvas({2 * 8 * 18 + 8, 8 * 18}, [image](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            const QRectF dark(0, 0, 8 * 18, 8 * 18), light(8 * 18 + 8, 0, 8 * 18, 8 * 18);
            p.fillRect(dark, QColor(30, 30, 30));
            p.fillRect(light, QColor(235, 235, 235));
            p.drawImage(dark, image);
            p.drawImage(light, image);
        });
    };
    auto mark = [](const MenuBarMark& mark, QColor color) {
        QImage image = MenuBarIcon::blank();
        MenuBarIcon::drawMark(image, mark, color);
        return image;
    };
    QImage faintest = MenuBarIcon::blank();
    MenuBarIcon::drawFaded(faintest, MenuBarIcon::stillMark(Qt::white), MenuBarIconLayout::preparingOpacity);
    QImage warning = MenuBarIcon::blank();
    MenuBarIcon::drawWarning(warning, kit::color(MenuBarIconLayout::systemYellow));
    sheet.row("still (white, black), preparing at its faintest",
              {icon(mark(MenuBarIconLayout::stillMark, Qt::white)), icon(mark(MenuBarIconLayout::stillMark, Qt::black)), icon(faintest)});
    sheet.row("recording: silent, loud, loud a quarter on",
              {icon(mark(MenuBarIconLayout::mark(Phase::recording(), 0, 0), Qt::white)),
               icon(mark(MenuBarIconLayout::mark(Phase::recording(), 1, 0), Qt::white)),
               icon(mark(MenuBarIconLayout::mark(Phase::recording(), 1, 1.5708), Qt::white))});
    sheet.row("transcribing: 0, dot highest, error",
              {icon(mark(MenuBarIconLayout::mark(Phase::transcribing(), 0, 0), Qt::white)),
               icon(mark(MenuBarIconLayout::mark(Phase::transcribing(), 0, 1.0472), Qt::white)), icon(warning)});
    sheet.save(folder / "menubar-icons.png");

    struct State {
        const char* name;
        Phase phase;
        bool granted;
        const char* transcript;
        std::optional<MenuBarPopoverAction> hovered = {};
    };
    const State states[] = {
        {"first run: nothing dictated, grants missing", Phase::idle(), false, nullptr},
        {"recording, last transcript, hovered row", Phase::recording(), true,
         "Remind me to send the quarterly numbers to Dana before Friday, and book the room for the review next week.",
         MenuBarPopoverAction::openSettings},
        {"needs setup", Phase::error("Input Monitoring required"), true, "Short note."},
    };
    std::vector<QImage> popovers;
    for (const State& state : states) {
        testsupport::MenuBarFixture f;
        if (state.granted) f.grantAll();
        f.state.setPhase(state.phase);
        f.state.setEngineName("Parakeet TDT v3  (open-source \u00B7 ~600 MB)");
        if (state.transcript) f.transcripts.record(state.transcript, 75.9, "Notes");
        MenuBarPopoverView view(f.transcripts, f.state, f.permissions, f.pasteboard, [&f] { return f.now(); }, {});
        view.resize(view.sizeHint());
        testsupport::layOut(view);
        if (state.hovered) hover(&view.row(*state.hovered));
        popovers.push_back(testsupport::render(view));
        std::printf("menubar-popovers.png %zu: %s\n", popovers.size(), state.name);
    }
    double width = 0, height = 0;
    for (const QImage& image : popovers) {
        width += image.deviceIndependentSize().width() + 24;
        height = std::max(height, image.deviceIndependentSize().height());
    }
    QImage sheetImage((QSizeF(width, height) * testsupport::renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    sheetImage.setDevicePixelRatio(testsupport::renderRatio);
    sheetImage.fill(kit::color(VeltoStyle::bg0));
    QPainter painter(&sheetImage);
    double x = 0;
    for (const QImage& image : popovers) {
        painter.drawImage(QPointF(x, 0), image);
        x += image.deviceIndependentSize().width() + 24;
    }
    painter.end();
    save(sheetImage, folder / "menubar-popovers.png");
}

// The engines pane: nothing downloaded; the batch engine in use with the
// streaming model queued and a failed download shown.
void engines(const std::filesystem::path& folder) {
    std::vector<QImage> panes;
    for (int state = 0; state < 2; ++state) {
        enginespanetest::EnginesFixture f;
        const SettingsServices services = f.services();
        std::unique_ptr<QWidget> pane(makeSettingsPane(SettingsPane::engines, f.context(services), nullptr));
        pane->resize(860, 1500);
        pane->show();
        if (state == 1) {
            enginespanetest::installModel(EnginePreference::parakeetTdtV3, 3 * 1'048'576);
            f.choose(EnginePreference::parakeetTdtV3, EnginePreference::parakeetTdtV3);
            f.fetch->failures[EnginePreference::parakeetStreaming] = "The hub answered 503 (Service Unavailable)";
            static_cast<EnginesPane*>(pane.get())->model().refreshAll();
            static_cast<EnginesPane*>(pane.get())->model().downloadSidecar(EnginePreference::parakeetStreaming);
            f.finishDownloads();
            f.engineState.queueDownload(EnginePreference::parakeetStreaming);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        }
        panes.push_back(testsupport::render(*pane));
        std::printf("engines.png %d\n", state + 1);
    }
    const QSizeF one = panes.front().deviceIndependentSize();
    QImage sheet((QSizeF(2 * one.width() + 32, one.height()) * testsupport::renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(testsupport::renderRatio);
    sheet.fill(kit::color(VeltoStyle::bg0));
    QPainter painter(&sheet);
    painter.drawImage(QPointF(0, 0), panes[0]);
    painter.drawImage(QPointF(one.width() + 32, 0), panes[1]);
    painter.end();
    save(sheet, folder / "engines.png");
}

// Lays out and draws the settings window as the event loop would before its first paint.
void saveWindow(SettingsRootView& root, const std::filesystem::path& file) {
    for (int i = 0; i < 3; ++i) {
        testsupport::layOut(root);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    save(testsupport::render(root), file);
}

// The settings window on a pane, with a few transcripts recorded (the newest
// one given) and the developer pane shown.
void settingsWindow(const std::filesystem::path& file, SettingsPane pane, Size size, const std::string& newest) {
    testsupport::SettingsFixture f;
    f.defaults.setBool(developerModeKey, true);
    for (int i = 0; i < 3; ++i)
        f.transcripts.record("Remind me to send the quarterly numbers to Dana before Friday, and book the room for the review.", 9.5,
                             "Mail");
    f.transcripts.record(newest, 9.5, "Mail");
    const SettingsServices services = f.services();
    SettingsRootView root(f.context(services), pane);
    root.resize(int(size.width), int(size.height));
    root.show();
    saveWindow(root, file);
    testsupport::deletePendingWidgets();
}

// The history pane over 2,000 transcripts of one to three sentences, the
// list scrolled half way down (its rows made for the top and shown again
// there); then searched, showing the few that match; then searched for what
// none holds.
void historyPane(const std::filesystem::path& folder) {
    testsupport::SettingsFixture f;
    const std::string sentences[] = {"Book the room for Monday with the design team.", "Send the draft to Dana.",
                                     "Remind me to send the quarterly numbers to Dana before Friday, and book the room for the review.",
                                     "Ask Sam whether the café on Fifth opens before eight."};
    const auto now = std::chrono::system_clock::now();
    std::vector<TranscriptStore::Entry> entries;
    for (std::size_t i = 0; i < 2000; ++i) {
        std::string text = sentences[i % 4];
        for (std::size_t more = 0; more < i % 3; ++more) text += " " + sentences[(i + more + 1) % 4];
        if (i % 150 == 7) text += " Move the review to Thursday.";
        entries.push_back({platform::sys::Uuid::random(), text, now - std::chrono::minutes(37 * i),
                           i % 5 ? std::optional<std::string>(i % 2 ? "Mail" : "Notes") : std::nullopt, 2.0 + double(i % 40)});
    }
    f.transcripts.setEntries(std::move(entries));
    const SettingsServices services = f.services();
    SettingsRootView root(f.context(services), SettingsPane::history);
    root.resize(int(SettingsWindowLayout::contentSize.width), int(SettingsWindowLayout::contentSize.height));
    root.show();
    auto* pane = qobject_cast<HistoryPane*>(root.pane());
    QScrollBar* bar = pane->list().verticalScrollBar();
    testsupport::layOut(root);
    bar->setValue(bar->maximum() / 2);
    saveWindow(root, folder / "settings-pane-history-scrolled.png");
    auto* search = pane->findChild<QLineEdit*>("searchField");
    QTest::keyClicks(search, "thursday");
    saveWindow(root, folder / "settings-pane-history-search.png");
    QTest::keyClicks(search, "s");
    saveWindow(root, folder / "settings-pane-history-no-match.png");
    testsupport::deletePendingWidgets();
}

// Every settings pane in the window at its default size; History with a
// 200 KB transcript as its newest entry, at the default and the smallest
// size; Formatting, whose field placeholder must show whole, and Actions,
// whose badge must clear the chips, at the smallest.
void everyPane(const std::filesystem::path& folder) {
    const std::string sentence = "Remind me to send the quarterly numbers to Dana before Friday, and book the room for the review.";
    for (SettingsPane pane : allSettingsPanes)
        settingsWindow(folder / ("settings-pane-" + std::string(rawValue(pane)) + ".png"), pane, SettingsWindowLayout::contentSize,
                       sentence);
    settingsWindow(folder / "settings-pane-history-long.png", SettingsPane::history, SettingsWindowLayout::contentSize,
                   longTranscript(200'000));
    settingsWindow(folder / "settings-pane-history-long-smallest.png", SettingsPane::history, SettingsWindowLayout::minimumSize,
                   longTranscript(200'000));
    settingsWindow(folder / "settings-pane-formatting-smallest.png", SettingsPane::formatting, SettingsWindowLayout::minimumSize, sentence);
    settingsWindow(folder / "settings-pane-actions-smallest.png", SettingsPane::actions, SettingsWindowLayout::minimumSize, sentence);
    historyPane(folder);
}

// Every onboarding step with its grant missing, the microphone step with it
// held and checked without a sound server, and a step change half way.
void onboarding(const std::filesystem::path& folder) {
    struct State {
        std::string file;
        int step;
        bool granted = false;
        std::chrono::milliseconds intoChange{-1};
        std::optional<platform::desktop::MicrophoneAccess> soundServerTrouble = std::nullopt;
    };
    std::vector<State> states;
    for (int step = 0; step < int(OnboardingStep::count); ++step)
        states.push_back({"onboarding-" + std::to_string(step + 1) + ".png", step});
    states.push_back({"onboarding-2-granted.png", 1, true});
    states.push_back({"onboarding-changing.png", 1, false, std::chrono::milliseconds(64)});
    states.push_back(
        {"onboarding-2-not-running.png", 1, false, std::chrono::milliseconds(-1), platform::desktop::MicrophoneAccess::serverNotRunning});
    for (const State& state : states) {
        testsupport::SettingsFixture f;
        f.probes.microphone = state.granted;
        f.probes.soundServerTrouble = state.soundServerTrouble;
        f.permissions.refresh();
        OnboardingFlow flow(f.permissions, f.defaults, f.timers, state.intoChange.count() >= 0 ? state.step - 1 : state.step, [] {});
        OnboardingView view(flow, Animator(f.timers, f.timers.monotonicClock()));
        view.show();
        if (state.soundServerTrouble) {
            flow.performAction(OnboardingStep::all()[std::size_t(state.step)]);  // "Check microphone"
            testsupport::awaitPermissionReadings(f.permissions);
        }
        testsupport::layOut(view);
        if (state.intoChange.count() >= 0) {
            flow.advance();
            f.timers.advance(state.intoChange);
        }
        save(testsupport::render(view), folder / state.file);
    }
}

// Every look of the recording indicator in its panel, recording with a few
// words and loud, then transcribing; without a compositor, cut to its outline.
void indicatorPanels(const std::filesystem::path& folder) {
    for (bool compositing : {true, false}) {
        std::vector<QImage> panels;
        for (OverlayVariant variant : allOverlayVariants) {
            for (bool transcribing : {false, true}) {
                testsupport::IndicatorFixture f;
                f.compositing = compositing;
                auto look = overlayPresenterFactory(f.context)(variant, std::make_shared<testsupport::FakeMenuBar>());
                look->showRecording();
                for (int i = 0; i < 12; ++i) {
                    look->update(0.4f + 0.05f * float(i % 5));
                    f.timers.advance(std::chrono::milliseconds(50));
                }
                look->updatePartial("send the quarterly numbers to Dana before Friday");
                if (transcribing) look->showTranscribing();
                f.timers.advance(std::chrono::milliseconds(400));
                testsupport::IndicatorFixture::deliverLayoutRequests();
                OverlayPanel* panel = testsupport::panelOf(*look);
                if (!panel) continue;
                const QRegion shape = panel->mask();
                panel->clearMask();  // rendering would cut by it at the wrong scale
                QImage image = testsupport::render(*panel, Rgba::clear());
                if (!shape.isEmpty()) {
                    panel->setMask(shape);
                    image = cutWithoutCompositor(image, shape);
                }
                panels.push_back(image);
                std::printf("%s %zu: %s%s\n", compositing ? "indicator-panels.png" : "indicator-panels-no-compositor.png", panels.size(),
                            std::string(rawValue(variant)).c_str(), transcribing ? " transcribing" : " recording");
            }
        }
        double width = 0, height = 0;
        for (const QImage& image : panels) {
            width = std::max(width, image.deviceIndependentSize().width());
            height += image.deviceIndependentSize().height() + 16;
        }
        QImage sheet((QSizeF(width + 32, height + 16) * testsupport::renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(testsupport::renderRatio);
        sheet.fill(QColor(128, 128, 128));  // a neutral desktop behind
        QPainter painter(&sheet);
        double y = 16;
        for (const QImage& image : panels) {
            painter.drawImage(QPointF(16, y), image);
            y += image.deviceIndependentSize().height() + 16;
        }
        painter.end();
        save(sheet, folder / (compositing ? "indicator-panels.png" : "indicator-panels-no-compositor.png"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::prepareUiEnvironment();
    QApplication app(argc, argv);
    testsupport::finishUiEnvironment();
    const std::filesystem::path folder = argc > 1 ? argv[1] : "ui-snapshots";
    std::filesystem::create_directories(folder);
    testsupport::ManualTimerScheduler timers;
    Animator animator(timers, timers.monotonicClock());
    palette(folder);
    controls(folder, timers, animator);
    panes(folder);
    symbols(folder);
    transcript(folder);
    settings(folder);
    general(folder);
    ruleEditors(folder);
    focusStops(folder);
    keyboardStops(folder);
    indicatorViews(folder, animator);
    menuBar(folder);
    engines(folder);
    everyPane(folder);
    onboarding(folder);
    indicatorPanels(folder);
    return 0;
}
