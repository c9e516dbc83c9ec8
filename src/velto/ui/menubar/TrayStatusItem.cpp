#include "velto/ui/menubar/TrayStatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QTextDocument>

#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/menubar/TrayIconEngine.h"

namespace velto {

TrayStatusItem::TrayStatusItem(QColor templateColor, QObject* parent) : StatusItem(parent), templateColor_(templateColor) {
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Context:
                emit clicked(StatusItemClick::context, false);
                return;
            case QSystemTrayIcon::MiddleClick:
                return;
            case QSystemTrayIcon::Trigger:
            case QSystemTrayIcon::DoubleClick:
            case QSystemTrayIcon::Unknown:
                emit clicked(StatusItemClick::primary, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
                return;
        }
    });
}

std::unique_ptr<StatusItem> TrayStatusItem::makeIfAvailable(QColor templateColor) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<TrayStatusItem>(templateColor);
}

QColor TrayStatusItem::desktopWindowTextColor() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}

void TrayStatusItem::setImage(const QImage& image) {
    // Every frame of the moving mark is a new picture: its copies at the
    // panel's size must go with it (a QIcon of the pixmap would keep them in
    // Qt's pixmap cache).
    tray_.setIcon(QIcon(new TrayIconEngine(QPixmap::fromImage(image))));
    if (!tray_.isVisible()) tray_.show();
}

void TrayStatusItem::setToolTip(const std::string& text) {
    const QString plain = QString::fromStdString(text);
    // Some trays show tooltips as rich text: anything that would read as
    // markup is escaped, the rest goes as it is for the trays that don't.
    tray_.setToolTip(Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal) : plain);
}

std::optional<Rect> TrayStatusItem::frame() const {
    const QRect geometry = tray_.geometry();
    if (geometry.isEmpty()) return std::nullopt;
    return QtScreens::fromWindowSystem(QRectF(geometry));
}

void TrayStatusItem::popUpMenu(QMenu& menu) {
    menu.popup(QCursor::pos());
}

}  // namespace velto
