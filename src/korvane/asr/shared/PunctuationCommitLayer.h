#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/concurrency/Clock.h"

namespace korvane {

// Why text was committed.
class CommitReason {
public:
    enum class Kind { punctuation, debounceTimeout, manualCommit, endOfUtterance };

    // `character` is the mark found in the text, one user-perceived character.
    static CommitReason punctuation(std::string character) { return CommitReason(Kind::punctuation, std::move(character)); }
    static CommitReason debounceTimeout() { return CommitReason(Kind::debounceTimeout, {}); }
    static CommitReason manualCommit() { return CommitReason(Kind::manualCommit, {}); }
    static CommitReason endOfUtterance() { return CommitReason(Kind::endOfUtterance, {}); }

    Kind kind() const { return kind_; }
    // The punctuation mark; empty for the other kinds.
    const std::string& character() const { return character_; }

    // Same kind and, for punctuation, canonically equivalent marks.
    bool operator==(const CommitReason& other) const;

private:
    CommitReason(Kind kind, std::string character) : kind_(kind), character_(std::move(character)) {}
    Kind kind_;
    std::string character_;
};

struct CommitLayerUpdate {
    std::string committedText;
    std::string ghostText;
    // committedText directly followed by ghostText.
    std::string totalText;
    // None for a partial text without punctuation and for a reset.
    std::optional<CommitReason> lastCommitReason;
    std::chrono::system_clock::time_point timestamp;
};

// Splits a stream of changing partial transcripts into committed text, which is final and only
// grows, and ghost text, the still-changing tail. Text is committed up to and including the last
// punctuation mark of a partial text, after a partial text has stood unchanged for the debounce
// timeout (when enabled), at an end of utterance and on request.
//
// Thread-safe; operations run one at a time. Every update goes to the update callback, in the
// order the updates were made and never while the layer is locked, so the callback may call
// back in; when another thread is delivering at that moment, it delivers this update too, just
// after its own. Destroying the layer stops its timer and waits for a callback under way on
// another thread.
class PunctuationCommitLayer {
public:
    using UpdateCallback = std::function<void(const CommitLayerUpdate&)>;

    // `punctuationMarks` holds user-perceived characters in UTF-8; `debounceTimeout` is in
    // seconds (not finite: the timer never fires). The clock times the debounce and stamps
    // the updates.
    PunctuationCommitLayer(double debounceTimeout, const std::set<std::string>& punctuationMarks, bool commitOnTimeout,
                           std::shared_ptr<platform::concurrency::Clock> clock = platform::concurrency::systemClock());
    ~PunctuationCommitLayer();
    PunctuationCommitLayer(const PunctuationCommitLayer&) = delete;
    PunctuationCommitLayer& operator=(const PunctuationCommitLayer&) = delete;

    // `text` is the whole uncommitted part of the transcript: everything up to its last
    // punctuation mark (and the white space after it) is committed; the rest becomes the ghost
    // text. Without a mark the debounce timer starts over.
    CommitLayerUpdate processPartialText(const std::string& text);
    // Commit the ghost text; the update carries the reason even when there was none.
    CommitLayerUpdate processEOU();
    CommitLayerUpdate manualCommit();
    // Empties both texts; the callback receives an empty update.
    void reset();
    void setUpdateCallback(UpdateCallback callback);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace korvane
