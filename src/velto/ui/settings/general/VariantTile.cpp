#include "velto/ui/settings/general/VariantTile.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/settings/general/OverlayVariantTexts.h"
#include "velto/core/settings/general/VariantTileLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/general/IndicatorPreview.h"

namespace velto {

namespace {

using L = VariantTileLayout;

// The "STREAMING" badge beside the title.
class StreamingBadge : public QWidget {
public:
    explicit StreamingBadge(QWidget* parent) : QWidget(parent) {
        setObjectName("streamingBadge");
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override {
        return {int(std::ceil(kit::textWidth(L::badgeText, L::badgeRole) + 2 * L::badgeInsetHorizontal)),
                int(std::ceil(kit::lineMetrics(L::badgeRole).height + 2 * L::badgeInsetVertical))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::roundedRect(rect(), L::badgeCornerRadius), kit::color(L::badgeFill));
        kit::drawTextLine(painter, QPointF(L::badgeInsetHorizontal, L::badgeInsetVertical), L::badgeText, L::badgeRole,
                          kit::color(L::badgeColor));
    }
};

}  // namespace

VariantTile::VariantTile(OverlayVariant variant, QWidget* parent) : QAbstractButton(parent), variant_(variant) {
    setObjectName(QStringLiteral("variantTile.%1").arg(QString::fromUtf8(rawValue(variant).data(), qsizetype(rawValue(variant).size()))));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The content sits on a child of its own, so that fading it leaves the
    // fill and border the tile paints at full strength.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    const int padding = int(L::padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(L::spacing));
    column->addWidget(new IndicatorPreview(variant, content_));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(int(L::titleRowSpacing));
    auto* title = new kit::Label(std::string(variantTitle(variant)), L::titleRole, L::titleColor, content_);
    title->setObjectName("title");
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    badge_ = new StreamingBadge(content_);
    badge_->hide();
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* description = new kit::Label(std::string(variantDescription(variant)), L::descriptionRole, L::descriptionColor, content_);
    description->setObjectName("description");
    description->setLineLimit(L::descriptionMaxLines);
    // Aligned, so that its wrapped lines decide its height.
    column->addWidget(description, 0, Qt::AlignTop);

    fade_ = new QGraphicsOpacityEffect(content_);
    fade_->setOpacity(L::disabledOpacity);
    fade_->setEnabled(false);
    content_->setGraphicsEffect(fade_);
}

void VariantTile::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VariantTile::setDisabled(bool disabled) {
    if (disabled == disabled_) return;
    disabled_ = disabled;
    setEnabled(!disabled);
    badge_->setVisible(disabled);
    fade_->setEnabled(disabled);
    kit::plainToolTip(this, disabled ? L::disabledToolTip : "");
    updateGeometry();
    update();
}

void VariantTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::cornerRadius), kit::color(L::fill(selected_, hovered_, disabled_)));
    kit::strokeBorder(painter, bounds, L::cornerRadius, L::borderLineWidth(selected_), kit::color(L::borderColor(selected_)));
}

void VariantTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (disabled_) return;
    hovered_ = true;
    update();
}

void VariantTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (disabled_) return;
    hovered_ = false;
    update();
}

}  // namespace velto
