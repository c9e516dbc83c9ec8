#pragma once

#include <QRectF>
#include <vector>

class QApplication;
class QWidget;

namespace velto::kit {

// A part of a window that orders the keyboard focus inside itself, as a list
// whose rows come and go: the window's Tab order counts it as one stop, and
// what is inside it is reached only through it.
class FocusRegion {
public:
    // Tab (next) or Shift+Tab from `from`, the region or a widget in it:
    // false when the focus is to leave the region.
    virtual bool stepFocus(QWidget& from, bool next) = 0;
    // Tab from before the region (next) or Shift+Tab from after it.
    virtual void enterFocus(bool next) = 0;
    // Scrolls the least that shows `inside`, a widget in the region.
    virtual void reveal(QWidget& inside) = 0;

protected:
    ~FocusRegion() = default;
};

// A control whose focus ring is not the rectangle inside its edge (a
// capsule, a row drawn inside margins).
class FocusRingShape {
public:
    // In the control's coordinates.
    virtual QRectF focusRingRect() const = 0;
    virtual double focusRingRadius() const = 0;

    // The ring of a control that is only its text, outside the text.
    static QRectF aroundText(const QRectF& text);

protected:
    ~FocusRingShape() = default;
};

// The keyboard of every window of the application; call once, after the
// QApplication exists.
// - Tab and Shift+Tab visit the window's stops (widgets taking the focus by
//   Tab, regions) in reading order, lines top to bottom and each left to
//   right, whatever order the widgets were made in.
// - The focused widget draws the focus ring over itself unless it shows a
//   caret; a scroll area takes no focus: it draws nothing of its own.
// - Whatever takes the focus other than by a click, or gets a key that acts
//   on it while out of view, is scrolled into view first.
// - Return presses the focused button; arrow keys on a button go on to what
//   holds it (a list of choices, a scrolling pane).
// - A window activated with nothing focused focuses its first stop (a region
//   takes it itself rather than hand it to a row).
void installKeyboard(QApplication& application);

// The stops of a window, or of a part of one and what it holds, in Tab order.
std::vector<QWidget*> tabStops(QWidget& root);
// Moves the focus as Tab (next) or Shift+Tab does from `from`, or from the
// window's start when null.
void moveFocus(QWidget& window, QWidget* from, bool next);
// Where the focus goes when the widget holding it is hidden or disabled, for
// a window's focusNextPrevChild: the next stop showing no caret (a region
// rings itself), never a field the user did not choose; else nowhere.
bool passFocusOn(QWidget& window, bool next);
// Whether the widget shows its focus by a caret: a text field, or a text the
// keyboard selects in.
bool showsCaret(const QWidget& widget);
// Scrolls every area holding `widget` the least that shows it.
void reveal(QWidget& widget);

}  // namespace velto::kit
