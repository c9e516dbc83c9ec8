#include "velto/ui/kit/KeyboardFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <array>
#include <optional>

#include "platform/desktop/X11InputFocus.h"
#include "platform/desktop/X11KeyRepeats.h"
#include "platform/desktop/X11KeyboardHold.h"
#include "velto/core/kit/FocusRingLayout.h"
#include "velto/ui/kit/Paint.h"

namespace velto::kit {

namespace {

FocusRegion* regionOf(QWidget* widget) {
    return dynamic_cast<FocusRegion*>(widget);
}

bool isStop(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && !widget.focusProxy();
}

bool holds(const QWidget* outer, const QWidget* inner) {
    return inner && (outer == inner || outer->isAncestorOf(inner));
}

constexpr const char* holderProperty = "veltoHoldsFocus";
constexpr const char* everyKeyProperty = "veltoTakesEveryKey";
// Where the server's input focus was when a window of ours was activated.
constexpr const char* cameFromProperty = "veltoKeyboardCameFrom";

bool isHolder(QWidget* widget) {
    return regionOf(widget) || widget->property(holderProperty).toBool();
}

// The innermost holder around `from`; with `usable`, the innermost that shows and is enabled.
QWidget* holderOf(QWidget& window, const QWidget* from, bool usable = true) {
    for (QWidget* up = from ? from->parentWidget() : nullptr; up && up != &window; up = up->parentWidget())
        if (isHolder(up) && (!usable || (up->isVisible() && up->isEnabled()))) return up;
    return nullptr;
}

// Whether the focus can rest on the stop when a control goes: shown, enabled,
// outside what went and showing no caret (a region rings itself).
bool takesPassedFocus(QWidget& stop, const QWidget* from) {
    return !holds(from, &stop) && stop.isVisible() && stop.isEnabled() && (regionOf(&stop) || !showsCaret(stop));
}

// What a text editor does with keys; nothing for other widgets.
struct TextKeys {
    bool typing = false;     // it takes typed text, Return among it
    bool tabIsText = false;  // it takes typing, Tab among it
    bool selectsByKeyboard = false;
};

TextKeys textKeys(const QWidget& widget) {
    auto of = [](const auto& edit) {
        return TextKeys{!edit.isReadOnly(), !edit.isReadOnly() && !edit.tabChangesFocus(),
                        bool(edit.textInteractionFlags() & Qt::TextSelectableByKeyboard)};
    };
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) return of(*edit);
    if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) return of(*edit);
    return {};
}

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

bool isArrowKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// The keys that act on the focused control: each acts once per press.
constexpr std::array<int, 3> actingKeys{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};

// Whether the key types into the widget, where holding it types it again.
bool typesInto(const QWidget& widget, int key) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) return key == Qt::Key_Space && !line->isReadOnly();
    return textKeys(widget).typing;
}

bool isActingKey(int key) {
    return std::ranges::find(actingKeys, key) != actingKeys.end();
}

// Whether the window is hiding with the keyboard: the active window, which
// is let go before it hides (on its way out: hidden, still shown), or a popup,
// which has the keyboard while it shows.
bool hidesWithKeyboard(const QWidget& window, QEvent::Type event) {
    if (!window.isWindow()) return false;
    if (event == QEvent::WindowDeactivate) return window.isHidden() && window.isVisible();
    return window.windowType() == Qt::Popup;
}

// Keys that move the focus or scroll rather than act on the focused widget:
// revealing it first would undo the scrolling.
bool movesOrScrolls(int key) {
    return isArrowKey(key) || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End ||
           key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape;
}

// Siblings in reading order: lines top to bottom, each left to right. A
// widget whose middle lies beside the first of a line belongs to that line.
void sortInReadingOrder(std::vector<QWidget*>& widgets) {
    std::ranges::stable_sort(widgets,
                             [](const QWidget* a, const QWidget* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    for (auto line = widgets.begin(); line != widgets.end();) {
        const int bottom = (*line)->geometry().bottom();
        auto end = std::find_if(line + 1, widgets.end(), [bottom](const QWidget* w) { return w->geometry().center().y() > bottom; });
        std::stable_sort(line, end, [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        line = end;
    }
}

// The stops under `parent` in Tab order. `anchor` (where the focus is, even
// hidden or disabled) is listed too, or the region holding it, so a move can
// start from it.
void collectStops(QWidget& parent, const QWidget* anchor, std::vector<QWidget*>& stops) {
    std::vector<QWidget*> children;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && (!child->isHidden() || holds(child, anchor))) children.push_back(child);
    }
    sortInReadingOrder(children);
    for (QWidget* child : children) {
        if (regionOf(child)) {
            if (isStop(*child) || holds(child, anchor)) stops.push_back(child);
            continue;  // what is inside is reached through the region
        }
        if (isStop(*child) || child == anchor) stops.push_back(child);
        collectStops(*child, anchor, stops);
    }
}

struct Chain {
    std::vector<QWidget*> stops;
    std::size_t at;  // the stop holding the anchor, else stops.size()
};

Chain chainAround(QWidget& window, QWidget* anchor) {
    Chain chain;
    collectStops(window, anchor, chain.stops);
    auto found = std::ranges::find(chain.stops, anchor);
    if (found == chain.stops.end())
        found = std::ranges::find_if(chain.stops, [anchor](QWidget* stop) { return regionOf(stop) && holds(stop, anchor); });
    chain.at = std::size_t(found - chain.stops.begin());
    return chain;
}

// The focus ring of the focused widget, above it and its neighbours: a
// widget of its own beside it, so it may stand outside the widget's edge (a
// link's text) and is cut where the widget is.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget& target) : QWidget(target.parentWidget()), target_(&target) {
        setObjectName("focusRing");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Shown first: showing a child lays its parent out at once, which may
        // move the target before this follows it.
        show();
        follow();
    }

    void follow() {
        if (!target_) return;
        setGeometry(ring().toAlignedRect());
        raise();
    }

    bool watches(const QObject* object) const {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(target_.data());
        return object == target_ || object == parentWidget() || (area && object == area->viewport());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!target_) return;
        QPainter painter(this);
        const auto* shape = dynamic_cast<const FocusRingShape*>(target_.data());
        drawFocusRing(painter, ring().translated(-QPointF(pos())), shape ? shape->focusRingRadius() : FocusRingLayout::cornerRadius);
    }

private:
    // In the parent's coordinates: inside the widget's edge, over a scroll
    // area's view (past its bars), round a control too small to hold it
    // without hiding what it shows, or where the widget says.
    QRectF ring() const {
        QRectF ring = target_->rect();
        if (const auto* shape = dynamic_cast<const FocusRingShape*>(target_.data()))
            ring = shape->focusRingRect();
        else if (const auto* area = qobject_cast<const QAbstractScrollArea*>(target_.data()))
            ring = area->viewport()->geometry();
        else if (std::min(ring.width(), ring.height()) < FocusRingLayout::smallControl)
            ring = FocusRingShape::aroundText(ring);
        return ring.translated(target_->pos());
    }

    QPointer<QWidget> target_;  // the ring goes with every change of the focus
};

class Keyboard : public QObject {
public:
    explicit Keyboard(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
        application.installNativeEventFilter(&repeats_);
        platform::desktop::X11InputFocus::followFocus();
        hold_.prepare();
        connect(&application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { ringFocus(now); });
        // What the keys did is over once the keyboard is another application's.
        connect(&application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) repeats_.forgetPressedKeys();
        });
        // Quitting by a key hands the keyboard on as a closing window does,
        // and waits for that key alone: a quit by the mouse, or one that
        // finds the key gone up, ends at once, whatever an earlier hold keeps.
        connect(&application, &QCoreApplication::aboutToQuit, this, [this] {
            if (windowLeaves()) hold_.waitWhileHolding();
        });
        installed = this;
    }
    ~Keyboard() override { installed = nullptr; }

    static inline Keyboard* installed = nullptr;

    // A window of ours leaves: the rest of a key pressed in our windows and
    // still down, which may be what made it leave (whichever way its press
    // came to act, and however late), must not act in the next application.
    // Whether it holds one.
    bool windowLeaves() { return hold_.hold(repeats_.pressedKeys()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyRelease:
                return redirectToSheet(*watched, static_cast<QKeyEvent&>(*event));
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
                if (redirectToSheet(*watched, static_cast<QKeyEvent&>(*event))) return true;
                if (auto& key = static_cast<QKeyEvent&>(*event); restOfASheetsChord(key)) {
                    key.accept();
                    return true;
                }
                // A held key acts once: its repeats reach nothing, neither
                // the control nor an alert or step that its press brought
                // up. Accepted, the shortcut check lets no shortcut take it.
                if (auto& key = static_cast<QKeyEvent&>(*event); isActingKey(key.key()) && platform::desktop::X11KeyRepeats::repeats(key)) {
                    const QWidget* focus = QApplication::focusWidget();
                    if (!focus || !typesInto(*focus, key.key())) {
                        key.accept();
                        return true;
                    }
                }
                return event->type() == QEvent::KeyPress && keyPress(*watched, static_cast<QKeyEvent&>(*event));
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                repeats_.forgetPressedKeys();  // what happens now, the mouse did
                break;
            case QEvent::Close:
                // Before it hides: the keyboard may go elsewhere as it does.
                if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow() && window->isVisible() &&
                                                                   (window->isActiveWindow() || window->windowType() == Qt::Popup))
                    windowLeaves();
                break;
            case QEvent::WindowDeactivate:
            case QEvent::Hide:
                // A window that a key closes must not hand the key's repeats
                // on to the application that takes the keyboard.
                if (auto* window = qobject_cast<QWidget*>(watched); window && hidesWithKeyboard(*window, event->type())) windowLeaves();
                // A capture sheet closes as a chord begins (its first
                // modifier is the capture): what the chord's other keys
                // do while that modifier is down acts on nothing.
                if (auto* sheet = qobject_cast<QWidget*>(watched);
                    event->type() == QEvent::Hide && sheet && sheet->isWindow() && sheet->property(everyKeyProperty).toBool())
                    sheetChord_ = QGuiApplication::queryKeyboardModifiers() & chordModifiers;
                break;
            case QEvent::FocusIn:
                if (auto* widget = qobject_cast<QWidget*>(watched)) {
                    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) reveal(*widget);
                }
                break;
            case QEvent::WindowActivate:
                if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) focusFirst(*window);
                break;
            case QEvent::Polish:
                // Its content takes the focus, and it scrolls to what does.
                if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ChildAdded:
                if (ring_ && ring_->watches(watched)) ring_->follow();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // A key the assistive technologies handed on late (their copy goes to
    // where the focus was when it was pressed) while a sheet that takes every
    // key shows over that window: it was pressed after what opened the sheet,
    // so it is the sheet's. Taken before the window it went to drops it, or
    // hands it to the control behind the sheet.
    static bool redirectToSheet(QObject& watched, QKeyEvent& key) {
        QWidget* modal = QApplication::activeModalWidget();
        if (key.spontaneous() || !modal || !modal->property(everyKeyProperty).toBool() || !modal->parentWidget()) return false;
        const QWidget* target = qobject_cast<QWidget*>(&watched);
        if (auto* window = qobject_cast<QWindow*>(&watched))
            for (QWidget* topLevel : QApplication::topLevelWidgets())
                if (topLevel->windowHandle() == window) target = topLevel;
        if (!target || holds(modal, target) || target->window() != modal->parentWidget()->window()) return false;
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(), key.nativeModifiers(),
                       key.text(), key.isAutoRepeat(), key.count());
        QCoreApplication::sendEvent(modal, &copy);
        key.setAccepted(copy.isAccepted());
        return true;
    }

    // A key pressed while the modifiers a capture sheet was left with are
    // still down, outside a sheet; the first key without them ends the chord.
    bool restOfASheetsChord(const QKeyEvent& key) {
        if (!sheetChord_) return false;
        if (!(key.modifiers() & sheetChord_)) {
            sheetChord_ = {};
            return false;
        }
        const QWidget* focus = QApplication::focusWidget();
        return !isModifierKey(key.key()) && !(focus && focus->window()->property(everyKeyProperty).toBool());
    }

    bool keyPress(QObject& watched, QKeyEvent& key) {
        auto* target = qobject_cast<QWidget*>(&watched);
        if (!target || qobject_cast<QMenu*>(target->window())) return false;  // menus move in themselves
        // The window's focus, which is the application's while the window is active.
        QWidget* focus = target->window()->focusWidget();
        // Once, where the key is delivered first, not again as it passes to the parents.
        if (focus ? target != focus : !target->isWindow()) return false;
        if (isModifierKey(key.key()) || (focus && focus->property(everyKeyProperty).toBool())) return false;
        // Nothing is acted on unseen, though the wheel took it out of view:
        // the key only brings it back. A field takes it as it comes back.
        if (focus && !movesOrScrolls(key.key())) {
            if (showsCaret(*focus)) {
                reveal(*focus);
            } else if (!isInView(*focus)) {
                reveal(*focus);
                if (isInView(*focus)) return true;  // else nothing scrolls it into view: it acts where it is
            }
        }

        const bool plain = !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)) {
            if (focus && textKeys(*focus).tabIsText) return false;
            moveFocus(*target->window(), focus, key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
            return true;
        }
        auto* button = qobject_cast<QAbstractButton*>(focus);
        if (!button || !plain) return false;
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            // A dialog's push button presses itself.
            if (const auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault())) return false;
            button->click();
            return true;
        }
        // A button would move the focus along the window's chain; what holds it
        // decides (a dialog's buttons keep moving among themselves).
        if (isArrowKey(key.key()) && !button->autoExclusive() && !button->group() && !qobject_cast<QDialog*>(target->window())) {
            key.ignore();
            return true;
        }
        return false;
    }

    void focusFirst(QWidget& window) {
        QWidget* focused = window.focusWidget();
        if (focused && focused->isVisible() && focused->isEnabled()) return;  // Qt gives it back
        // It went while the window was inactive, when Qt passes nothing on.
        if (focused && holderOf(window, focused)) {
            passFocusOn(window, true);
            return;
        }
        const std::vector<QWidget*> stops = tabStops(window);
        if (!stops.empty()) stops.front()->setFocus(Qt::ActiveWindowFocusReason);
    }

    void ringFocus(QWidget* focused) {
        delete ring_.data();
        if (focused && !focused->isWindow() && !showsCaret(*focused)) ring_ = new RingOverlay(*focused);
    }

    static constexpr Qt::KeyboardModifiers chordModifiers{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};

    QPointer<RingOverlay> ring_;
    Qt::KeyboardModifiers sheetChord_;  // held as a capture sheet closed
    platform::desktop::X11KeyRepeats repeats_;
    platform::desktop::X11KeyboardHold hold_;
};

}  // namespace

QRectF FocusRingShape::aroundText(const QRectF& text) {
    return text.adjusted(-FocusRingLayout::textOutsetHorizontal, -FocusRingLayout::textOutsetVertical,
                         FocusRingLayout::textOutsetHorizontal, FocusRingLayout::textOutsetVertical);
}

void installKeyboard(QApplication& application) {
    new Keyboard(application);
}

void showActivated(QWidget& window) {
    // Before it shows: a window manager may give a new window the keyboard at once.
    const auto focus = platform::desktop::X11InputFocus::current();
    if (focus && !(window.testAttribute(Qt::WA_WState_Created) && focus->window == window.winId()))
        window.setProperty(cameFromProperty, QVariantList{qulonglong(focus->window), focus->revertTo});
    window.show();
    window.raise();
    window.activateWindow();
}

void handKeyboardBack(QWidget& window) {
    using platform::desktop::X11InputFocus;
    // Where it goes is found while the key is held.
    X11InputFocus::askFocusBefore(window.winId());
    // Held first: a key repeating as the keyboard goes back must not follow it.
    if (Keyboard::installed) Keyboard::installed->windowLeaves();
    // The user may have taken the keyboard elsewhere meanwhile: asked of the
    // server, as Qt learns of it late.
    const auto focus = X11InputFocus::current();
    if (!focus || focus->window != window.winId()) return;
    // Back to where the user was just before, though the window may have
    // been left and taken again since it showed; where that is not known, or
    // went, to where the keyboard was when it showed.
    if (const auto before = X11InputFocus::focusBefore(window.winId());
        before && *before && X11InputFocus::giveTo({*before, X11InputFocus::revertToParent}))
        return;
    const QVariantList cameFrom = window.property(cameFromProperty).toList();
    if (cameFrom.size() == 2) X11InputFocus::giveTo({cameFrom[0].toULongLong(), cameFrom[1].toInt()});
}

bool showsCaret(const QWidget& widget) {
    // A text the keyboard selects in shows its caret though it takes no typing.
    return widget.testAttribute(Qt::WA_InputMethodEnabled) || textKeys(widget).selectsByKeyboard;
}

std::vector<QWidget*> tabStops(QWidget& root) {
    std::vector<QWidget*> stops;
    if (!root.isWindow() && isStop(root)) stops.push_back(&root);
    collectStops(root, nullptr, stops);
    return stops;
}

void moveFocus(QWidget& window, QWidget* from, bool next) {
    for (QWidget* widget = from; widget && widget != &window; widget = widget->parentWidget())
        if (FocusRegion* region = regionOf(widget); region && region->stepFocus(*from, next)) return;
    const Chain chain = chainAround(window, from);
    const std::size_t count = chain.stops.size();
    if (count == 0) return;
    std::size_t to = next ? 0 : count - 1;
    if (chain.at < count) to = (chain.at + (next ? 1 : count - 1)) % count;
    QWidget* stop = chain.stops[to];
    if (FocusRegion* region = regionOf(stop))
        region->enterFocus(next);
    else
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool passFocusOn(QWidget& window, bool next) {
    QWidget* from = window.focusWidget();
    if (QWidget* holder = holderOf(window, from)) {
        // On within the holder, never round to its far end; else the holder.
        // A holder that went with the control (an editor with no entry left)
        // takes nothing of what shows in its place: the one around it holds it.
        const Chain chain = chainAround(*holder, from);
        if (!regionOf(holder) && holder == holderOf(window, from, false))
            for (std::size_t at = chain.at; next ? ++at < chain.stops.size() : at-- > 0;)
                if (takesPassedFocus(*chain.stops[at], from)) {
                    chain.stops[at]->setFocus(Qt::OtherFocusReason);  // a region takes it itself
                    return true;
                }
        holder->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const Chain chain = chainAround(window, from);
    const std::size_t count = chain.stops.size();
    // Not found, it stands before the first stop (next) or after the last.
    const std::size_t at = chain.at < count ? chain.at : (next ? count - 1 : 0);
    for (std::size_t step = 1; step <= count; ++step) {
        QWidget* stop = chain.stops[(next ? at + step : at + count - step) % count];
        if (!takesPassedFocus(*stop, from)) continue;
        stop->setFocus(Qt::OtherFocusReason);  // a region takes it itself
        return true;
    }
    if (from) from->clearFocus();
    return true;
}

void holdFocusInside(QWidget& holder) {
    holder.setProperty(holderProperty, true);
}

void takeEveryKey(QWidget& widget) {
    widget.setProperty(everyKeyProperty, true);
}

void showPage(QStackedWidget& pages, int index) {
    QWidget& window = *pages.window();
    QWidget* focus = window.focusWidget();
    if (index != pages.currentIndex() && holds(pages.currentWidget(), focus)) {
        if (QWidget* holder = holderOf(window, &pages))
            holder->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }
    pages.setCurrentIndex(index);
}

bool isInView(const QWidget& widget) {
    QRect shown = widget.rect();
    for (const QWidget* inner = &widget; !inner->isWindow(); inner = inner->parentWidget()) {
        const QWidget* outer = inner->parentWidget();
        if (!outer) return false;
        const QRect placed = shown.translated(inner->pos());
        shown = placed & outer->rect();
        if (shown == placed) continue;
        // Taller than the view that scrolls it, it may fill the view.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(outer->parentWidget());
        if (!area || area->viewport() != outer || shown.height() < outer->height()) return false;
    }
    return !shown.isEmpty() && widget.isVisible();
}

std::optional<ControlPlace> placeOf(QWidget& part, const QWidget& control) {
    std::size_t nth = 0;
    for (QWidget* stop : tabStops(part)) {
        if (stop == &control) return ControlPlace{control.objectName(), nth};
        if (stop->objectName() == control.objectName()) ++nth;
    }
    return std::nullopt;
}

QWidget* controlAt(QWidget& part, const ControlPlace& place) {
    std::size_t nth = place.nth;
    for (QWidget* stop : tabStops(part))
        if (stop->objectName() == place.name && nth-- == 0) return stop;
    return nullptr;
}

EntryFocus::EntryFocus(QWidget& view, QWidget& holder) : holder_(&holder) {
    QWidget* focus = view.window()->focusWidget();
    if (!holds(&view, focus)) return;
    inside_ = true;
    focused_ = focus;
    place_ = placeOf(view, *focus);  // none for a widget not at a stop: the holder takes it
}

void EntryFocus::restore(QWidget* view) const {
    if (!inside_ || !holder_) return;
    QWidget& window = *holder_->window();
    QWidget* focus = window.focusWidget();
    // Passed on inside the holder while the view changed, or still where it
    // was; anywhere else, someone moved it on purpose.
    if (focus && focus != focused_ && !holds(holder_, focus)) return;
    QWidget* control = nullptr;
    if (view && focus && focus == focused_ && holds(view, focus))
        control = focus;
    else if (view && place_)
        control = controlAt(*view, *place_);
    if (!control || !control->isVisible() || !control->isEnabled() || showsCaret(*control)) {
        control = holder_;
        if (!control->isVisible()) control = holderOf(window, holder_);
    }
    if (control && control != focus) control->setFocus(Qt::OtherFocusReason);
}

void keepFocusAmongItems(QWidget& holder, const std::vector<QWidget*>& before, const std::vector<QWidget*>& after) {
    QWidget* focus = holder.window()->focusWidget();
    const auto item = std::ranges::find_if(before, [focus](const QWidget* shown) { return holds(shown, focus); });
    if (item == before.end() || std::ranges::find(after, *item) != after.end()) return;
    const std::size_t index = std::size_t(item - before.begin());
    const auto place = placeOf(**item, *focus);
    QWidget* control = place && index < after.size() ? controlAt(*after[index], *place) : nullptr;
    if (!control || !control->isVisible() || showsCaret(*control)) control = &holder;
    control->setFocus(Qt::OtherFocusReason);
}

void reveal(QWidget& widget) {
    const int margin = int(FocusRingLayout::revealMargin);
    for (QWidget* holder = widget.parentWidget(); holder && !holder->isWindow(); holder = holder->parentWidget()) {
        if (FocusRegion* region = regionOf(holder))
            region->reveal(widget);
        else if (auto* area = qobject_cast<QScrollArea*>(holder); area && area->widget() && area->widget()->isAncestorOf(&widget))
            area->ensureWidgetVisible(&widget, margin, margin);
    }
}

}  // namespace velto::kit
