#pragma once

#include <QColor>
#include <QObject>
#include <optional>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/menubar/MenuBarControllerLayout.h"

class QImage;
class QMenu;

namespace velto {

// The application's item in the desktop's system tray: a picture with a
// tooltip that reports clicks. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The picture at the image's device pixel ratio; the first one shows the item.
    virtual void setImage(const QImage& image) = 0;
    // Shown as plain text.
    virtual void setToolTip(const std::string& text) = 0;
    // Where the tray shows the item (y up); nothing when it does not tell.
    virtual std::optional<Rect> frame() const = 0;
    // Opens the menu at the pointer.
    virtual void popUpMenu(QMenu& menu) = 0;
    // The colour of a template picture, which follows the desktop.
    virtual QColor templateColor() const = 0;

signals:
    // With whether Control was held at the time.
    void clicked(velto::StatusItemClick click, bool controlHeld);
};

}  // namespace velto
