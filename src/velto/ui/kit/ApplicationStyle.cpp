#include "velto/ui/kit/ApplicationStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "velto/core/kit/VeltoStyle.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto::kit {

void applyApplicationStyle(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    const QColor window = color(VeltoStyle::bg1), base = color(VeltoStyle::bg0), text = color(over(VeltoStyle::fg0, VeltoStyle::bg1));
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, color(VeltoStyle::bg2));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, color(over(VeltoStyle::fg3, VeltoStyle::bg0)));
    palette.setColor(QPalette::Button, color(VeltoStyle::bg2));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, color(VeltoStyle::live));
    palette.setColor(QPalette::Highlight, color(VeltoStyle::sonicAccent));
    palette.setColor(QPalette::HighlightedText, color(VeltoStyle::bg0));
    palette.setColor(QPalette::ToolTipBase, color(VeltoStyle::bg3));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, color(VeltoStyle::sonicAccent));
    palette.setColor(QPalette::Disabled, QPalette::Text, color(over(VeltoStyle::fg3, VeltoStyle::bg1)));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color(over(VeltoStyle::fg3, VeltoStyle::bg1)));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color(over(VeltoStyle::fg3, VeltoStyle::bg1)));
    application.setPalette(palette);
    application.setFont(font(TextRole{.size = 13}));
}

}  // namespace velto::kit
