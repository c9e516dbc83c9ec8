#include "velto/ui/menubar/MenuBarPopoverView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "platform/desktop/Pasteboard.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/PermissionState.h"
#include "velto/core/TranscriptStore.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/menubar/MenuBarEngineCard.h"
#include "velto/ui/menubar/MenuBarSmallButton.h"
#include "velto/ui/menubar/MenuRowButton.h"

namespace velto {

using L = MenuBarPopoverLayout;

namespace {

// The product's mark: five capsules of the sonic gradient.
class VeltoMark : public QWidget {
public:
    VeltoMark() { setFixedSize(int(L::markFrame), int(L::markFrame)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintBrandMark(painter, rect(), L::markHeights, L::markCapsuleWidth, L::markSpacing);
    }
};

// The phase badge: its text on a tinted capsule with a faint outline.
class StateBadge : public QWidget {
public:
    StateBadge() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    void setStyle(const MenuBarBadgeStyle& style) {
        if (style == style_) return;
        style_ = style;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        return {int(std::ceil(kit::textWidth(style_.text, L::badgeRole) + 2 * L::badgeInsetHorizontal)),
                int(std::ceil(kit::lineMetrics(L::badgeRole).height + 2 * L::badgeInsetVertical))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        const QPainterPath capsule = kit::capsule(bounds);
        painter.fillPath(capsule, kit::color(style_.background));
        // Centred on the edge, as the outline of a shape.
        painter.strokePath(capsule, QPen(kit::color(style_.foreground.opacity(L::badgeBorderOpacity)), L::badgeBorderWidth));
        kit::drawTextLine(painter, QPointF(L::badgeInsetHorizontal, (height() - kit::lineMetrics(L::badgeRole).height) / 2), style_.text,
                          L::badgeRole, kit::color(style_.foreground));
    }

private:
    MenuBarBadgeStyle style_ = L::badgeStyle(MenuBarViewState::Phase::idle());
};

class Divider : public QWidget {
public:
    Divider() {
        setFixedHeight(int(L::dividerHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::color(L::divider)); }
};

QHBoxLayout* insetRow(double horizontal, double vertical, double spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(int(horizontal), int(vertical), int(horizontal), int(vertical));
    layout->setSpacing(int(spacing));
    return layout;
}

const char* rowName(MenuBarPopoverAction action) {
    switch (action) {
        case MenuBarPopoverAction::openOnboarding:
            return "setupPermissionsRow";
        case MenuBarPopoverAction::openSettings:
            return "settingsRow";
        case MenuBarPopoverAction::restart:
            return "restartRow";
        case MenuBarPopoverAction::quit:
            return "quitRow";
    }
    return "";
}

}  // namespace

MenuBarPopoverView::MenuBarPopoverView(TranscriptStore& transcripts, MenuBarViewState& state, PermissionState& permissions,
                                       platform::desktop::Pasteboard& pasteboard, WallClock clock, MenuBarPopoverActions actions,
                                       QWidget* parent)
    : QWidget(parent),
      transcripts_(transcripts),
      state_(state),
      permissions_(permissions),
      pasteboard_(pasteboard),
      clock_(std::move(clock)),
      actions_(std::move(actions)) {
    setObjectName("menuBarPopover");
    setFixedWidth(int(L::width));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = insetRow(L::headerInsetHorizontal, L::headerInsetVertical, L::headerSpacing);
    header->addWidget(new VeltoMark);
    header->addWidget(new kit::Label(L::productName, L::productRole, L::productColor));
    header->addStretch(1);
    badge_ = new StateBadge;
    badge_->setObjectName("stateBadge");
    header->addWidget(badge_);
    stack->addLayout(header);
    stack->addWidget(new Divider);

    auto* card = insetRow(L::cardInsetHorizontal, L::cardInsetVertical, 0);
    engineCard_ = new MenuBarEngineCard;
    engineCard_->setObjectName("engineCard");
    connect(engineCard_, &QAbstractButton::clicked, this, [this] { actions_.onCycleEngine(); });
    card->addWidget(engineCard_);
    stack->addLayout(card);
    stack->addWidget(new Divider);

    hint_ = new QWidget;
    hint_->setObjectName("hotkeyHint");
    auto* hint = insetRow(L::hintInset, L::hintInset, 0);
    hintText_ = new kit::Label({}, L::hintRole, L::hintColor);
    hintText_->setObjectName("hotkeyHintText");
    hint->addWidget(hintText_);
    hint->addStretch(1);
    hint_->setLayout(hint);
    stack->addWidget(hint_);

    transcript_ = new QWidget;
    transcript_->setObjectName("lastTranscript");
    auto* entry = new QVBoxLayout(transcript_);
    entry->setContentsMargins(int(L::transcriptInsetHorizontal), int(L::transcriptInsetVertical), int(L::transcriptInsetHorizontal),
                              int(L::transcriptInsetVertical));
    entry->setSpacing(int(L::transcriptSpacing));
    transcriptCaption_ = new kit::Label({}, L::sectionRole, L::sectionColor);
    transcriptCaption_->setObjectName("transcriptCaption");
    entry->addWidget(transcriptCaption_);
    transcriptText_ = new kit::Label({}, L::transcriptRole, L::transcriptColor);
    transcriptText_->setObjectName("transcriptText");
    transcriptText_->setLineLimit(L::transcriptLines);
    // As tall as its lines at the width it gets, not at the whole text's width.
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    transcriptText_->setSizePolicy(wrapping);
    entry->addWidget(transcriptText_);
    auto* meta = insetRow(0, 0, L::metaSpacing);
    transcriptMeta_ = new kit::Label({}, L::metaRole, L::metaColor);
    transcriptMeta_->setObjectName("transcriptMeta");
    meta->addWidget(transcriptMeta_);
    meta->addStretch(1);
    copyButton_ = new MenuBarSmallButton(L::copyTitle, L::copySymbol);
    copyButton_->setObjectName("copyButton");
    connect(copyButton_, &QAbstractButton::clicked, this, &MenuBarPopoverView::copyTranscript);
    meta->addWidget(copyButton_);
    entry->addLayout(meta);
    stack->addWidget(transcript_);
    stack->addWidget(new Divider);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, int(L::rowsInsetVertical), 0, int(L::rowsInsetVertical));
    rows->setSpacing(0);
    for (const MenuBarPopoverRow& each : L::menuRows(false)) {
        auto* button = new MenuRowButton(each, this);
        button->setObjectName(rowName(each.action));
        rows_[each.action] = button;
        connect(button, &QAbstractButton::clicked, this, [this, action = each.action] {
            switch (action) {
                case MenuBarPopoverAction::openOnboarding:
                    return actions_.onOpenOnboarding();
                case MenuBarPopoverAction::openSettings:
                    return actions_.onOpenSettings();
                case MenuBarPopoverAction::restart:
                    return actions_.onRestart();
                case MenuBarPopoverAction::quit:
                    return actions_.onQuit();
            }
        });
        rows->addWidget(button);
        if (each.dividerAfter) {
            permissionsDivider_ = new Divider;
            permissionsDivider_->setObjectName("permissionsDivider");
            rows->addWidget(permissionsDivider_);
        }
    }
    stack->addLayout(rows);

    for (auto changed : {&MenuBarViewState::phaseChanged, &MenuBarViewState::engineNameChanged, &MenuBarViewState::hotkeyHintChanged})
        connect(&state_, changed, this, &MenuBarPopoverView::sync);
    connect(&transcripts_, &TranscriptStore::entriesChanged, this, &MenuBarPopoverView::sync);
    for (auto changed : {&PermissionState::micGrantedChanged, &PermissionState::accessibilityGrantedChanged,
                         &PermissionState::inputMonitoringGrantedChanged, &PermissionState::speechGrantedChanged})
        connect(&permissions_, changed, this, &MenuBarPopoverView::sync);
    sync();
}

MenuBarPopoverView::~MenuBarPopoverView() = default;

void MenuBarPopoverView::sync() {
    static_cast<StateBadge*>(badge_)->setStyle(L::badgeStyle(state_.phase()));
    engineCard_->setEngineName(state_.engineName());

    const auto latest = transcripts_.latest();
    hintText_->setText(state_.hotkeyHint());
    hint_->setHidden(latest.has_value());
    transcript_->setHidden(!latest);
    if (latest) {
        transcriptCaption_->setText(L::transcriptCaption + L::relativeTime(latest->timestamp, clock_()));
        transcriptText_->setText(latest->text);
        transcriptMeta_->setText(L::transcriptMeta(*latest));
    }

    const bool allGranted = permissions_.allGranted();
    rows_.at(MenuBarPopoverAction::openOnboarding)->setHidden(allGranted);
    permissionsDivider_->setHidden(allGranted);
}

QSize MenuBarPopoverView::sizeHint() const {
    // Sub-layouts keep their measures until the layout is activated again.
    layout()->activate();
    const int width = int(L::width);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    return {width, height};
}

void MenuBarPopoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::roundedRect(QRectF(rect()), L::cornerRadius), kit::color(L::background));
}

void MenuBarPopoverView::copyTranscript() {
    const auto latest = transcripts_.latest();
    if (!latest) return;
    pasteboard_.clearContents();
    pasteboard_.setString(latest->text);
}

}  // namespace velto
