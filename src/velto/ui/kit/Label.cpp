#include "velto/ui/kit/Label.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "velto/core/kit/TextTruncation.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto::kit {

namespace {
// The widest a label asks to be: far wider than any text of the interface, and no longer a text
// is measured for it.
constexpr double widestHint = 2048;
}  // namespace

Label::Label(std::string text, const TextRole& role, Rgba color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), role_(role), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    changed();
}

void Label::setRole(const TextRole& role) {
    role_ = role;
    changed();
}

void Label::setColor(Rgba color) {
    color_ = color;
    update();
}

void Label::setLineLimit(std::size_t maxLines, Truncation truncation) {
    maxLines_ = maxLines;
    truncation_ = truncation;
    // A wrapping label takes the height its lines need at the width it gets,
    // which a fixed height (that of the unwrapped text) would cut.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(maxLines != 1 ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(maxLines != 1);
    setSizePolicy(policy);
    changed();
}

void Label::setMaximumTextWidth(double width) {
    maximumTextWidth_ = width;
    changed();
}

void Label::setHorizontalAlignment(Qt::Alignment alignment) {
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Label::changed() {
    shown_.clear();
    paragraphs_.reset();
    hint_.reset();
    updateGeometry();
    update();
}

std::size_t Label::lineLimit() const {
    return maxLines_ == 0 ? std::size_t(-1) : maxLines_;
}

double Label::clamped(double width) const {
    return maximumTextWidth_ > 0 ? std::min(width, maximumTextWidth_) : width;
}

std::vector<std::string> Label::lines(double width) const {
    width = clamped(width);
    for (const auto& [at, lines] : shown_)
        if (at == width) return lines;
    const TextMeasure measure = textMeasure(role_);
    auto lines = truncation_ == Truncation::head ? headTruncatedLines(text_, width, lineLimit(), measure)
                                                 : tailTruncatedLines(text_, width, lineLimit(), measure);
    if (shown_.size() == 4) shown_.erase(shown_.begin());
    shown_.emplace_back(width, lines);
    return lines;
}

const ParagraphWidths& Label::paragraphs() const {
    if (!paragraphs_)
        paragraphs_ = widestParagraph(text_, maximumTextWidth_ > 0 ? maximumTextWidth_ : widestHint, lineLimit(),
                                      truncation_ == Truncation::head, textMeasure(role_));
    return *paragraphs_;
}

std::size_t Label::lineCount(double width) const {
    width = clamped(width);
    // Where each paragraph fits on a line, or one wider than the widest hint takes the lines
    // left, the count is known without laying them out: layouts ask at the hint's width, and a
    // long text costs its lines there.
    const ParagraphWidths& measured = paragraphs();
    if (!measured.pastLimit && width >= measured.widest) return measured.measured;
    if (measured.pastLimit && width <= measured.widest && measured.measured + 1 >= lineLimit()) return lineLimit();
    return lines(width).size();
}

double Label::linesHeight(std::size_t count) const {
    const std::size_t shown = std::max<std::size_t>(count, 1);  // an empty label keeps one line's height
    return double(shown) * lineMetrics(role_).height + double(shown - 1) * role_.lineSpacing;
}

QSize Label::sizeHint() const {
    if (hint_) return *hint_;
    // The width of the paragraphs its lines can show, unwrapped.
    const int whole = int(std::ceil(paragraphs().widest));
    hint_ = QSize(whole, hasHeightForWidth() ? heightForWidth(whole) : int(std::ceil(linesHeight(1))));
    return *hint_;
}

// Narrower than the text is allowed: the text is cut then.
QSize Label::minimumSizeHint() const {
    return {0, int(std::ceil(linesHeight(1)))};
}

int Label::heightForWidth(int width) const {
    return int(std::ceil(linesHeight(lineCount(width))));
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto shown = lines(width());
    const LineMetrics metrics = lineMetrics(role_);
    double y = (height() - linesHeight(shown.size())) / 2;
    const QColor pen = kit::color(color_);
    for (const auto& line : shown) {
        double x = 0;
        if (alignment_ & (Qt::AlignHCenter | Qt::AlignRight)) {
            const double free = width() - textWidth(line, role_);
            x = alignment_ & Qt::AlignHCenter ? free / 2 : free;
        }
        drawTextLine(painter, QPointF(x, y), line, role_, pen);
        y += metrics.height + role_.lineSpacing;
    }
}

}  // namespace velto::kit
