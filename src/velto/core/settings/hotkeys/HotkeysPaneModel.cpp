#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"

#include "velto/core/ActionKindDefaults.h"

namespace velto {

namespace {

bool sameBinding(const Hotkey& a, const Hotkey& b) {
    return a.kind == b.kind && a.keycode == b.keycode && a.modifiers == b.modifiers;
}

std::size_t index(HotkeysPaneModel::CaptureTarget target) {
    return static_cast<std::size_t>(target);
}

}  // namespace

const std::array<Hotkey, 6>& Hotkey::presets() {
    static const std::array<Hotkey, 6> presets{{
        {Kind::modifierOnly, 54, 0, "Right ⌘"},
        {Kind::modifierOnly, 61, 0, "Right ⌥"},
        {Kind::modifierOnly, 63, 0, "fn"},
        {Kind::keyCombo, 96, 0, "F5"},
        {Kind::keyCombo, 105, 0, "F13"},
        {Kind::keyCombo, 49, 0x40000, "⌃ Space"},
    }};
    return presets;
}

HotkeysPaneModel::HotkeysPaneModel(platform::desktop::UserDefaults& defaults, std::function<void(const Hotkey&)> onHotkeyChange,
                                   std::function<void(ActionKind, const Hotkey&)> onActionHotkeyChange, std::function<void(bool)> onCapture,
                                   QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      onHotkeyChange_(std::move(onHotkeyChange)),
      onActionHotkeyChange_(std::move(onActionHotkeyChange)),
      onCapture_(std::move(onCapture)) {
    current_[index(CaptureTarget::ptt)] = decodeHotkey(defaults_, pushToTalkHotkeyKey).value_or(Hotkey::pushToTalkDefault());
    for (ActionKind kind : allActionKinds)
        current_[index(target(kind))] = decodeHotkey(defaults_, defaultsKey(kind)).value_or(defaultHotkey(kind));
}

// A sheet that goes with its pane (the window closed) still gives the keys back.
HotkeysPaneModel::~HotkeysPaneModel() {
    if (captureTarget_ && onCapture_) onCapture_(false);
}

const Hotkey& HotkeysPaneModel::current(CaptureTarget target) const {
    return current_[index(target)];
}

void HotkeysPaneModel::apply(CaptureTarget target, const Hotkey& hotkey) {
    current_[index(target)] = hotkey;
    switch (target) {
        case CaptureTarget::ptt:
            encodeHotkey(defaults_, hotkey, pushToTalkHotkeyKey);
            emit bindingsChanged();
            if (onHotkeyChange_) onHotkeyChange_(hotkey);
            return;
        case CaptureTarget::toggle:
            return applyAction(ActionKind::toggle, hotkey);
        case CaptureTarget::cancel:
            return applyAction(ActionKind::cancel, hotkey);
        case CaptureTarget::repaste:
            return applyAction(ActionKind::repaste, hotkey);
    }
}

void HotkeysPaneModel::applyAction(ActionKind kind, const Hotkey& hotkey) {
    emit bindingsChanged();
    if (onActionHotkeyChange_) onActionHotkeyChange_(kind, hotkey);
}

bool HotkeysPaneModel::isSelected(const Hotkey& preset) const {
    return sameBinding(current(CaptureTarget::ptt), preset);
}

bool HotkeysPaneModel::isCustom(const Hotkey& hotkey) const {
    for (const Hotkey& preset : Hotkey::presets())
        if (sameBinding(preset, hotkey)) return false;
    return true;
}

bool HotkeysPaneModel::isDefault(ActionKind kind, const Hotkey& hotkey) {
    return sameBinding(hotkey, defaultHotkey(kind));
}

void HotkeysPaneModel::reset(ActionKind kind) {
    apply(target(kind), defaultHotkey(kind));
}

void HotkeysPaneModel::openCapture(CaptureTarget target) {
    const bool opens = !captureTarget_;
    captureTarget_ = target;
    if (opens && onCapture_) onCapture_(true);
    emit captureTargetChanged();
}

void HotkeysPaneModel::captured(const Hotkey& hotkey) {
    if (!captureTarget_) return;
    apply(*captureTarget_, hotkey);
    closeCapture();
}

void HotkeysPaneModel::closeCapture() {
    if (!captureTarget_) return;
    captureTarget_.reset();
    if (onCapture_) onCapture_(false);
    emit captureTargetChanged();
}

HotkeysPaneModel::CaptureTarget HotkeysPaneModel::target(ActionKind kind) {
    switch (kind) {
        case ActionKind::toggle:
            return CaptureTarget::toggle;
        case ActionKind::cancel:
            return CaptureTarget::cancel;
        case ActionKind::repaste:
            return CaptureTarget::repaste;
    }
    return CaptureTarget::toggle;
}

std::string_view HotkeysPaneModel::sheetTitle(CaptureTarget target) {
    switch (target) {
        case CaptureTarget::ptt:
            return "Push-to-talk";
        case CaptureTarget::toggle:
            return "Toggle dictation";
        case CaptureTarget::cancel:
            return "Cancel recording";
        case CaptureTarget::repaste:
            return "Re-paste last transcript";
    }
    return "Push-to-talk";
}

std::string_view HotkeysPaneModel::rawValue(CaptureTarget target) {
    switch (target) {
        case CaptureTarget::ptt:
            return "ptt";
        case CaptureTarget::toggle:
            return "toggle";
        case CaptureTarget::cancel:
            return "cancel";
        case CaptureTarget::repaste:
            return "repaste";
    }
    return "ptt";
}

}  // namespace velto
