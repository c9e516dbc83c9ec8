#pragma once

#include <QPlainTextEdit>
#include <string_view>
#include <vector>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/TextSpans.h"

namespace velto::kit {

// Read-only plain text the user can select and copy, in a text role and a
// palette colour on a transparent ground, for texts of any length such as a
// transcript. Only the lines in view are laid out: the text is held in
// pieces of bounded length (TextSpans) and scrolls inside the view, so a
// long text costs what shows of it. The view asks for the height its text
// needs at its width, up to a limit its owner sets; a copied selection holds
// the characters of the text it spans, line ends as they were, without the
// cuts between its pieces. The text is never dragged out: a press on the
// selection starts a new one.
class TextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype pieceLimit = 1024;  // UTF-16 units

    TextView(const TextRole& role, Rgba color, QWidget* parent = nullptr);

    void setText(std::string_view text);
    // The text as it was set, its line ends as they were.
    const QString& text() const { return text_; }

    // The most height the view asks for; a longer text scrolls. At first the
    // screen's height.
    void setHeightLimit(int limit);
    int heightLimit() const { return heightLimit_; }
    // The height of that many lines of the view's font.
    int lineHeight(double lines) const;
    // Whether the text needs more than the limit at the view's width.
    bool scrolls() const;

    bool hasHeightForWidth() const override { return true; }
    // What the text needs at that width without a scroll bar, measured no
    // further than the limit, and never more than it.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Where a place in the document lies in the text.
    qsizetype textOffset(int position) const;
    QString textBetween(int from, int to) const;
    // What the text needs at a width, and one past the limit when more.
    int needed(int width) const;

    // A width's height, measured no further than the limit then in force.
    struct Measure {
        int width = 0, limit = 0, height = 0;
    };
    QString text_;
    std::vector<TextSpan> spans_;  // one a block
    int heightLimit_ = 0;
    mutable std::vector<Measure> measured_;  // at the last few widths layouts asked about
};

}  // namespace velto::kit
