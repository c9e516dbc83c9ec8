#include "support/velto/FakeIndicators.h"

#include <chrono>
#include <cstdio>

namespace testsupport {

void FakeMenuBar::updateButton(const velto::MenuBarViewState::Phase& phase) {
    buttons.push_back(phase);
    buttonsMatchedState.push_back(viewState.phase() == phase);
}

namespace {
class JournalPresenter : public velto::OverlayPresenting {
public:
    JournalPresenter(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}

    void showRecording() override { note("show"); }
    void showTranscribing() override { note("transcribing"); }
    void update(float level) override {
        char text[32];
        std::snprintf(text, sizeof text, "level %g", double(level));
        note(text);
    }
    void updatePartial(const std::string& text) override { note("partial " + text); }
    void hide() override { note("hide"); }
    void adoptSessionStart(std::chrono::system_clock::time_point start) override {
        note("adopt " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count()));
    }

private:
    void note(const std::string& call) { journal_->push_back(name_ + " " + call); }
    std::string name_;
    std::shared_ptr<std::vector<std::string>> journal_;
};
}  // namespace

velto::RecordingOverlay::PresenterFactory FakeOverlayPresenters::factory() const {
    return [journal = journal, made = made](velto::OverlayVariant variant, std::shared_ptr<velto::MenuBarControlling> menuBar) {
        std::string name(velto::rawValue(variant));
        made->push_back(name + (menuBar ? " with menu bar" : ""));
        return std::make_unique<JournalPresenter>(name, journal);
    };
}

std::vector<std::string> FakeOverlayPresenters::steps() const {
    std::vector<std::string> result;
    for (const auto& line : *journal)
        if (line.find(" level ") == std::string::npos) result.push_back(line);
    return result;
}

}  // namespace testsupport
