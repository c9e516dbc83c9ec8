#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "velto/core/kit/AlertPresenting.h"

namespace testsupport {

// Answers alerts from a script and keeps every alert shown. An alert with no
// answer left fails the test and answers with the last button (the one that
// changes nothing in this application's alerts).
class ScriptedAlertPresenter : public velto::AlertPresenting {
public:
    std::deque<std::size_t> answers;
    std::vector<velto::Alert> shown;
    // Runs while each alert shows, before its answer (a real one makes the
    // window beneath inactive).
    std::function<void()> whileShown;
    // Shows each alert through this one instead (a real alert) and answers what it answers.
    velto::AlertPresenting* through = nullptr;

    std::size_t runModal(const velto::Alert& alert) override;
};

}  // namespace testsupport
