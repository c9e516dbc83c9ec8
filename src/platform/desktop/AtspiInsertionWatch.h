#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace platform::desktop {

// Whether a text has arrived in the text field of another application that
// had the keyboard focus as the watch began: the field's text from where its
// caret (or selection) stood then up to where its caret stands now is that
// text. The field is asked over the accessibility bus without waiting on its
// application, which may itself be waiting on us. Main thread only.
class AtspiInsertionWatch {
public:
    // Nothing without a focused text field to watch (assistive technologies
    // off, no focus, or it has no text), found within `limit`.
    static std::unique_ptr<AtspiInsertionWatch> ofFocus(std::chrono::milliseconds limit);
    ~AtspiInsertionWatch();
    AtspiInsertionWatch(const AtspiInsertionWatch&) = delete;
    AtspiInsertionWatch& operator=(const AtspiInsertionWatch&) = delete;

    // Asks the field; `answer` runs later on the main thread with whether the
    // text is there, unless the watch has gone by then. An unanswered
    // question answers false.
    void ask(const QString& text, std::function<void(bool)> answer);

    struct Field;

private:
    explicit AtspiInsertionWatch(std::shared_ptr<Field> field);
    std::shared_ptr<Field> field_;
};

}  // namespace platform::desktop
