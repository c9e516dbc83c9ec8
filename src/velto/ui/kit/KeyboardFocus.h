#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

class QApplication;
class QStackedWidget;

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
// - Whatever takes the focus other than by a click is scrolled into view. A
//   key pressed while the focused control is out of view (the wheel took it
//   away) only brings it back, ringed; the next press acts. A text field
//   takes the key as it comes back: the user put the caret there.
// - Return presses the focused button; arrow keys on a button go on to what
//   holds it (a list of choices, a scrolling pane).
// - Space, Return and Enter act once per press, however long the key is
//   held, whatever else listens to the keys (an assistive technology): their
//   repeats reach nothing (not an alert the press opened, not the control
//   the focus went to) but a field they type into. Other keys repeat.
// - A window of ours that leaves (it closes or hides with the keyboard, or
//   hands it back) while a key pressed in our windows is still down keeps
//   the rest of that key from the application taking the keyboard until the
//   key is up, and so does quitting: the key's repeats reach no one, however
//   its press came to act (late through an assistive technology, on a later
//   turn of the loop). Every other key goes where it would meanwhile. A
//   window closed by the mouse keeps nothing, nor does a key down elsewhere.
// - A window activated with nothing focused focuses its first stop (a region
//   takes it itself rather than hand it to a row); one whose focused control
//   went meanwhile passes the focus on as passFocusOn does.
// - The ring follows its control through every layout change.
void installKeyboard(QApplication& application);
// Shows, raises and activates a window that will hand the keyboard back
// when it leaves: it keeps where the keyboard was.
void showActivated(QWidget& window);
// For a window starting to leave while it still shows (a fade): a key that
// made it leave stops here, then the keyboard goes back at once to the window
// that had it just before this one took it (where no window manager says, to
// where it was when showActivated showed it).
void handKeyboardBack(QWidget& window);

// The stops of a window, or of a part of one and what it holds, in Tab order.
std::vector<QWidget*> tabStops(QWidget& root);
// Moves the focus as Tab (next) or Shift+Tab does from `from`, or from the
// window's start when null.
void moveFocus(QWidget& window, QWidget* from, bool next);
// Where the focus goes when the widget holding it is hidden or disabled, for
// a window's focusNextPrevChild: never a field the user did not choose, never
// a far stop. Inside a holder (a region, or a part marked by
// holdFocusInside), the holder's next stop showing no caret, else the
// holder itself, ringed (a region rings itself); elsewhere the window's next
// stop showing no caret, else nowhere.
bool passFocusOn(QWidget& window, bool next);
// Marks a part of a window (a settings pane, an editor) as a holder for
// passFocusOn.
void holdFocusInside(QWidget& holder);
// Marks a widget that takes every key while it has the focus (a key-capture
// sheet): Tab, Return and the rest reach it as they come, the keyboard's own
// moves left out. A window so marked that closes with modifiers down (a
// chord's first key captured) leaves the rest of the chord acting on nothing
// until they are up.
void takeEveryKey(QWidget& widget);
// Shows the page. A focus on the page that goes passes to the holder around
// the pages, ringed, not to the incoming page's first control as Qt would
// (one the user did not choose: an empty list's "Restore defaults").
void showPage(QStackedWidget& pages, int index);
// Whether the widget shows its focus by a caret: a text field, or a text the
// keyboard selects in.
bool showsCaret(const QWidget& widget);
// Scrolls every area holding `widget` the least that shows it.
void reveal(QWidget& widget);
// Whether the widget shows whole inside its window and every view around it,
// or fills the view that scrolls it when it is the taller.
bool isInView(const QWidget& widget);

// Where a control stands in a part of a window (a row, an editor): its name,
// and which of the part's stops of that name it is. Another entry shown in
// the part, or a part built again for it, has its control at the same place.
struct ControlPlace {
    QString name;
    std::size_t nth = 0;
};
std::optional<ControlPlace> placeOf(QWidget& part, const QWidget& control);
QWidget* controlAt(QWidget& part, const ControlPlace& place);

// The keyboard's place in a view that shows one entry (an editor, a detail),
// kept while the view is given another entry or built again: made before the
// change, restored after it. The focus stays on, or goes to, the same control
// for the new entry, unless that shows a caret (what is typed next would
// change an entry the user did not choose); else `holder`, the list or pane
// that holds the view, takes it, ringed (or, hidden itself, the holder
// around it). Nothing happens when the focus was not in the view, or went
// elsewhere meanwhile.
class EntryFocus {
public:
    EntryFocus(QWidget& view, QWidget& holder);
    // `view` null: no entry is shown any more.
    void restore(QWidget* view) const;

private:
    bool inside_ = false;  // the focus was in the view
    QPointer<QWidget> holder_;
    QPointer<QWidget> focused_;
    std::optional<ControlPlace> place_;
};

// The keyboard's place among an editor's removable items (an action's
// phrases, a profile's application ids) as they change: call with the items
// shown before and those shown after (an item that stays keeps its widget,
// wherever it now stands: see keptItems), the new ones placed, before the ones
// that go are hidden (hidden with the focus, an item passes it on to the
// next stop: a switch or a tile the next Space would change). When the item
// holding the focus goes, the focus goes to the same control of the item now
// at its index, else (no item there, or that control shows a caret) to
// `holder`, ringed. Nothing happens when the focus is not in an item, or its
// item stays.
void keepFocusAmongItems(QWidget& holder, const std::vector<QWidget*>& before, const std::vector<QWidget*>& after);

}  // namespace velto::kit
