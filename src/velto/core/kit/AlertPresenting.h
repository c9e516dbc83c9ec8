#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velto {

// A modal question or notice. Texts are shown as plain text.
struct Alert {
    enum class Style { informational, warning, critical };

    static constexpr const char* okTitle = "OK";
    static constexpr const char* cancelTitle = "Cancel";

    Style style = Style::warning;
    std::string messageText;
    std::string informativeText;
    // In order; the first is the default (Return). A button titled
    // cancelTitle answers Escape. No buttons shows a single okTitle.
    std::vector<std::string> buttons;

    bool operator==(const Alert&) const = default;
};

// Shows alerts and waits for the answer. Main thread only.
class AlertPresenting {
public:
    virtual ~AlertPresenting() = default;
    // The index (in `buttons`) of the button pressed.
    virtual std::size_t runModal(const Alert& alert) = 0;
};

}  // namespace velto
