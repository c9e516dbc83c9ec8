#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11KeyRepeats.h"
#include "platform/desktop/X11KeyTable.h"
#include "platform/log/Log.h"
#include "velto/core/ModifierFlags.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/hotkeys/HotkeysPaneLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/RoundedBox.h"
#include "velto/ui/settings/hotkeys/KeycapDisplay.h"

namespace velto {

namespace {

using L = HotkeysPaneLayout;
namespace keys = platform::desktop::x11keys;

constexpr std::int64_t capsLockKeyCode = 57;

// Qt's key as an X11 key symbol, for events that carry no native one.
std::optional<keys::KeySym> keysymForQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return keys::KeySym(key - Qt::Key_A + 'a');
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) return keys::KeySym(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return keys::KeySym(0xffbe + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Escape:
            return 0xff1b;
        case Qt::Key_Return:
            return 0xff0d;
        case Qt::Key_Tab:
            return 0xff09;
        case Qt::Key_Backspace:
            return 0xff08;
        case Qt::Key_Delete:
            return 0xffff;
        case Qt::Key_Shift:
            return 0xffe1;
        case Qt::Key_Control:
            return 0xffe3;
        case Qt::Key_Alt:
            return 0xffe9;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return 0xffeb;
        case Qt::Key_Super_R:
            return 0xffec;
        case Qt::Key_CapsLock:
            return 0xffe5;
        default:
            return std::nullopt;
    }
}

std::uint64_t flagsForQtModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= ModifierFlags::shift;
    if (modifiers & Qt::ControlModifier) flags |= ModifierFlags::control;
    if (modifiers & Qt::AltModifier) flags |= ModifierFlags::option;
    if (modifiers & Qt::MetaModifier) flags |= ModifierFlags::command;
    return flags;
}

}  // namespace

CustomCaptureSheet::CustomCaptureSheet(std::string title, bool allowModifierOnly, std::function<void(const Hotkey&)> onCapture,
                                       std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), title_(std::move(title)), capture_(allowModifierOnly, std::move(onCapture), onCancel) {
    setObjectName("customCaptureSheet");
    setWindowModality(Qt::WindowModal);
    setFixedWidth(int(L::sheetWidth));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kit::color(VeltoStyle::bg1));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(L::sheetInset), int(L::sheetInset), int(L::sheetInset), int(L::sheetInset));
    column->setSpacing(int(L::sheetSpacing));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(int(L::sheetTitleSpacing));
    auto* heading = new kit::Label(L::sheetTitlePrefix + title_, L::sheetTitleRole, VeltoStyle::fg0, this);
    heading->setObjectName("sheetTitle");
    texts->addWidget(heading);
    auto* explanation = new kit::Label(L::sheetText, L::sheetTextRole, VeltoStyle::fg1, this);
    explanation->setLineLimit(0);
    texts->addWidget(explanation);
    column->addLayout(texts);

    auto* field = new RoundedBox(L::captureRadius, VeltoStyle::bg2, VeltoStyle::line1, this);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, int(L::captureInsetY), 0, int(L::captureInsetY));
    keycaps_ = new KeycapDisplay(capture_.capturedKey(), L::captureScale, field);
    keycaps_->setObjectName("capturedKey");
    fieldRow->addStretch();
    fieldRow->addWidget(keycaps_);
    fieldRow->addStretch();
    column->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new VeltoButton(L::cancelTitle, std::nullopt, VeltoBtnKind::ghost, VeltoBtnSize::md, this);
    cancel->setObjectName("cancelButton");
    connect(cancel, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel) onCancel();
    });
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Every key is captured while it shows, Tab and Space too, and Escape
    // cancels: the sheet holds the focus itself, so no ring promises that
    // Space would press Cancel.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    kit::takeEveryKey(*this);
}

CustomCaptureSheet::~CustomCaptureSheet() {
    stopMonitor();
}

std::optional<CaptureEvent> CustomCaptureSheet::captureEvent(const QKeyEvent& event) const {
    // The server's own key map, as the hotkey monitors read it: Qt's copy of
    // it can name a key otherwise.
    const bool native = display_ && event.nativeScanCode() != 0;
    std::optional<std::int64_t> keycode;
    std::uint64_t flags = 0;
    if (native) {
        keycode = display_->virtualKeyForKeycode(event.nativeScanCode());
        // A key code the map had no key at when the sheet opened (one given
        // a symbol since, as the key poster does): Qt read the map again.
        if (!keycode && display_->unmodifiedKeysym(event.nativeScanCode()) == 0)
            keycode = keys::virtualKeyForKeysym(event.nativeVirtualKey());
        flags = keys::flagsForState(event.nativeModifiers(), display_->modifierMasks());
    } else {
        const auto keysym = keysymForQtKey(event.key());
        keycode = keysym ? keys::virtualKeyForKeysym(*keysym) : std::nullopt;
        flags = flagsForQtModifiers(event.modifiers());
    }
    if (!keycode) return std::nullopt;
    const bool modifierKey = keys::flagForModifierKey(*keycode) || HotkeyCapture::isModifierKey(*keycode) || *keycode == capsLockKeyCode;
    if (modifierKey) return CaptureEvent{CaptureEvent::Type::flagsChanged, *keycode, flags};
    return CaptureEvent{event.type() == QEvent::KeyPress ? CaptureEvent::Type::keyDown : CaptureEvent::Type::other, *keycode, flags};
}

bool CustomCaptureSheet::event(QEvent* event) {
    const auto type = event->type();
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    if (!key || !monitoring_) return QDialog::event(event);
    // Accepted, the shortcut check lets no shortcut take the key: it comes here as a press.
    event->accept();
    if (type == QEvent::KeyPress) handle(static_cast<const QKeyEvent&>(*event));
    return true;
}

void CustomCaptureSheet::handle(const QKeyEvent& key) {
    const auto captured = captureEvent(key);
    if (!captured) return;
    if (captured->type == CaptureEvent::Type::flagsChanged && !capture_.allowModifierOnly()) return;
    // Only a key pressed while the sheet shows is captured: not the rest of
    // one held from before (the Return that opened the sheet repeats, then
    // goes up; a modifier held meanwhile goes up).
    if (platform::desktop::X11KeyRepeats::repeats(key)) return;
    capture_.handle(*captured);
    keycaps_->setLabel(capture_.capturedKey());
}

void CustomCaptureSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startMonitor();
}

void CustomCaptureSheet::hideEvent(QHideEvent* event) {
    stopMonitor();
    QDialog::hideEvent(event);
}

void CustomCaptureSheet::startMonitor() {
    if (monitoring_) return;
    if (!display_ && QGuiApplication::platformName() == "xcb") {
        display_ = platform::desktop::X11Display::open();
        if (!display_) {
            auto sink = platform::log::osLogSink();
            if (sink->isEnabled(platform::log::OsLogType::error))
                sink->write(
                    {"Velto", "HotkeyCapture", platform::log::OsLogType::error, "No X display of our own; keys are read as Qt names them"});
        }
    }
    monitoring_ = true;
}

void CustomCaptureSheet::stopMonitor() {
    monitoring_ = false;
}

}  // namespace velto
