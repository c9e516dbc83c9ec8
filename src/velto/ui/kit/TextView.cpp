#include "velto/ui/kit/TextView.h"

#include <QFontMetricsF>
#include <QMimeData>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "velto/core/kit/TextSpans.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Text.h"

namespace velto::kit {

namespace {
// The state of a block whose piece runs on into the next one: the line
// feed between them is the view's, not the text's.
constexpr int runsOn = 1;
}  // namespace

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
}

void TextView::setText(std::string_view text) {
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const auto pieces = textSpans(whole, pieceLimit);
    QString shown;
    shown.reserve(whole.size() + qsizetype(pieces.size()));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) shown += u'\n';
        shown += QStringView(whole).sliced(pieces[i].begin, pieces[i].end - pieces[i].begin);
    }
    setPlainText(shown);
    QTextBlock block = document()->begin();
    for (const TextSpan& piece : pieces) {
        if (!piece.lineEnd) block.setUserState(runsOn);
        block = block.next();
    }
    measured_.clear();
    updateGeometry();
}

QString TextView::text() const {
    return textBetween(0, document()->characterCount() - 1);
}

QString TextView::textBetween(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const int separator = block.position() + block.length() - 1;
        const int begin = std::max(from, block.position()), end = std::min(to, separator);
        if (end > begin) text += QStringView(block.text()).sliced(begin - block.position(), end - begin);
        if (to > separator && block.userState() != runsOn) text += u'\n';
    }
    return text;
}

QMimeData* TextView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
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
