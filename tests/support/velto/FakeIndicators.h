#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velto/core/MenuBarControlling.h"
#include "velto/core/OverlayPresenting.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/TranscriptPresenting.h"

namespace testsupport {

// Notes every redraw and tint, with the phase the state held at that moment.
class FakeMenuBar : public velto::MenuBarControlling {
public:
    velto::MenuBarViewState viewState;
    std::vector<velto::MenuBarViewState::Phase> buttons;  // updateButton's arguments, in order
    std::vector<bool> buttonsMatchedState;                // whether state().phase() equalled each
    std::vector<float> tints;

    velto::MenuBarViewState& state() override { return viewState; }
    void updateButton(const velto::MenuBarViewState::Phase& phase) override;
    void setRecordingTintLevel(float level) override { tints.push_back(level); }
};

// Presenters that write every call into one journal as "<variant> <call>":
// "pill show", "pill transcribing", "pill level 0.5", "pill partial hi",
// "pill hide", "pill adopt <seconds since the epoch>".
class FakeOverlayPresenters {
public:
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    // The variants made, in order, with whether a menu bar came along.
    std::shared_ptr<std::vector<std::string>> made = std::make_shared<std::vector<std::string>>();

    velto::RecordingOverlay::PresenterFactory factory() const;
    // The journal without the level lines, which come at the audio's pace.
    std::vector<std::string> steps() const;
};

class FakeTranscriptPresenter : public velto::TranscriptPresenting {
public:
    std::vector<std::string> shown;
    void show(const std::string& text) override { shown.push_back(text); }
};

}  // namespace testsupport
