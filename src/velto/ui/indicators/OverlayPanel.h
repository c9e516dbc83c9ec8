#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/IndicatorContext.h"

namespace velto {

// The floating window of every panel look of the recording indicator. It
// floats above all windows, never takes the keyboard focus, lets every click
// through to the window below, bypasses the window manager and is raised on
// every show, so dictation never disturbs the application the user dictates
// into. It is transparent outside what its view paints (the desktop cannot
// blur what lies behind it: a view paints its own surface).
//
// A look builds its panel on its first show, keeps it and drops it only with
// itself; it declares the panel after the state its view reads, so that the
// panel and its view go first:
//
//   if (!panel_) panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<OrbView>(*state_, context_.animator),
//                                                        OrbLayout::panelSize);
//   panel_->fitToView();            // what the view asked for while hidden
//   panel_->setOrigin(origin);      // bottom-left, y up; flipped once by the screens
//   panel_->fadeIn();
//   ...
//   panel_->fadeOut();              // ordered out when the fade ends
//
// With `followsView` the panel takes its view's ideal size (sizeHint) when
// built, on fitToView() and, while shown, whenever the view asks for a new
// size (updateGeometry), keeping its top-left corner; after the last it calls
// onResize, where a look may place the panel again. Looks that size their
// panels themselves pass false and use setFrame.
//
// Fades run through the window opacity on the context's animator (instant
// without a compositor). Without a compositor the window is also cut to the
// outline of a view that gives one (indicators::OutlinedView), since its
// transparent corners would show black. A fade-out orders the panel out only when no show
// came after it began, so a panel shown again during its fade stays up.
// Main thread only.
class OverlayPanel : public QWidget {
    Q_OBJECT

public:
    OverlayPanel(const IndicatorContext& context, std::unique_ptr<QWidget> view, Size creationSize, bool followsView = true);
    ~OverlayPanel() override;

    QWidget* view() const { return view_; }

    // Bottom-left origin and size, y up.
    const Rect& frame() const { return frame_; }
    Size size() const { return {frame_.width, frame_.height}; }
    void setOrigin(Point origin);
    void setFrame(const Rect& frame);
    // Takes the view's ideal size, keeping the top-left corner.
    void fitToView();
    // After the panel followed its view to a new size.
    std::function<void()> onResize;

    // Opacity 0, ordered front without activation and raised, then fades to 1.
    void fadeIn();
    // Fades to 0, then orders the panel out unless it was shown again.
    void fadeOut();
    bool isFading() const { return fade_ != nullptr; }
    std::uint64_t showCount() const { return showGeneration_; }

protected:
    bool event(QEvent* event) override;

private:
    void applyGeometry();
    // Without a compositor, the window is cut to its view's outline.
    void applyShape();
    void fade(double to, const AnimationTiming& timing, std::function<void()> completion);

    IndicatorContext context_;
    QWidget* view_;
    Rect frame_;
    bool followsView_;
    std::uint64_t showGeneration_ = 0;
    std::unique_ptr<Animation> fade_;
};

}  // namespace velto
