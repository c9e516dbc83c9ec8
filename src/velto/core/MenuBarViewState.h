#pragma once

#include <QObject>
#include <string>
#include <utility>

namespace velto {

// What the menu-bar item and its popover show. Main thread only; each field
// signals its changes.
class MenuBarViewState : public QObject {
    Q_OBJECT

public:
    // Where dictation stands; an error carries its text.
    class Phase {
    public:
        enum class Kind { error, idle, preparing, recording, transcribing };

        static Phase error(std::string text) { return Phase(Kind::error, std::move(text)); }
        static Phase idle() { return Phase(Kind::idle); }
        static Phase preparing() { return Phase(Kind::preparing); }
        static Phase recording() { return Phase(Kind::recording); }
        static Phase transcribing() { return Phase(Kind::transcribing); }

        Kind kind() const { return kind_; }
        // Empty unless an error.
        const std::string& errorText() const { return errorText_; }

        bool operator==(const Phase&) const = default;

    private:
        explicit Phase(Kind kind, std::string errorText = {}) : kind_(kind), errorText_(std::move(errorText)) {}
        Kind kind_;
        std::string errorText_;
    };

    static constexpr const char* initialEngineName = "On-device (PocketSphinx, no download)";
    static constexpr const char* initialHotkeyHint = "Hold right Super to dictate";

    explicit MenuBarViewState(QObject* parent = nullptr) : QObject(parent) {}

    const Phase& phase() const { return phase_; }
    void setPhase(Phase phase);
    const std::string& engineName() const { return engineName_; }
    void setEngineName(std::string name);
    const std::string& hotkeyHint() const { return hotkeyHint_; }
    void setHotkeyHint(std::string hint);

signals:
    void phaseChanged();
    void engineNameChanged();
    void hotkeyHintChanged();

private:
    Phase phase_ = Phase::idle();
    std::string engineName_ = initialEngineName;
    std::string hotkeyHint_ = initialHotkeyHint;
};

}  // namespace velto
