#include "velto/ui/settings/SettingsPaneParts.h"

#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Text.h"

namespace velto {

PaneScroll makePaneScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::styleScrollBars(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return {scroll, content};
}

QLabel* makeSelectableMessage(const TextRole& role, Rgba color, QWidget* parent) {
    auto* message = new QLabel(parent);
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setWordWrap(true);
    message->setFont(kit::font(role));
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, kit::color(color));
    message->setPalette(palette);
    return message;
}

}  // namespace velto
