#include "velto/ui/kit/TextView.h"

#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Text.h"

namespace velto::kit {

TextView::TextView(const TextRole& role, Rgba color, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollBars(*this);
    document()->setDocumentMargin(0);
    setFont(kit::font(role));
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, kit::color(color));
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    // Its least is a line: its hint follows a width it may not have been given yet.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Until its owner says: a text taller than the screen scrolls anyway.
    heightLimit_ = screen() ? screen()->availableGeometry().height() : 1024;
    spans_ = textSpans(text_, pieceLimit);
}

void TextView::setText(std::string_view text) {
    text_ = QString::fromUtf8(text.data(), qsizetype(text.size()));
    spans_ = textSpans(text_, pieceLimit);
    QString shown;
    shown.reserve(text_.size() + qsizetype(spans_.size()));
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        if (i > 0) shown += u'\n';
        shown += QStringView(text_).sliced(spans_[i].begin, spans_[i].end - spans_[i].begin);
    }
    setPlainText(shown);
    measured_.clear();
    updateGeometry();
}

// Each block holds one piece, so a place in a block is that far into its
// piece; the end of a block lies before the line end that follows the
// piece, the start of the next after it, and no place falls inside one.
qsizetype TextView::textOffset(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return position <= 0 ? 0 : text_.size();
    const TextSpan& piece = spans_[std::min(std::size_t(block.blockNumber()), spans_.size() - 1)];
    return piece.begin + std::clamp<qsizetype>(position - block.position(), 0, piece.end - piece.begin);
}

QString TextView::textBetween(int from, int to) const {
    const qsizetype begin = textOffset(from), end = textOffset(to);
    return end > begin ? text_.sliced(begin, end - begin) : QString();
}

QMimeData* TextView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

// A press on the selection would arm Qt's drag of it, and a drag that starts
// on X11 can hold the pointer for good; nothing takes the text by dragging,
// so the press starts a new selection as it would anywhere else. Shift
// extends the selection and other buttons keep it for the menu.
void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers() != Qt::ShiftModifier && textCursor().hasSelection()) {
        // Setting the cursor brings it into view; the press is where the text was.
        const int top = verticalScrollBar()->value();
        setTextCursor(cursorForPosition(event->position().toPoint()));
        verticalScrollBar()->setValue(top);
    }
    QPlainTextEdit::mousePressEvent(event);
}

void TextView::setHeightLimit(int limit) {
    limit = std::max(limit, 0);
    if (limit == heightLimit_) return;
    heightLimit_ = limit;
    updateGeometry();
}

int TextView::heightForWidth(int width) const {
    return std::min(needed(width), heightLimit_);
}

bool TextView::scrolls() const {
    return needed(width()) > heightLimit_;
}

// Lays the blocks out as the document's own layout does, on layouts of its
// own, and stops once past the limit: the cost is that of what fits. Layouts
// ask again and again at a few widths, so a few answers are kept.
int TextView::needed(int width) const {
    for (const Measure& known : measured_)
        if (known.width == width && (known.height <= known.limit || heightLimit_ <= known.limit))
            return std::min(known.height, heightLimit_ + 1);
    const QMargins frame = contentsMargins();
    const double margin = document()->documentMargin();
    const double lineWidth = std::max(0.0, double(width - frame.left() - frame.right()) - 2 * margin);
    const double limit = double(heightLimit_ - frame.top() - frame.bottom());
    const QTextOption option = document()->defaultTextOption();
    double height = 2 * margin;
    for (QTextBlock block = document()->begin(); block.isValid() && height <= limit; block = block.next()) {
        QTextLayout layout(block.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && height <= limit; line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            height += line.height();
            if (line.leading() < 0) height += std::ceil(line.leading());
        }
        layout.endLayout();
    }
    // The view finds its text fits when it is a point lower than its viewport.
    const int result = int(std::min(std::ceil(height) + 1, limit + 1)) + frame.top() + frame.bottom();
    std::erase_if(measured_, [width](const Measure& known) { return known.width == width; });
    if (measured_.size() == 4) measured_.erase(measured_.begin());
    measured_.push_back({width, heightLimit_, result});
    return result;
}

QSize TextView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : QPlainTextEdit::sizeHint().width();
    return {width, heightForWidth(width)};
}

int TextView::lineHeight(double lines) const {
    return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing())) + contentsMargins().top() + contentsMargins().bottom();
}

QSize TextView::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), std::min(lineHeight(1), heightLimit_)};
}

}  // namespace velto::kit
