#pragma once

#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/core/kit/TextRole.h"

namespace velto::kit {

// Plain text in a text role and a palette colour, painted by the kit (so
// fractional sizes, tracking and extra line spacing are exact, and markup
// in outside text is never interpreted). By default one line, cut at the
// tail when narrower than the text; setLineLimit(0) wraps without limit.
class Label : public QWidget {
    Q_OBJECT

public:
    enum class Truncation { tail, head };

    Label(std::string text, const TextRole& role, Rgba color, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const TextRole& role() const { return role_; }
    void setRole(const TextRole& role);
    Rgba color() const { return color_; }
    void setColor(Rgba color);

    // At most `maxLines` lines (0: no limit); a longer text is cut at the
    // tail or, keeping its end, at the head.
    void setLineLimit(std::size_t maxLines, Truncation truncation = Truncation::tail);
    // Lines never grow wider than this, however wide the label is.
    void setMaximumTextWidth(double width);
    // Qt::AlignLeft (default), Qt::AlignHCenter or Qt::AlignRight.
    void setHorizontalAlignment(Qt::Alignment alignment);

    // The lines shown at a width.
    std::vector<std::string> lines(double width) const;
    // Height of that many lines with the role's extra line spacing.
    double linesHeight(std::size_t count) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    std::size_t lineLimit() const;
    double clamped(double width) const;
    // The widths of the paragraphs the lines can show, measured once.
    const ParagraphWidths& paragraphs() const;
    std::size_t lineCount(double width) const;

    std::string text_;
    TextRole role_;
    Rgba color_;
    std::size_t maxLines_ = 1;
    Truncation truncation_ = Truncation::tail;
    double maximumTextWidth_ = 0;  // 0: none
    Qt::Alignment alignment_ = Qt::AlignLeft;
    // The lines last laid out at a few widths: layouts ask again and again,
    // in turn, at the widths of the hint, the minimum and the label.
    mutable std::vector<std::pair<double, std::vector<std::string>>> shown_;
    mutable std::optional<ParagraphWidths> paragraphs_;
    mutable std::optional<QSize> hint_;
};

}  // namespace velto::kit
