#include "velto/ui/TranscriptView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "velto/core/TranscriptPopupLayout.h"

namespace velto {

namespace {

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

QFont systemFont(double pointSize, QFont::Weight weight, bool monospaced = false) {
    QFont font = monospaced ? QFont("monospace") : QFont();
    if (monospaced) font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* makeLabel(const QString& text, const QFont& font, double opacity, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(opacity));
    label->setPalette(palette);
    return label;
}

}  // namespace

// The close ("xmark") and Copy buttons, painted.
class PopupButton : public QAbstractButton {
public:
    enum class Style { close, copy };

    PopupButton(Style style, QWidget* parent) : QAbstractButton(parent), style_(style) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        if (style_ == Style::close) {
            setFixedSize(20, 20);
        } else {
            setText("Copy");
            QFontMetrics metrics(systemFont(12, QFont::DemiBold));
            // Icon 10 + spacing 6 + label, padded 12 horizontally and 6 vertically.
            setFixedSize(12 + 10 + 6 + metrics.horizontalAdvance(text()) + 12, 6 + metrics.height() + 6);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (style_ == Style::close) {
            painter.setPen(QPen(white(0.4), 1.4, Qt::SolidLine, Qt::RoundCap));
            QRectF mark(QPointF(0, 0), QSizeF(7, 7));
            mark.moveCenter(QRectF(rect()).center());
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        QLinearGradient gradient = TranscriptView::sonicGradient();
        gradient.setCoordinateMode(QGradient::ObjectMode);
        painter.fillPath(shape, gradient);
        painter.setPen(QPen(white(0.18), 0.5));
        painter.drawPath(shape);

        // "doc.on.doc": two overlapping pages.
        painter.setPen(QPen(Qt::white, 1.2));
        QRectF back(12, height() / 2.0 - 5, 7, 8), front(15, height() / 2.0 - 2, 7, 8);
        painter.drawRoundedRect(back, 1.5, 1.5);
        painter.setBrush(QColor(0x85, 0x5c, 0xdb));
        painter.drawRoundedRect(front, 1.5, 1.5);
        painter.setFont(systemFont(12, QFont::DemiBold));
        painter.drawText(QRectF(12 + 10 + 6, 0, width() - 12 - 10 - 6 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Style style_;
};

TranscriptView::TranscriptView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int margin = int(TranscriptPopupLayout::outerPadding) + 20;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    QLabel* title = makeLabel("TRANSCRIPT", systemFont(10, QFont::DemiBold), 0.45, this);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    closeButton_ = new PopupButton(PopupButton::Style::close, this);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    header->addWidget(closeButton_);
    column->addLayout(header);

    transcript_ = makeLabel({}, systemFont(15, QFont::Normal), 0.94, this);
    transcript_->setWordWrap(true);
    transcript_->setTextFormat(Qt::PlainText);
    transcript_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    transcript_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    column->addWidget(transcript_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(0);
    footer->addWidget(makeLabel("esc to dismiss   ·   ↵ to copy", systemFont(10, QFont::Normal, true), 0.32, this));
    footer->addStretch();
    copyButton_ = new PopupButton(PopupButton::Style::copy, this);
    connect(copyButton_, &QAbstractButton::clicked, this, [this] { copy(); });
    footer->addWidget(copyButton_);
    column->addLayout(footer);
}

const QLinearGradient& TranscriptView::sonicGradient() {
    static const QLinearGradient gradient = [] {
        QLinearGradient g(QPointF(0, 0), QPointF(1, 1));
        g.setColorAt(0, QColor::fromRgbF(0.36f, 0.68f, 0.85f));
        g.setColorAt(0.5, QColor::fromRgbF(0.52f, 0.36f, 0.86f));
        g.setColorAt(1, QColor::fromRgbF(0.78f, 0.40f, 0.66f));
        return g;
    }();
    return gradient;
}

void TranscriptView::setContent(std::string text, std::function<void()> onCopy, std::function<void()> onDismiss) {
    text_ = std::move(text);
    onCopy_ = std::move(onCopy);
    onDismiss_ = std::move(onDismiss);
    transcript_->setText(QString::fromStdString(TranscriptPopupLayout::transcriptRowText(text_)));
    updateGeometry();
}

QString TranscriptView::shownText() const { return transcript_->text(); }

void TranscriptView::copy() {
    if (onCopy_) onCopy_();
}

void TranscriptView::dismiss() {
    if (onDismiss_) onDismiss_();
}

int TranscriptView::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize TranscriptView::sizeHint() const {
    int width = int(TranscriptPopupLayout::panelWidth);
    return {width, heightForWidth(width)};
}

void TranscriptView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pad = TranscriptPopupLayout::outerPadding;
    QRectF card = QRectF(rect()).adjusted(pad, pad, -pad, -pad);

    // The shadow falls into the margin, softest at its edge.
    for (int step = int(pad); step > 0; --step) {
        QPainterPath halo;
        halo.addRoundedRect(card.adjusted(-step, -step + 4, step, step + 4), 12 + step, 12 + step);
        painter.fillPath(halo, QColor::fromRgbF(0, 0, 0, float(0.55 / (pad * 2))));
    }

    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, QColor::fromRgbF(0.105f, 0.107f, 0.117f));
    // The inner border: a one-point line just inside the card's edge.
    painter.setPen(QPen(white(0.08), 1));
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    painter.drawPath(border);
}

}  // namespace velto
