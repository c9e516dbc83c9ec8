// Every window the user reads, offscreen at its default size (and the
// settings window at its smallest too): no label's text needs more height than
// it is given, none reaches outside a parent that would cut it, none is cut
// short on its line unless it is a transcript, no field's placeholder is cut
// short, and every scroll bar that may show is the kit's thin one.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScrollBar>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/qt/UiHarness.h"
#include "support/velto/FakeIndicators.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/ScrollBarLayout.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/indicators/IndicatorFixture.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/menubar/MenuBarFixture.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/onboarding/OnboardingView.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"

using velto::kit::Label;

namespace {

constexpr const char* longText =
    "Remind me to send the quarterly numbers to Dana before Friday, and book the large room for the review with the whole team "
    "next week, then draft the notes.";

// The height a visible text needs at its width, or none when it is no
// text that wraps or is drawn by a label.
std::optional<int> neededHeight(const QWidget& widget) {
    if (const auto* label = qobject_cast<const Label*>(&widget)) {
        if (label->text().empty()) return std::nullopt;
        return int(std::ceil(label->linesHeight(label->lines(label->width()).size())));
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap() && !label->text().isEmpty())
        return label->heightForWidth(label->width());
    return std::nullopt;
}

std::string describe(const QWidget& widget) {
    std::ostringstream out;
    if (const auto* label = qobject_cast<const Label*>(&widget)) out << '"' << label->text() << '"';
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) out << '"' << label->text().toStdString() << '"';
    out << " (" << widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) out << " " << widget.objectName().toStdString();
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
        if (!up->objectName().isEmpty()) {
            out << " in " << up->objectName().toStdString();
            break;
        }
    out << ")";
    return out.str();
}

// Whether the widget's parent is the viewport of a scroll area: what lies
// outside it is scrolled away, not cut.
bool scrolls(const QWidget& parent) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent.parentWidget());
    return area && area->viewport() == &parent;
}

// The texts in the window that are cut at the top or bottom.
std::vector<std::string> cutTexts(QWidget& root) {
    std::vector<std::string> cut;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) continue;
        const auto needed = neededHeight(*widget);
        if (!needed) continue;
        std::ostringstream problem;
        if (widget->height() < *needed) problem << " is " << widget->height() << " high and needs " << *needed;
        for (const QWidget* inner = widget; inner != &root && !problem.tellp(); inner = inner->parentWidget()) {
            const QWidget& parent = *inner->parentWidget();
            if (scrolls(parent)) break;
            const int top = widget->mapTo(&parent, QPoint(0, 0)).y();
            if (top < 0 || top + widget->height() > parent.height())
                problem << " reaches outside " << parent.metaObject()->className() << " " << parent.objectName().toStdString() << " ("
                        << top << "..." << top + widget->height() << " of " << parent.height() << ")";
        }
        if (problem.tellp()) cut.push_back(describe(*widget) + problem.str());
    }
    return cut;
}

// The labels allowed to cut their text short, by name and the name of the
// nearest named widget around them: transcripts, which run to any length.
// Every other text is short or says what matters and shows whole.
const std::set<std::pair<std::string, std::string>> mayCut = {{"text", "historyRow"}, {"transcriptText", "lastTranscript"}};

bool allowedToCut(const QWidget& label) {
    const QWidget* up = label.parentWidget();
    while (up && up->objectName().isEmpty()) up = up->parentWidget();
    return mayCut.count({label.objectName().toStdString(), up ? up->objectName().toStdString() : ""}) > 0;
}

// The labels that show their text cut short and are not allowed to.
std::vector<std::string> elidedTexts(QWidget& root) {
    std::vector<std::string> cut;
    auto squeezed = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c))) out += c;
        return out;
    };
    for (auto* label : root.findChildren<Label*>()) {
        if (!label->isVisibleTo(&root) || label->text().empty() || allowedToCut(*label)) continue;
        std::string shown;
        for (const std::string& line : label->lines(label->width())) shown += line;
        if (squeezed(shown) != squeezed(label->text()))
            cut.push_back(describe(*label) + " shows \"" + shown + "\" at " + std::to_string(label->width()));
    }
    return cut;
}

// The fields whose placeholder shows cut short: a field elides it to the
// width its text gets, as it would a label's.
std::vector<std::string> elidedPlaceholders(QWidget& root) {
    constexpr int fieldMargin = 2;  // QLineEdit's own, on either side of its text
    std::vector<std::string> cut;
    for (auto* field : root.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(&root) || field->placeholderText().isEmpty() || !field->text().isEmpty()) continue;
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect contents =
            field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).marginsRemoved(field->textMargins());
        const int width = contents.width() - 2 * fieldMargin;
        const QString placeholder = field->placeholderText();
        if (field->fontMetrics().elidedText(placeholder, Qt::ElideRight, width) != placeholder)
            cut.push_back(describe(*field) + " shows its placeholder \"" + placeholder.toStdString() + "\" cut at " + std::to_string(width));
    }
    return cut;
}

// The scroll bars that may show and are not the kit's.
std::vector<std::string> foreignScrollBars(QWidget& root) {
    std::vector<std::string> foreign;
    for (QAbstractScrollArea* area : root.findChildren<QAbstractScrollArea*>()) {
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            const bool vertical = bar->orientation() == Qt::Vertical;
            if ((vertical ? area->verticalScrollBarPolicy() : area->horizontalScrollBarPolicy()) == Qt::ScrollBarAlwaysOff) continue;
            const int extent = vertical ? bar->sizeHint().width() : bar->sizeHint().height();
            if (extent != int(velto::ScrollBarLayout::extent))
                foreign.push_back(describe(*area) + (vertical ? " vertical" : " horizontal") + " bar " + std::to_string(extent) + " thick");
        }
    }
    return foreign;
}

void settle(QWidget& window) {
    window.show();  // scroll areas size their content only when shown
    testsupport::layOut(window);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        testsupport::layOut(window);
    }
}

// One window in a known state; `check` builds it, lets it settle and checks it.
struct Window {
    std::string name;
    std::function<void(const std::function<void(QWidget&)>&)> check;
};

std::vector<Window> windows() {
    std::vector<Window> all;
    for (velto::SettingsPane pane : velto::allSettingsPanes)
        for (bool smallest : {false, true})
            all.push_back({std::string("settings ") + std::string(velto::rawValue(pane)) + (smallest ? " at its smallest" : ""),
                           [pane, smallest](const auto& check) {
                               testsupport::SettingsFixture f;
                               f.defaults.setBool("debug.developerMode.v1", true);
                               for (int i = 0; i < 3; ++i) f.transcripts.record(longText, 9.5, "Mail");
                               const velto::SettingsServices services = f.services();
                               velto::SettingsRootView root(f.context(services), pane);
                               const auto size =
                                   smallest ? velto::SettingsWindowLayout::minimumSize : velto::SettingsWindowLayout::contentSize;
                               root.resize(int(size.width), int(size.height));
                               check(root);
                               EXPECT_EQ(root.width(), int(size.width)) << "the window cannot be as narrow as it allows";
                               EXPECT_EQ(root.height(), int(size.height)) << "the window cannot be as low as it allows";
                               testsupport::deletePendingWidgets();
                           }});
    for (int step = 0; step < int(velto::OnboardingStep::count); ++step)
        for (bool granted : {false, true})
            all.push_back({"onboarding step " + std::to_string(step) + (granted ? " granted" : ""), [step, granted](const auto& check) {
                               testsupport::SettingsFixture f;
                               f.probes.microphone = f.probes.accessibility = f.probes.listenEvents = granted;
                               f.permissions.refresh();
                               velto::OnboardingFlow flow(f.permissions, f.defaults, f.timers, step, [] {});
                               velto::OnboardingView view(flow, velto::Animator(f.timers, f.timers.monotonicClock()));
                               check(view);
                           }});
    for (bool first : {true, false})
        all.push_back({first ? "popover on first run" : "popover with a transcript", [first](const auto& check) {
                           testsupport::MenuBarFixture f;
                           if (!first) {
                               f.grantAll();
                               f.transcripts.record(longText, 75.9, "Notes");
                               f.state.setPhase(velto::MenuBarViewState::Phase::recording());
                           }
                           f.state.setEngineName("Parakeet TDT v3  (open-source \u00B7 ~600 MB)");
                           velto::MenuBarPopoverView view(f.transcripts, f.state, f.permissions, f.pasteboard, [&f] { return f.now(); },
                                                          {});
                           view.resize(view.sizeHint());
                           check(view);
                       }});
    for (auto variant : velto::allOverlayVariants)
        for (auto phase : {velto::OverlayPhase::recording, velto::OverlayPhase::transcribing})
            all.push_back({"indicator " + std::string(velto::rawValue(variant)) +
                               (phase == velto::OverlayPhase::recording ? " recording" : " transcribing"),
                           [variant, phase](const auto& check) {
                               testsupport::IndicatorFixture f;
                               auto menuBar = std::make_shared<testsupport::FakeMenuBar>();
                               auto look = velto::overlayPresenterFactory(f.context)(variant, menuBar);
                               look->showRecording();
                               look->update(1);
                               look->updatePartial(longText);
                               if (phase == velto::OverlayPhase::transcribing) look->showTranscribing();
                               f.timers.advance(std::chrono::seconds(1));
                               testsupport::IndicatorFixture::deliverLayoutRequests();
                               if (auto* panel = testsupport::panelOf(*look)) check(*panel);
                               look->hide();
                           }});
    return all;
}

}  // namespace

TEST(InterfaceFit, NoWindowCutsATextItShows) {
    for (const Window& window : windows()) {
        SCOPED_TRACE(window.name);
        window.check([](QWidget& root) {
            settle(root);
            for (const std::string& cut : cutTexts(root)) ADD_FAILURE() << cut;
            for (const std::string& bar : foreignScrollBars(root)) ADD_FAILURE() << bar;
            for (const std::string& cut : elidedTexts(root)) ADD_FAILURE() << cut;
            for (const std::string& cut : elidedPlaceholders(root)) ADD_FAILURE() << cut;
        });
    }
}
