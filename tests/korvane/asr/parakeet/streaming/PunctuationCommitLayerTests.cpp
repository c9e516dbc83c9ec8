#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "korvane/asr/shared/PunctuationCommitLayer.h"
#include "support/ManualClock.h"

using korvane::CommitLayerUpdate;
using korvane::CommitReason;
using korvane::PunctuationCommitLayer;
using namespace std::chrono_literals;

namespace {

const std::set<std::string> marks{".", ",", "?", "!"};

struct Texts {
    std::string committed, ghost, total;
    std::optional<CommitReason> reason;
};

Texts texts(const CommitLayerUpdate& update) {
    return {update.committedText, update.ghostText, update.totalText, update.lastCommitReason};
}

bool operator==(const Texts& a, const Texts& b) {
    return a.committed == b.committed && a.ghost == b.ghost && a.total == b.total && a.reason == b.reason;
}

void PrintTo(const Texts& t, std::ostream* out) {
    *out << "committed \"" << t.committed << "\", ghost \"" << t.ghost << "\", total \"" << t.total << "\", reason "
         << (t.reason ? std::to_string(static_cast<int>(t.reason->kind())) + " " + t.reason->character() : "none");
}

CommitReason mark(const char* character) {
    return CommitReason::punctuation(character);
}

}  // namespace

class CommitLayerTest : public ::testing::Test {
protected:
    // A layer with a two-second debounce that records every update it reports.
    std::unique_ptr<PunctuationCommitLayer> layer(bool commitOnTimeout = true) {
        auto made = std::make_unique<PunctuationCommitLayer>(2.0, marks, commitOnTimeout, clock);
        made->setUpdateCallback([this](const CommitLayerUpdate& update) { updates.push_back(update); });
        return made;
    }

    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::vector<CommitLayerUpdate> updates;
};

TEST_F(CommitLayerTest, PartialTextCommitsThroughItsLastMark) {
    struct Case {
        std::string text;
        Texts expected;
        bool timerStarted;
    };
    const Case cases[] = {
        {"Hello world", {"", "Hello world", "Hello world", std::nullopt}, true},
        {"Hello, world. How are", {"Hello, world. ", "How are", "Hello, world. How are", mark(".")}, false},
        {"Done.", {"Done. ", "", "Done. ", mark(".")}, false},
        {"Wait.\n  next", {"Wait.\n  ", "next", "Wait.\n  next", mark(".")}, false},
        {"Over?\r\nOut", {"Over?\r\n", "Out", "Over?\r\nOut", mark("?")}, false},
        {".hello", {". ", "hello", ". hello", mark(".")}, false},
        {"Really?!", {"Really?! ", "", "Really?! ", mark("!")}, false},
        {"", {"", "", "", std::nullopt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        updates.clear();
        auto commitLayer = layer();
        const CommitLayerUpdate update = commitLayer->processPartialText(c.text);
        EXPECT_EQ(texts(update), c.expected);
        EXPECT_EQ(update.timestamp, clock->now());
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(texts(updates[0]), c.expected);
        EXPECT_EQ(clock->pendingCount(), c.timerStarted ? 1u : 0u);
    }
}

TEST_F(CommitLayerTest, MarksAreWholeCharactersComparedCanonically) {
    // "é" given composed matches "e" + U+0301 in the text; a mark with a combining accent on
    // it is another character.
    PunctuationCommitLayer commitLayer(1.0, {"\u00e9", "."}, true, clock);
    const auto update = commitLayer.processPartialText(
        "caf"
        "e\u0301"
        " ok.\u0301 more");
    EXPECT_EQ(update.committedText, "cafe\u0301 ");
    EXPECT_EQ(update.ghostText, "ok.\u0301 more");
    EXPECT_EQ(update.lastCommitReason, CommitReason::punctuation("\u00e9"));
    EXPECT_EQ(update.lastCommitReason->character(), "e\u0301");
    EXPECT_NE(CommitReason::punctuation("."), CommitReason::punctuation("!"));
    EXPECT_NE(CommitReason::punctuation("."), CommitReason::manualCommit());
}

TEST_F(CommitLayerTest, QuietPartialTextIsCommittedAfterTheDebounce) {
    auto commitLayer = layer();
    commitLayer->processPartialText("Hel");
    clock->advance(1s);
    // A new partial text starts the wait again.
    commitLayer->processPartialText("Hello");
    clock->advance(1999ms);
    EXPECT_EQ(updates.size(), 2u);
    clock->advance(1ms);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(texts(updates[2]), (Texts{"Hello", "", "Hello", CommitReason::debounceTimeout()}));
    EXPECT_EQ(updates[2].timestamp, clock->now());

    // Committed pieces are joined by one space where neither brings one.
    EXPECT_EQ(texts(commitLayer->processPartialText("world. Next")), (Texts{"Hello world. ", "Next", "Hello world. Next", mark(".")}));
    clock->advance(10s);
    EXPECT_EQ(updates.size(), 4u);  // punctuation started no timer
}

TEST_F(CommitLayerTest, ExpiredTimersWithoutEffect) {
    // Nothing to commit: no update at all.
    auto commitLayer = layer();
    commitLayer->processPartialText("");
    clock->advance(3s);
    EXPECT_EQ(updates.size(), 1u);

    // Committing on timeout switched off.
    auto patient = layer(false);
    patient->processPartialText("Hello");
    clock->advance(3s);
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_EQ(patient->manualCommit().committedText, "Hello");

    // Any later operation supersedes a pending timer.
    for (auto operation : {+[](PunctuationCommitLayer& l) { l.processPartialText("Hi."); }, +[](PunctuationCommitLayer& l) { l.reset(); },
                           +[](PunctuationCommitLayer& l) { l.processEOU(); }}) {
        auto superseded = layer();
        superseded->processPartialText("Hello");
        operation(*superseded);
        updates.clear();
        clock->advance(3s);
        EXPECT_TRUE(updates.empty());
    }
}

// A clock whose calls have already come due and ignore cancellation: the race in which a timer
// finishes its wait just before another operation arrives.
class LateClock : public platform::concurrency::Clock {
public:
    TimePoint now() const override { return {}; }
    void schedule(std::chrono::nanoseconds, Action action, std::stop_token) override { due.push_back(std::move(action)); }
    std::vector<Action> due;
};

TEST_F(CommitLayerTest, ATimerOvertakenByAnotherCallCommitsNothing) {
    auto late = std::make_shared<LateClock>();
    PunctuationCommitLayer commitLayer(2.0, marks, true, late);
    commitLayer.setUpdateCallback([this](const CommitLayerUpdate& update) { updates.push_back(update); });
    commitLayer.processPartialText("Hello");
    commitLayer.processPartialText("Hello wor");
    ASSERT_EQ(late->due.size(), 2u);
    late->due[0]();
    EXPECT_EQ(updates.size(), 2u);
    // The newer timer still commits.
    late->due[1]();
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(texts(updates[2]), (Texts{"Hello wor", "", "Hello wor", CommitReason::debounceTimeout()}));

    // A timer left over from a discarded layer does nothing.
    auto discarded = std::make_unique<PunctuationCommitLayer>(2.0, marks, true, late);
    discarded->processPartialText("gone");
    discarded.reset();
    late->due.back()();
}

TEST_F(CommitLayerTest, EndOfUtteranceAndManualCommitTakeTheGhost) {
    auto commitLayer = layer();
    commitLayer->processPartialText("Hello, world. How are");
    EXPECT_EQ(texts(commitLayer->processEOU()),
              (Texts{"Hello, world. How are", "", "Hello, world. How are", CommitReason::endOfUtterance()}));
    // With nothing to commit the reason is still reported.
    EXPECT_EQ(texts(commitLayer->manualCommit()),
              (Texts{"Hello, world. How are", "", "Hello, world. How are", CommitReason::manualCommit()}));
    EXPECT_EQ(updates.size(), 3u);

    // A space joins text that has none at the seam, and only one.
    commitLayer->reset();
    commitLayer->processPartialText("Done");
    clock->advance(2s);
    commitLayer->processPartialText("next");
    EXPECT_EQ(commitLayer->processEOU().committedText, "Done next");
    commitLayer->processPartialText(" after");
    EXPECT_EQ(commitLayer->manualCommit().committedText, "Done next after");
}

TEST_F(CommitLayerTest, ResetReportsEmptyTexts) {
    auto commitLayer = layer();
    commitLayer->processPartialText("One. Two");
    commitLayer->reset();
    EXPECT_EQ(texts(updates.back()), (Texts{"", "", "", std::nullopt}));
    EXPECT_EQ(texts(commitLayer->processPartialText("Three.")), (Texts{"Three. ", "", "Three. ", mark(".")}));
}

TEST_F(CommitLayerTest, TheCallbackMayCallBackInAndUpdatesStayInOrder) {
    auto commitLayer = layer();
    std::vector<std::optional<CommitReason>> reasons;
    bool first = true;
    commitLayer->setUpdateCallback([&](const CommitLayerUpdate& update) {
        reasons.push_back(update.lastCommitReason);
        if (std::exchange(first, false)) commitLayer->processEOU();
    });
    commitLayer->processPartialText("Hi. there");
    EXPECT_EQ(reasons, (std::vector<std::optional<CommitReason>>{mark("."), CommitReason::endOfUtterance()}));
    EXPECT_EQ(commitLayer->manualCommit().committedText, "Hi. there");
}
