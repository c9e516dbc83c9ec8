#include "velto/ui/settings/engines/EngineCardView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/kit/StatGlossary.h"
#include "velto/core/settings/engines/EngineCardLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/engines/EngineStatusIcon.h"

namespace velto {

namespace {

using L = EngineCardLayout;

// The engine's tile: the chip symbol over a plain or gradient square.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) {
        setObjectName("iconTile");
        setFixedSize(int(L::tileSize), int(L::tileSize));
    }
    void setCardState(EngineCardState state) {
        state_ = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.fillPath(kit::roundedRect(bounds, L::tileCornerRadius), kit::brush(L::tileFillFor(state_), bounds));
        kit::strokeBorder(painter, bounds, L::tileCornerRadius, L::tileBorderWidth, kit::color(L::tileBorder));
        const double size = L::tileSymbolSize;
        kit::drawSymbol(painter, L::tileSymbol, QRectF((width() - size) / 2, (height() - size) / 2, size, size),
                        kit::color(L::tileSymbolColorFor(state_)), L::tileSymbolWeight);
    }

private:
    EngineCardState state_ = EngineCardState::available;
};

// A button without chrome: a small symbol and a title in one colour.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const char* name, std::string symbol, std::string title, Rgba color, const char* toolTip, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), title_(std::move(title)), color_(color) {
        setObjectName(name);
        setText(QString::fromStdString(title_));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        kit::plainToolTip(this, toolTip);
    }
    QSize sizeHint() const override {
        const double content = L::linkSymbolRole.size + L::linkSpacing + kit::textWidth(title_, L::linkTitleRole);
        const double height = std::max(L::linkSymbolRole.size, kit::lineMetrics(L::linkTitleRole).height);
        return {int(std::ceil(content + 2 * L::linkInsetHorizontal)), int(std::ceil(height + 2 * L::linkInsetVertical))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = kit::color(color_);
        const double symbol = L::linkSymbolRole.size;
        kit::drawSymbol(painter, symbol_, QRectF(L::linkInsetHorizontal, (height() - symbol) / 2, symbol, symbol), color,
                        L::linkSymbolRole.weight);
        const double textHeight = kit::lineMetrics(L::linkTitleRole).height;
        kit::drawTextLine(painter, QPointF(L::linkInsetHorizontal + symbol + L::linkSpacing, (height() - textHeight) / 2), title_,
                          L::linkTitleRole, color);
    }

private:
    std::string symbol_;
    std::string title_;
    Rgba color_;
};

kit::Label* label(std::string text, const TextRole& role, Rgba color, QWidget* parent) {
    return new kit::Label(std::move(text), role, color, parent);
}

QHBoxLayout* row(double spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return layout;
}

}  // namespace

EngineCardView::EngineCardView(EngineDescriptor descriptor, const Animator& animator, QWidget* parent)
    : QWidget(parent), descriptor_(std::move(descriptor)) {
    setObjectName(QString("engineCard:") + QString::fromUtf8(rawValue(descriptor_.id).data(), qsizetype(rawValue(descriptor_.id).size())));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* body = new QHBoxLayout(this);
    const int inset = int(L::padding);
    body->setContentsMargins(inset, inset, inset, inset);
    body->setSpacing(int(L::columnSpacing));

    iconTile_ = new IconTile(this);
    body->addWidget(iconTile_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(int(L::textSpacing));
    auto* titleRow = row(L::titleSpacing);
    titleRow->addWidget(label(descriptor_.familyName, L::familyNameRole, L::familyNameColor, this));
    titleRow->addWidget(label(descriptor_.vendor, L::vendorRole, L::vendorColor, this));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(label(descriptor_.runtime, L::runtimeRole, L::runtimeColor, this));
    auto* summary = label(descriptor_.summary, L::summaryRole, L::summaryColor, this);
    summary->setLineLimit(0);
    summary->setMaximumTextWidth(L::summaryMaxWidth);
    texts->addSpacing(int(L::summaryExtraTop));
    texts->addWidget(summary, 0, Qt::AlignTop);  // aligned: its wrapped lines decide its height
    auto* badges = row(L::badgeSpacing);
    for (const EngineBadge& badge : descriptor_.badges) badges->addWidget(new VeltoBadge(badge.label, badge.tone, this));
    badges->addStretch(1);
    texts->addSpacing(int(L::badgeExtraTop));
    texts->addLayout(badges);
    auto* statusRow = row(L::statusSpacing);
    statusIcon_ = new EngineStatusIcon(animator, this);
    statusRow->addWidget(statusIcon_);
    statusText_ = label({}, L::statusTextRole, VeltoStyle::fg1, this);
    statusText_->setObjectName("statusText");
    statusRow->addWidget(statusText_, 1);
    texts->addSpacing(int(L::statusExtraTop));
    texts->addLayout(statusRow);
    body->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(int(L::trailingSpacing));
    actions_ = new QVBoxLayout;
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(int(L::actionSpacing));
    hybridButton_ = new LinkButton("hybridDownloadButton", L::hybridSymbol, L::hybridTitle, L::hybridColor, L::hybridToolTip, this);
    connect(static_cast<QAbstractButton*>(hybridButton_), &QAbstractButton::clicked, this, [this] { onDownloadOnly(); });
    deleteButton_ = new LinkButton("deleteButton", L::deleteSymbol, L::deleteTitle, L::deleteColor, L::deleteToolTip, this);
    connect(static_cast<QAbstractButton*>(deleteButton_), &QAbstractButton::clicked, this, [this] { onDelete(); });
    actions_->addWidget(hybridButton_, 0, Qt::AlignRight);
    actions_->addWidget(deleteButton_, 0, Qt::AlignRight);
    trailing->addLayout(actions_);
    trailing->addWidget(makeStatsLine(), 0, Qt::AlignRight);
    trailing->addStretch(1);
    body->addLayout(trailing);

    setState(EngineCardState::available, ModelStatus::notDownloaded(), EnginePreference::appleSpeech);
}

QWidget* EngineCardView::makeStatsLine() {
    auto* line = new QWidget(this);
    auto* cells = row(L::statSpacing);
    line->setLayout(cells);
    for (const auto& [key, value] : L::stats(descriptor_)) {
        auto* cell = new QWidget(line);
        cell->setObjectName(QString::fromStdString("stat:" + key));
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(int(L::statCellSpacing));
        for (auto* text : {label(key, L::statKeyRole, L::statKeyColor, cell), label(value, L::statValueRole, L::statValueColor, cell)}) {
            text->setHorizontalAlignment(Qt::AlignRight);
            stack->addWidget(text, 0, Qt::AlignRight);
        }
        kit::plainToolTip(cell, StatGlossary::definition(key));
        cells->addWidget(cell);
    }
    return line;
}

void EngineCardView::setState(EngineCardState cardState, const ModelStatus& status, EnginePreference liveEngine) {
    cardState_ = cardState;
    static_cast<IconTile*>(iconTile_)->setCardState(cardState);
    const EngineStatusLine line = L::statusLine(descriptor_.id, cardState, status, liveEngine);
    statusIcon_->setIcon(line.symbol, line.iconColor);
    statusText_->setText(line.text);
    statusText_->setColor(line.textColor);

    const EnginePrimaryAction action = L::primaryAction(cardState);
    if (!primary_ || primary_->title() != action.title) {
        VeltoButton* gone = primary_;
        primary_ = new VeltoButton(action.title, action.symbol, action.kind, L::primarySize, this);
        primary_->setObjectName("primaryAction");
        if (action.selects) connect(primary_, &QAbstractButton::clicked, this, [this] { onSelect(); });
        actions_->insertWidget(0, primary_, 0, Qt::AlignRight);
        if (gone) {
            // The keyboard stays on the card's action, where the next one takes it.
            if (gone->hasFocus() && action.enabled) {
                primary_->show();
                primary_->setFocus(Qt::OtherFocusReason);
            }
            // It may be the button whose click led here.
            actions_->removeWidget(gone);
            gone->setObjectName({});
            gone->hide();
            gone->deleteLater();
        }
    }
    primary_->setEnabled(action.enabled);
    hybridButton_->setVisible(L::showsHybridDownload(descriptor_.id, cardState, status, liveEngine));
    deleteButton_->setVisible(L::showsDelete(descriptor_.id, status));
    update();
}

void EngineCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::cornerRadius), kit::brush(L::cardFill(hovered_), bounds));
    kit::strokeBorder(painter, bounds, L::cornerRadius, L::borderWidth, kit::color(L::cardBorder(cardState_)));
}

void EngineCardView::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void EngineCardView::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void EngineCardView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void EngineCardView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) onSelect();
}

}  // namespace velto
