#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/Hotkey.h"
#include "velto/core/settings/hotkeys/HotkeyCapture.h"

class QKeyEvent;

namespace platform::desktop {
class X11Display;
}

namespace velto {

class KeycapDisplay;

// A window-modal sheet that captures one hotkey. While it is on screen it
// holds the keyboard focus and takes every key event itself (and, when a
// modifier alone may be captured, every modifier press and release), Tab and
// Escape included, so nothing reaches the windows or their shortcuts. It
// hears each key where its window would, after the assistive technologies:
// a key one of them consumes never reaches it. Monitoring ends however the
// sheet leaves the screen. The sheet never closes itself: its owner answers
// the callbacks. What it captures is a key pressed while it shows: a key
// already down when it opened (the one that opened it) repeats and goes up
// unseen.
class CustomCaptureSheet : public QDialog {
    Q_OBJECT

public:
    CustomCaptureSheet(std::string title, bool allowModifierOnly, std::function<void(const Hotkey&)> onCapture,
                       std::function<void()> onCancel, QWidget* parent = nullptr);
    ~CustomCaptureSheet() override;

    const std::string& title() const { return title_; }
    const std::string& capturedKey() const { return capture_.capturedKey(); }
    bool isMonitoring() const { return monitoring_; }

    // The key event as the capture sees it: on X11 the server's key symbol
    // through the key table (so left and right modifiers differ), else Qt's key.
    std::optional<CaptureEvent> captureEvent(const QKeyEvent& event) const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startMonitor();
    void stopMonitor();
    void handle(const QKeyEvent& key);

    std::string title_;
    HotkeyCapture capture_;
    KeycapDisplay* keycaps_ = nullptr;
    bool monitoring_ = false;
    std::unique_ptr<platform::desktop::X11Display> display_;  // X11 only
};

}  // namespace velto
