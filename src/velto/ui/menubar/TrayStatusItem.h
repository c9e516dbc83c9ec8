#pragma once

#include <QSystemTrayIcon>
#include <memory>

#include "velto/ui/menubar/StatusItem.h"

namespace velto {

// The status item as a QSystemTrayIcon. A primary click (or a double click,
// or a click the tray cannot name) arrives as primary with the keyboard's
// Control state; the context click as context; middle clicks are ignored.
class TrayStatusItem : public StatusItem {
    Q_OBJECT

public:
    // `templateColor`: the desktop palette's window-text colour, read before
    // the application sets a palette of its own (desktopWindowTextColor()).
    explicit TrayStatusItem(QColor templateColor, QObject* parent = nullptr);

    // Nothing when the desktop offers no system tray.
    static std::unique_ptr<StatusItem> makeIfAvailable(QColor templateColor);
    // The application palette's window-text colour at the time of the call.
    static QColor desktopWindowTextColor();

    void setImage(const QImage& image) override;
    void setToolTip(const std::string& text) override;
    std::optional<Rect> frame() const override;
    void popUpMenu(QMenu& menu) override;
    QColor templateColor() const override { return templateColor_; }

    QSystemTrayIcon& tray() { return tray_; }

private:
    QSystemTrayIcon tray_;
    QColor templateColor_;
};

}  // namespace velto
