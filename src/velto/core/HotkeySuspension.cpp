#include "velto/core/HotkeySuspension.h"

#include <QObject>
#include <algorithm>

#include "platform/desktop/DesktopLog.h"
#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/core/HotkeyMonitor.h"

namespace velto {

using platform::desktop::EventMask;
using platform::desktop::KeyEvent;
using platform::desktop::KeyEventType;

HotkeySuspension::HotkeySuspension(platform::desktop::EventTapFactory& taps, HotkeyMonitor& pushToTalk, ActionHotkeyMonitor& actions)
    : taps_(taps), pushToTalk_(pushToTalk), actions_(actions), context_(std::make_unique<QObject>()) {}

HotkeySuspension::~HotkeySuspension() = default;

void HotkeySuspension::setCapturing(bool capturing) {
    if (capturing == capturing_) return;
    if (capturing) {
        // Following the keys first, so no press in the sheet slips between.
        if (!tap_) {
            tap_ = taps_.createListenOnlyTap(EventMask::keyDown | EventMask::keyUp | EventMask::flagsChanged,
                                             [this](const KeyEvent& event) { handle(event); });
            if (!tap_)
                platform::desktop::logDesktop(platform::log::OsLogType::error, "HotkeySuspension",
                                              "Cannot follow the keys pressed in a capture sheet; the hotkeys come back as it closes");
        }
        capturing_ = true;
        if (!suspended_) {
            suspended_ = true;
            pushToTalk_.setSuspended(true, actions_.setSuspended(true));
        }
        return;
    }
    // A press made in the sheet may not have been read yet: it counts.
    if (tap_) tap_->catchUp();
    capturing_ = false;
    // The server's word counts for a key whose release was lost, this sheet's or an earlier one's.
    resumeOnceKeysAreUp();
}

void HotkeySuspension::handle(const KeyEvent& event) {
    const bool press = event.type == KeyEventType::flagsChanged ? event.modifierDown : event.type == KeyEventType::keyDown;
    if (press) {
        if (capturing_ && !event.isRepeat) pressed_.insert(event.physicalKey);
        return;
    }
    pressed_.erase(event.physicalKey);
    // Any release is a moment to ask again: one of the sheet's may have been lost.
    if (!capturing_) resumeOnceKeysAreUp();
}

void HotkeySuspension::resumeOnceKeysAreUp() {
    if (!suspended_) return;
    if (!pressed_.empty() && tap_) {
        if (const auto down = tap_->keysDown())
            std::erase_if(pressed_, [&](std::int64_t key) { return std::find(down->begin(), down->end(), key) == down->end(); });
    }
    if (pressed_.empty()) resume();
}

void HotkeySuspension::resume() {
    suspended_ = false;
    // The action tap reads the server's time of the change, which tells
    // push-to-talk too which presses were made before.
    pushToTalk_.setSuspended(false, actions_.setSuspended(false));
    // Not at once: this may run within the tap's own handler.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            if (!suspended_) tap_.reset();
        },
        Qt::QueuedConnection);
}

}  // namespace velto
