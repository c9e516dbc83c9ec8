#pragma once

#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <string>

#include "velto/ui/kit/SoftShadow.h"

namespace velto {

class PopupButton;
namespace kit {
class TextView;
}

// The transcript card: a header with a close button, the transcript
// (selectable, wrapped, scrolling when it needs more than the card may take)
// and a footer with the Copy button, on a dark rounded card with a shadow
// margin around it.
class TranscriptView : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptView(QWidget* parent = nullptr);

    void setContent(std::string text, std::function<void()> onCopy, std::function<void()> onDismiss);
    const std::string& text() const { return text_; }
    QString shownText() const;

    // The view's size in a panel at most that high: the transcript gets what
    // the header, footer and paddings leave it, at least a line.
    QSize fittingSize(int maximumHeight);
    kit::TextView& transcript() const { return *transcript_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    void copy();
    void dismiss();

    // The card's rounded body, inside the shadow's margin.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    std::function<void()> onCopy_;
    std::function<void()> onDismiss_;
    kit::TextView* transcript_;
    PopupButton* closeButton_;
    PopupButton* copyButton_;
    kit::SoftShadow shadow_;
};

}  // namespace velto
