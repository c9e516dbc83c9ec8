#include "velto/ui/onboarding/OnboardingView.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/onboarding/OnboardingLayout.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/RoundedBox.h"

namespace velto {

namespace {

using L = OnboardingLayout;
using Status = OnboardingStepRow::Status;

// The sidebar's three-colour wash and its trailing hairline.
class SidebarBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, kit::color(L::sidebarGradient[0]));
        wash.setColorAt(0.5, kit::color(L::sidebarGradient[1]));
        wash.setColorAt(1, kit::color(L::sidebarGradient[2]));
        painter.fillRect(rect(), wash);
        painter.fillRect(QRectF(width() - 1, 0, 1, height()), kit::color(VeltoStyle::line1));
    }
};

// A button that is only its text, as the skip link.
class TextButton : public QAbstractButton, public kit::FocusRingShape {
public:
    TextButton(std::string title, const TextRole& role, Rgba color, QWidget* parent)
        : QAbstractButton(parent), title_(std::move(title)), role_(role), color_(color) {
        setText(QString::fromStdString(title_));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QRectF focusRingRect() const override { return aroundText(rect()); }
    double focusRingRadius() const override { return FocusRingLayout::cornerRadius; }
    QSize sizeHint() const override {
        return {int(std::ceil(kit::textWidth(title_, role_))), int(std::ceil(kit::lineMetrics(role_).height))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawTextLine(painter, QPointF(0, 0), title_, role_, kit::color(color_));
    }

private:
    std::string title_;
    TextRole role_;
    Rgba color_;
};

// Five gradient bars of a level meter, the brand's mark in small.
class MiniBrand : public QWidget {
public:
    explicit MiniBrand(QWidget* parent) : QWidget(parent) { setFixedSize(int(L::miniBrandSide), int(L::miniBrandSide)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintBrandMark(painter, rect(), L::miniBrandBars, L::miniBrandBarWidth, L::miniBrandBarSpacing);
    }
};

// The step's symbol on its outlined tile.
class IconTile : public QWidget {
public:
    IconTile(std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(int(L::iconTile), int(L::iconTile));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        painter.fillPath(kit::roundedRect(bounds, L::iconRadius), kit::color(L::iconFill));
        kit::strokeBorder(painter, bounds, L::iconRadius, 1, kit::color(L::iconOutline));
        const QRectF symbol(QPointF(0, 0), QSizeF(L::iconSymbolSize, L::iconSymbolSize));
        kit::drawSymbol(painter, symbol_, symbol.translated(bounds.center() - symbol.center()), kit::color(L::iconSymbolColor),
                        FontWeight::medium);
    }

private:
    std::string symbol_;
};

// What the content showed before a step change, fading out.
class OutgoingStep : public QWidget {
public:
    explicit OutgoingStep(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void show(QPixmap pixmap, const QRect& geometry) {
        pixmap_ = std::move(pixmap);
        setGeometry(geometry);
        setOpacity(1);
        QWidget::show();
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, pixmap_);
    }

private:
    QPixmap pixmap_;
    double opacity_ = 1;
};

double doneShareOf(Status status) {
    return status == Status::done ? 1 : 0;
}
double currentShareOf(Status status) {
    return status == Status::current ? 1 : 0;
}
Rgba rowFillOf(Status status) {
    return status == Status::current ? L::rowCurrentFill : Rgba::clear();
}
Rgba discOutlineOf(Status status) {
    return status == Status::current ? L::discCurrentOutline : L::discOutline;
}
Rgba titleColorOf(Status status) {
    return status == Status::current ? L::rowCurrentText : status == Status::done ? L::rowDoneText : L::rowPendingText;
}

QBoxLayout* stack(QBoxLayout* layout, double spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return layout;
}

}  // namespace

OnboardingStepRow::OnboardingStepRow(std::string title, QWidget* parent)
    : QWidget(parent), title_(new kit::Label(std::move(title), L::rowRole, L::rowPendingText, this)) {
    // The disc is painted by the row in the room left before the title.
    auto* row = stack(new QHBoxLayout(this), 0);
    row->setContentsMargins(int(L::rowInsetHorizontal), int(L::rowInsetVertical), int(L::rowInsetHorizontal), int(L::rowInsetVertical));
    row->addSpacerItem(new QSpacerItem(int(L::discSize + L::rowContentSpacing), int(L::discSize), QSizePolicy::Fixed, QSizePolicy::Fixed));
    row->addWidget(title_, 1);
}

void OnboardingStepRow::changeTo(Status status) {
    if (status == to_) return;
    from_ = to_;
    to_ = status;
    title_->setRole(status == Status::current ? L::currentRowRole : L::rowRole);
    setShare(0);
}

void OnboardingStepRow::setShare(double share) {
    share_ = share;
    title_->setColor(titleColor());
    update();
}

double OnboardingStepRow::shownShare(double (*of)(Status)) const {
    return of(from_) + (of(to_) - of(from_)) * share_;
}

Rgba OnboardingStepRow::shownColor(Rgba (*of)(Status)) const {
    return mix(of(from_), of(to_), share_);
}

Rgba OnboardingStepRow::fill() const {
    return shownColor(rowFillOf);
}

Rgba OnboardingStepRow::titleColor() const {
    return shownColor(titleColorOf);
}

void OnboardingStepRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::roundedRect(rect(), L::rowRadius), kit::color(fill()));

    const QRectF disc(L::rowInsetHorizontal, (height() - L::discSize) / 2, L::discSize, L::discSize);
    if (const double done = shownShare(doneShareOf); done > 0) {
        painter.setOpacity(done);
        painter.fillPath(kit::capsule(disc), kit::brush(VeltoStyle::sonic, disc));
        const QRectF check(QPointF(0, 0), QSizeF(L::checkSize, L::checkSize));
        kit::drawSymbol(painter, L::checkSymbol, check.translated(disc.center() - check.center()), kit::color(L::checkColor),
                        FontWeight::bold);
        painter.setOpacity(1);
    }
    kit::strokeBorder(painter, disc, L::discSize / 2, L::discBorder, kit::color(shownColor(discOutlineOf)));
    if (const double current = shownShare(currentShareOf); current > 0) {
        const QRectF dot(QPointF(0, 0), QSizeF(L::dotSize, L::dotSize));
        painter.fillPath(kit::capsule(dot.translated(disc.center() - dot.center())), kit::color(L::dotColor.opacity(current)));
    }
}

OnboardingView::OnboardingView(OnboardingFlow& flow, const Animator& animator, QWidget* parent)
    : QWidget(parent), flow_(flow), animator_(animator), shownStep_(flow.step()) {
    setFixedSize(int(L::width), int(L::height));
    auto* layout = stack(new QHBoxLayout(this), 0);
    sidebar_ = new SidebarBackground(this);
    sidebar_->setFixedWidth(int(L::sidebarWidth));
    layout->addWidget(sidebar_);

    // The step and the skip link are layered: the link sits in the corner.
    pane_ = new QWidget(this);
    auto* layers = new QGridLayout(pane_);
    layers->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(pane_);
    content_->setMaximumWidth(int(L::contentMaxWidth + L::contentLeading + L::contentTrailing));
    layers->addWidget(content_, 0, 0);
    outgoing_ = new OutgoingStep(pane_);
    outgoing_->hide();
    auto* corner = stack(new QVBoxLayout, 0);
    corner->setContentsMargins(0, int(L::skipTop), int(L::skipTrailing), 0);
    skip_ = new TextButton(L::skipTitle, L::skipRole, VeltoStyle::fg3, pane_);
    corner->addWidget(skip_);
    layers->addLayout(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(pane_, 1);
    connect(skip_, &QAbstractButton::clicked, this, [this] { flow_.skip(); });

    buildSidebar();
    new QVBoxLayout(content_);
    rebuild();
    for (OnboardingStepRow* row : rows_) row->setShare(1);
    connect(&flow_, &OnboardingFlow::stepChanged, this, [this](int step) { showStep(step); });
    connect(&flow_, &OnboardingFlow::grantChanged, this, [this] { rebuild(); });
    // In place: a press held on the main button across it still lands.
    connect(&flow_, &OnboardingFlow::detailChanged, this, [this] {
        auto detail = flow_.detail();
        if (detail_ && detail)
            detail_->setText(*detail);
        else
            rebuild();
    });
}

OnboardingView::~OnboardingView() = default;

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::color(VeltoStyle::bg1));
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    finishTransition();
}

void OnboardingView::buildSidebar() {
    auto* layout = stack(new QVBoxLayout(sidebar_), 0);
    layout->setContentsMargins(int(L::sidebarLeading), int(L::sidebarTop), int(L::sidebarTrailing), int(L::sidebarBottom));
    auto* brand = stack(new QHBoxLayout, L::brandSpacing);
    brand->addWidget(new MiniBrand(sidebar_));
    brand->addWidget(new kit::Label(L::brandName, L::brandRole, VeltoStyle::fg0, sidebar_), 1);
    layout->addLayout(brand);
    layout->addSpacing(int(L::brandBottom));
    counter_ = new kit::Label("", L::counterRole, VeltoStyle::fg3, sidebar_);
    layout->addWidget(counter_);
    layout->addSpacing(int(L::counterBottom));
    for (const OnboardingStep& step : OnboardingStep::all()) {
        if (!rows_.empty()) layout->addSpacing(int(L::rowSpacing));
        rows_.push_back(new OnboardingStepRow(step.title, sidebar_));
        layout->addWidget(rows_.back());
    }
    layout->addStretch(1);
    auto* divider = new RoundedBox(0, L::dividerColor, std::nullopt, sidebar_);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    auto* note = new kit::Label(L::privacyNote, L::privacyRole, VeltoStyle::fg2, sidebar_);
    note->setLineLimit(0);
    layout->addSpacing(int(L::privacyTop));
    layout->addWidget(note);
}

void OnboardingView::showStep(int step) {
    const AnimationTiming timing = step >= shownStep_ ? L::stepForward : L::stepBack;
    shownStep_ = step;
    finishTransition();
    QPixmap before = content_->grab();
    rebuild();
    static_cast<OutgoingStep*>(outgoing_)->show(std::move(before), content_->geometry());
    outgoing_->stackUnder(skip_);
    incoming_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(incoming_);
    stepAnimation_ = animator_.animate(
        0, 1, timing, [this](double share) { applyTransition(share); }, [this] { settleTransition(); });
}

void OnboardingView::applyTransition(double share) {
    transition_ = share;
    if (incoming_) incoming_->setOpacity(share);
    static_cast<OutgoingStep*>(outgoing_)->setOpacity(1 - share);
    for (OnboardingStepRow* row : rows_) row->setShare(share);
}

void OnboardingView::finishTransition() {
    stepAnimation_.reset();
    settleTransition();
}

void OnboardingView::settleTransition() {
    if (transition_ == 1 && !incoming_) return;
    applyTransition(1);
    content_->setGraphicsEffect(nullptr);  // deletes the effect
    incoming_ = nullptr;
    outgoing_->hide();
}

void OnboardingView::rebuild() {
    const int step = flow_.step();
    const auto& steps = OnboardingStep::all();
    counter_->setText(L::counter(step, int(steps.size())));
    for (int index = 0; index < int(rows_.size()); ++index)
        rows_[index]->changeTo(index < step ? Status::done : index == step ? Status::current : Status::pending);

    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    // Back is one button on every step that has one, so the keyboard and a
    // press held on it stay there through a build (a grant came or went, or
    // Back went to a granted step that moves on again). Else the keyboard
    // goes to the step's main button, unless it was elsewhere (the skip link).
    VeltoGhostButton* back = step >= 1 ? back_ : nullptr;
    QWidget* focus = window()->focusWidget();
    const bool keepsMainFocus = !focus || (content_->isAncestorOf(focus) && focus != back);
    if (focus && keepsMainFocus) focus->clearFocus();
    auto drop = [back](QWidget* widget) {
        if (widget == back) return;
        widget->hide();  // at once: it is deleted only on the next turn of the event loop
        widget->deleteLater();
    };
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) drop(widget);
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                if (inner->widget()) drop(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    back_ = back;
    main_ = continue_ = nullptr;
    granted_ = note_ = detail_ = nullptr;

    layout->setContentsMargins(int(L::contentLeading), int(L::contentTop), int(L::contentTrailing), int(L::contentBottom));
    layout->setSpacing(0);
    const OnboardingStep& current = flow_.currentStep();
    if (current.systemImage) {
        layout->addWidget(new IconTile(*current.systemImage, content_), 0, Qt::AlignLeft);
        layout->addSpacing(int(L::iconBottom));
    }
    title_ = new kit::Label(current.title, L::titleRole, VeltoStyle::fg0, content_);
    title_->setLineLimit(0);
    layout->addWidget(title_);
    layout->addSpacing(int(L::titleBottom));
    auto* body = new kit::Label(current.body, L::bodyRole, VeltoStyle::fg1, content_);
    body->setLineLimit(0);
    body->setMaximumTextWidth(L::contentMaxWidth);
    layout->addWidget(body);
    if (auto detail = flow_.detail()) {
        layout->addSpacing(int(L::detailTop));
        auto* card = new RoundedBox(L::detailRadius, L::detailFill, L::detailOutline, content_);
        auto* cardRow = stack(new QHBoxLayout(card), L::detailSpacing);
        cardRow->setContentsMargins(int(L::detailInset), int(L::detailInset), int(L::detailInset), int(L::detailInset));
        // The sparkle stands on the first line of the hint.
        auto* sparkle = new SymbolView(L::sparkleSymbol, L::sparkleSize, L::sparkleColor, FontWeight::medium, card);
        sparkle->setFixedHeight(int(std::ceil(kit::lineMetrics(L::detailRole).height)));
        cardRow->addWidget(sparkle, 0, Qt::AlignTop);
        detail_ = new kit::Label(*detail, L::detailRole, L::detailText, card);
        detail_->setLineLimit(0);
        detail_->setMaximumTextWidth(L::contentMaxWidth);
        cardRow->addWidget(detail_, 1);
        layout->addWidget(card);
    }
    layout->addSpacing(int(L::controlsTop));
    auto* controls = new QHBoxLayout();
    controls->setSpacing(int(L::controlsSpacing));
    if (step >= 1) {
        if (!back_) {
            back_ = new VeltoGhostButton(L::backTitle, content_);
            connect(back_, &QAbstractButton::clicked, this, [this] { flow_.stepBack(); });
        }
        controls->addWidget(back_);
    }
    const auto grant = flow_.grantStatus(current.kind);
    if (grant && *grant) {
        auto* pill = new RoundedBox(RoundedBox::capsule, L::grantedFill, std::nullopt, content_);
        auto* pillRow = stack(new QHBoxLayout(pill), L::grantedSpacing);
        pillRow->setContentsMargins(int(L::grantedInsetHorizontal), int(L::grantedInsetVertical), int(L::grantedInsetHorizontal),
                                    int(L::grantedInsetVertical));
        pillRow->addWidget(new SymbolView(L::grantedSymbol, L::grantedSymbolSize, L::grantedColor, FontWeight::regular, pill));
        granted_ = new kit::Label(L::grantedTitle, L::grantedRole, L::grantedColor, pill);
        pillRow->addWidget(granted_);
        controls->addWidget(pill);
        continue_ = new VeltoPrimaryButton(L::continueTitle, content_);
        connect(continue_, &QAbstractButton::clicked, this, [this] { flow_.advance(); });
        controls->addWidget(continue_);
    } else {
        main_ = new VeltoPrimaryButton(current.cta, content_);
        // The step on screen when the button was built, whatever comes later.
        connect(main_, &QAbstractButton::clicked, this, [this, shown = current] { flow_.performAction(shown); });
        controls->addWidget(main_);
        if (current.kind == OnboardingStep::Kind::welcome) {
            note_ = new kit::Label(L::welcomeNote, L::welcomeNoteRole, VeltoStyle::fg3, content_);
            controls->addWidget(note_);
        }
    }
    controls->addStretch(1);
    layout->addLayout(controls);
    layout->addStretch(1);
    if (keepsMainFocus) {
        // Shown now, not on the layout's next turn: a window activated
        // before would find its focus hidden and hand it to the first stop,
        // the skip link.
        QWidget* kept = main_ ? main_ : continue_;
        kept->show();
        kept->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace velto
