#pragma once

#include <QObject>
#include <memory>

#include "platform/desktop/Pasteboard.h"

namespace platform::desktop {

class X11PasteReads;

// The general pasteboard over the application's clipboard (QGuiApplication).
// It holds one item whose types are the clipboard's MIME formats.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT

public:
    explicit QtPasteboard(QObject* parent = nullptr);
    ~QtPasteboard() override;

    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    std::optional<std::string> data(std::size_t item, const std::string& type) override;
    void clearContents() override;
    void setString(const std::string& text) override;
    void writeItems(const std::vector<PasteboardItem>& items) override;
    std::uint64_t changeCount() const override { return changeCount_; }
    // On X11 only: elsewhere Qt may copy the text out at once.
    bool seesReads() const override { return reads_ != nullptr; }
    void sendPasteStroke(const std::function<bool()>& send) override;
    void whenRead(std::function<void()> read) override;

    class ServerTime;

private:
    std::uint64_t changeCount_ = 0;
    std::unique_ptr<ServerTime> serverTime_;
    std::unique_ptr<X11PasteReads> reads_;
};

}  // namespace platform::desktop
