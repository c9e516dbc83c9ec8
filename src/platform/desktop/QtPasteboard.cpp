#include "platform/desktop/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform::desktop {

QtPasteboard::QtPasteboard(QObject* parent) : QObject(parent) {
    // Emitted for our own writes (at once) and for other owners (from the
    // event loop), which is what the change count has to see.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changeCount_;
    });
}

std::optional<std::vector<std::vector<std::string>>> QtPasteboard::itemTypes() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime) return std::nullopt;
    std::vector<std::string> types;
    for (const QString& format : mime->formats()) types.push_back(format.toStdString());
    if (types.empty()) return std::vector<std::vector<std::string>>{};
    return std::vector<std::vector<std::string>>{std::move(types)};
}

std::optional<std::string> QtPasteboard::data(std::size_t item, const std::string& type) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || item != 0) return std::nullopt;
    QByteArray bytes = mime->data(QString::fromStdString(type));
    // The clipboard cannot tell "no data" from "empty data"; neither is worth keeping.
    if (bytes.isEmpty()) return std::nullopt;
    return bytes.toStdString();
}

void QtPasteboard::clearContents() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

void QtPasteboard::setString(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    // The clipboard holds a single item: later items add only types not seen yet.
    auto* mime = new QMimeData;
    for (const auto& item : items)
        for (const auto& [type, bytes] : item.typedData) {
            QString format = QString::fromStdString(type);
            if (!mime->hasFormat(format)) mime->setData(format, QByteArray::fromStdString(bytes));
        }
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

}  // namespace platform::desktop
