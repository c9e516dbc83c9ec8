#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "velto/core/TranscriptPresenting.h"
#include "velto/core/kit/Animator.h"

class QWidget;

namespace platform::desktop {
class Pasteboard;
}

namespace velto {

class ScreenProviding;
class TranscriptView;

// A floating card near the top of the screen showing a transcript that was
// not pasted; it reaches down to the bottom of the screen at most, and a
// longer transcript scrolls inside it. Copy (or Return) puts the text on the pasteboard and closes it;
// Escape or the close button close it. It never closes on a timer. Without a
// compositor (`compositing` answers false at a show) the window is cut to
// the card's outline, since its transparent margin would show black. Main
// thread only.
class TranscriptPopup : public QObject, public TranscriptPresenting {
    Q_OBJECT

public:
    TranscriptPopup(platform::desktop::Pasteboard& pasteboard, const Animator& animator, const ScreenProviding& screens,
                    std::function<bool()> compositing, QObject* parent = nullptr);
    ~TranscriptPopup() override;

    void show(const std::string& text) override;
    void hide();

    // For inspection: the window once made, its content, and whether the
    // Escape monitor is installed and a fade runs.
    QWidget* panel() const { return panel_.get(); }
    TranscriptView* hostingView() const { return hostingView_; }
    bool hasEscapeMonitor() const { return escapeMonitor_ != nullptr; }
    bool isFading() const { return fade_ != nullptr; }

private:
    void installEscapeMonitor();
    void removeEscapeMonitor();
    int maximumPanelHeight() const;
    void position(QWidget* panel);
    void applyShape();
    void fade(double to, const AnimationTiming& timing, bool hideWhenDone);

    platform::desktop::Pasteboard& pasteboard_;
    Animator animator_;
    const ScreenProviding& screens_;
    std::function<bool()> compositing_;
    std::unique_ptr<QWidget> panel_;
    TranscriptView* hostingView_ = nullptr;
    std::unique_ptr<QObject> escapeMonitor_;
    std::unique_ptr<Animation> fade_;
};

}  // namespace velto
