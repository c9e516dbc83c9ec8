#include "support/velto/ScriptedAlertPresenter.h"

#include <gtest/gtest.h>

namespace testsupport {

std::size_t ScriptedAlertPresenter::runModal(const velto::Alert& alert) {
    shown.push_back(alert);
    if (whileShown) whileShown();
    if (through) return through->runModal(alert);
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected alert: " << alert.messageText;
        return alert.buttons.empty() ? 0 : alert.buttons.size() - 1;
    }
    const std::size_t answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace testsupport
