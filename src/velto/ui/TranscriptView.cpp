#include "velto/ui/TranscriptView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/TranscriptPopupLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/TextView.h"

namespace velto {

using L = TranscriptPopupLayout;

// The close ("xmark") and Copy buttons, painted.
class PopupButton : public QAbstractButton {
public:
    enum class Style { close, copy };

    PopupButton(Style style, QWidget* parent) : QAbstractButton(parent), style_(style) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (style_ == Style::close) {
            setFixedSize(int(L::closeFrame), int(L::closeFrame));
            return;
        }
        setText(L::copyTitle);
        const double content = L::copySymbolRole.size + L::copySpacing + kit::textWidth(L::copyTitle, L::copyTitleRole);
        const double line = std::max(L::copySymbolRole.size, kit::lineMetrics(L::copyTitleRole).height);
        setFixedSize(int(std::ceil(content + 2 * L::copyPaddingHorizontal)), int(std::ceil(line + 2 * L::copyPaddingVertical)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (style_ == Style::close) {
            QRectF mark(0, 0, L::closeRole.size, L::closeRole.size);
            mark.moveCenter(QRectF(rect()).center());
            kit::drawSymbol(painter, L::closeSymbol, mark, kit::color(L::closeColor), L::closeRole.weight);
            return;
        }
        const QRectF bounds = rect();
        painter.fillPath(kit::roundedRect(bounds, L::copyCornerRadius), kit::gradient(L::sonicGradient, bounds));
        kit::strokeBorder(painter, bounds, L::copyCornerRadius, L::copyBorderWidth, kit::color(L::copyBorder));
        const QColor foreground = kit::color(L::copyForeground);
        const double symbol = L::copySymbolRole.size;
        kit::drawSymbol(painter, L::copySymbol, QRectF(L::copyPaddingHorizontal, (height() - symbol) / 2, symbol, symbol), foreground,
                        L::copySymbolRole.weight);
        kit::drawTextLine(
            painter,
            QPointF(L::copyPaddingHorizontal + symbol + L::copySpacing, (height() - kit::lineMetrics(L::copyTitleRole).height) / 2),
            L::copyTitle, L::copyTitleRole, foreground);
    }

private:
    Style style_;
};

TranscriptView::TranscriptView(QWidget* parent) : QWidget(parent), shadow_(L::shadowColor, L::shadowRadius, QPointF(0, L::shadowOffsetY)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int margin = int(L::outerPadding + L::innerPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(int(L::rowSpacing));

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new kit::Label(L::headerTitle, L::headerRole, L::headerColor, this));
    header->addStretch();
    closeButton_ = new PopupButton(PopupButton::Style::close, this);
    closeButton_->setObjectName("closeButton");
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    header->addWidget(closeButton_);
    column->addLayout(header);

    transcript_ = new kit::TextView(L::transcriptRole, L::transcriptColor, this);
    transcript_->setObjectName("transcriptText");
    transcript_->setHeightLimit(0);  // until fitted: nothing is measured for a layout before then
    column->addWidget(transcript_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(0);
    footer->addWidget(new kit::Label(L::hint, L::hintRole, L::hintColor, this));
    footer->addStretch();
    copyButton_ = new PopupButton(PopupButton::Style::copy, this);
    copyButton_->setObjectName("copyButton");
    connect(copyButton_, &QAbstractButton::clicked, this, [this] { copy(); });
    footer->addWidget(copyButton_);
    column->addLayout(footer);
    // The popup opens on the transcript, where no key pressed in passing closes it.
    transcript_->setFocus(Qt::OtherFocusReason);
}

void TranscriptView::setContent(std::string text, std::function<void()> onCopy, std::function<void()> onDismiss) {
    text_ = std::move(text);
    onCopy_ = std::move(onCopy);
    onDismiss_ = std::move(onDismiss);
    transcript_->setText(L::transcriptRowText(text_));
    updateGeometry();
}

QString TranscriptView::shownText() const {
    return transcript_->text();
}

QSize TranscriptView::fittingSize(int maximumHeight) {
    const int width = int(L::panelWidth);
    const int textWidth = width - int(2 * (L::outerPadding + L::innerPadding));
    const int chrome = layout()->totalHeightForWidth(width) - transcript_->heightForWidth(textWidth);
    transcript_->setHeightLimit(std::max(transcript_->lineHeight(1), maximumHeight - chrome));
    return {width, heightForWidth(width)};
}

void TranscriptView::copy() {
    if (onCopy_) onCopy_();
}

void TranscriptView::dismiss() {
    if (onDismiss_) onDismiss_();
}

int TranscriptView::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

QSize TranscriptView::sizeHint() const {
    int width = int(L::panelWidth);
    return {width, heightForWidth(width)};
}

QPainterPath TranscriptView::outline() const {
    return kit::roundedRect(kit::inset(rect(), L::outerPadding), L::cornerRadius);
}

void TranscriptView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = kit::inset(rect(), L::outerPadding);
    const QPainterPath shape = outline();
    shadow_.paint(painter, shape);
    painter.fillPath(shape, kit::color(L::cardFill));
    kit::strokeBorder(painter, card, L::cornerRadius, L::cardBorderWidth, kit::color(L::cardBorder));
}

}  // namespace velto
