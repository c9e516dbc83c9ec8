#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <algorithm>

#include "support/desktop/FakeKeyPoster.h"
#include "support/desktop/FakePasteboard.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/MainTask.h"
#include "velto/core/TextInjector.h"

using testsupport::FakeKeyPoster;
using testsupport::FakePasteboard;
using velto::InjectionSegment;
using velto::TextInjector;
using Journal = std::vector<std::string>;

namespace {

// Waits take no time; each is written to the journal with its length, so the
// journal is the injection's timeline.
struct Fixture {
    Journal journal;
    FakePasteboard pasteboard{&journal};
    FakeKeyPoster keys{&journal};
    std::function<void()> duringWait;
    TextInjector injector{pasteboard, keys, 150, 30, 15, [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
                              journal.push_back("wait " + std::to_string(duration.count()));
                              if (duringWait) duringWait();
                              co_return;
                          }};

    Fixture() {
        // One item with three types, one of which yields no data.
        pasteboard.items = {{{"text/plain", "before"}, {"text/html", "<b>before</b>"}, {"image/png", std::nullopt}},
                            {{"text/uri-list", "file:///tmp/a"}}};
    }

    Journal paste(std::string text) {
        journal.clear();
        QCoro::waitFor(injector.paste(std::move(text)));
        return journal;
    }
    Journal sequence(std::vector<InjectionSegment> segments) {
        journal.clear();
        QCoro::waitFor(injector.pasteSequence(std::move(segments)));
        return journal;
    }
};

const char* commandV = "key 9 0x100000";

std::vector<platform::desktop::PasteboardItem> originalContents() {
    return {{{{"text/plain", "before"}, {"text/html", "<b>before</b>"}}}, {{{"text/uri-list", "file:///tmp/a"}}}};
}

}  // namespace

TEST(TextInjector, PasteRestoresEveryItemAndTypeThatHadData) {
    Fixture f;
    EXPECT_EQ(f.paste("word"), (Journal{"clear", "set word", commandV, "wait 150", "clear", "write 2 items"}));
    EXPECT_EQ(f.pasteboard.contents(), originalContents());
}

TEST(TextInjector, EmptyOrUnreadablePasteboardIsLeftEmpty) {
    for (bool unavailable : {false, true}) {
        Fixture f;
        f.pasteboard.items.clear();
        f.pasteboard.itemListUnavailable = unavailable;
        EXPECT_EQ(f.paste("word"), (Journal{"clear", "set word", commandV, "wait 150", "clear"}));
        EXPECT_TRUE(f.pasteboard.items.empty());
    }
}

TEST(TextInjector, SequenceTimeline) {
    Fixture f;
    EXPECT_EQ(f.sequence({}), Journal{}) << "an empty sequence touches nothing";
    EXPECT_EQ(f.sequence({InjectionSegment::text("word")}), f.paste("word"));
    EXPECT_EQ(f.sequence({InjectionSegment::key(48, 0)}), (Journal{"key 48 0x0", "wait 15", "wait 150", "clear", "write 2 items"}));
    EXPECT_EQ(f.sequence({InjectionSegment::text("one"), InjectionSegment::text(""), InjectionSegment::key(36, 0), InjectionSegment::text("two")}),
              (Journal{"clear", "set one", commandV, "wait 30", "key 36 0x0", "wait 15", "clear", "set two", commandV, "wait 30",
                       "wait 150", "clear", "write 2 items"}));
    EXPECT_EQ(f.pasteboard.contents(), originalContents());
}

TEST(TextInjector, KeySegmentCarriesExactlyItsModifiers) {
    Fixture f;
    f.sequence({InjectionSegment::key(0, 0x120000), InjectionSegment::text("x")});
    ASSERT_EQ(f.keys.strokes.size(), 2u);
    EXPECT_EQ(f.keys.strokes[0], (FakeKeyPoster::Stroke{0, 0x120000}));
    EXPECT_EQ(f.keys.strokes[1], (FakeKeyPoster::Stroke{9, 0x100000}));
}

TEST(TextInjector, WhatTheUserCopiesDuringTheWaitIsKept) {
    Fixture f;
    f.duringWait = [&] { f.pasteboard.copyFromElsewhere("mine"); };
    EXPECT_EQ(f.paste("word"), (Journal{"clear", "set word", commandV, "wait 150"}));
    EXPECT_EQ(f.pasteboard.contents(), (std::vector<platform::desktop::PasteboardItem>{{{{FakePasteboard::stringType, "mine"}}}}));

}

// Only the window that had the keyboard when the injection was asked for
// gets any of it: the keyboard leaving it (or being in a window of ours, or
// nowhere) stops the injection before its next stroke, and the pasteboard
// is as it was.
TEST(TextInjector, NothingReachesAWindowTheInjectionWasNotAskedFor) {
    const std::vector<InjectionSegment> segments{InjectionSegment::text("one"), InjectionSegment::key(36, 0), InjectionSegment::text("two")};
    struct Case {
        const char* name;
        std::optional<platform::desktop::KeyTarget> askedIn;
        bool movesDuringTheFirstWait;
        Journal journal;
    };
    const std::vector<Case> cases{
        {"a window of ours", platform::desktop::KeyTarget{1, true}, false, {}},
        {"nowhere", std::nullopt, false, {}},
        {"moved after the first text", platform::desktop::KeyTarget{1}, true,
         {"clear", "set one", commandV, "wait 30", "elsewhere 36", "clear", "write 2 items"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.keys.focus = c.askedIn;
        if (c.movesDuringTheFirstWait) f.duringWait = [&] { f.keys.focus = platform::desktop::KeyTarget{2}; };
        f.journal.clear();
        EXPECT_FALSE(QCoro::waitFor(f.injector.pasteSequence(segments)));
        EXPECT_EQ(f.journal, c.journal);
        EXPECT_EQ(f.pasteboard.contents(), originalContents());
        if (c.movesDuringTheFirstWait) continue;
        f.journal.clear();
        EXPECT_FALSE(QCoro::waitFor(f.injector.paste("word")));
        EXPECT_EQ(f.journal, Journal{});
    }
}

TEST(TextInjector, FailedKeyStrokeStillRestores) {
    Fixture f;
    f.keys.canPost = false;
    EXPECT_EQ(f.paste("word"), (Journal{"clear", "set word", "wait 150", "clear", "write 2 items"}));
}

// The re-paste key pressed at once or 50 ms after a dictated paste, while that
// paste waits to restore: the second injection begins once the first has
// restored, so it captures (and gives back) the user's own contents.
TEST(TextInjector, AnInjectionAskedForDuringAnotherWaitsItsTurnAndThePasteboardComesBack) {
    using namespace std::chrono_literals;
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    for (auto offset : {0ms, 50ms}) {
        for (bool sequence : {false, true}) {
            SCOPED_TRACE(testing::Message() << offset.count() << " ms, " << (sequence ? "sequence" : "paste"));
            Journal journal;
            FakePasteboard pasteboard{&journal};
            FakeKeyPoster keys{&journal};
            pasteboard.items = {{{"text/plain", "before"}, {"text/html", "<b>before</b>"}}, {{"text/uri-list", "file:///tmp/a"}}};
            auto timers = std::make_shared<testsupport::ManualTimerScheduler>();
            TextInjector injector{pasteboard, keys, 150, 30, 15, [timers](std::chrono::milliseconds duration) -> QCoro::Task<> {
                                      co_await velto::sleepFor(timers, duration);
                                  }};

            auto dictated = sequence ? injector.pasteSequence({InjectionSegment::text("dictated"), InjectionSegment::key(36, 0)})
                                     : injector.paste("dictated");
            settle();
            timers->advance(offset);
            settle();
            auto repasted = injector.paste("again");
            settle();
            EXPECT_FALSE(repasted.isReady());
            for (int step = 0; step < 20; ++step) {
                timers->advance(50ms);
                settle();
            }
            EXPECT_TRUE(dictated.isReady());
            EXPECT_TRUE(repasted.isReady());
            EXPECT_FALSE(injector.isBusy());
            EXPECT_EQ(pasteboard.contents(), originalContents());
            const auto firstRestore = std::find(journal.begin(), journal.end(), "write 2 items");
            const auto secondBegins = std::find(journal.begin(), journal.end(), "set again");
            EXPECT_LT(firstRestore, secondBegins) << "one injection after the other";
        }
    }
}

namespace {

using namespace std::chrono_literals;

// A pasteboard that sees the target read, a target that reads each pasted
// text `readAfter` after its command-V (never when nothing), and a virtual
// clock; each journal entry is stamped with the time it came.
struct ReadingTarget {
    Journal journal;
    FakePasteboard pasteboard{&journal};
    FakeKeyPoster keys{&journal};
    std::shared_ptr<testsupport::ManualTimerScheduler> timers = std::make_shared<testsupport::ManualTimerScheduler>();
    TextInjector injector{pasteboard, keys, 150, 30, 15, {}, 3000, timers};
    std::vector<std::unique_ptr<platform::desktop::ScheduledTimer>> reads;

    explicit ReadingTarget(std::optional<std::chrono::milliseconds> readAfter) {
        pasteboard.seesTargetReads = true;
        pasteboard.items = {{{"text/plain", "before"}, {"text/html", "<b>before</b>"}}, {{"text/uri-list", "file:///tmp/a"}}};
        keys.posted = [this, readAfter](const FakeKeyPoster::Stroke& stroke) {
            if (!readAfter || stroke != FakeKeyPoster::Stroke{9, 0x100000}) return;
            if (*readAfter == 0ms)
                pasteboard.targetReads();
            else
                reads.push_back(timers->schedule(*readAfter, [this] { pasteboard.targetReads(); }));
        };
    }

    // Runs the injection to its end, a millisecond at a time.
    Journal run(QCoro::Task<bool> injection) {
        std::size_t stamped = 0;
        for (;;) {
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            for (; stamped < journal.size(); ++stamped) journal[stamped] = std::to_string(timers->now().count()) + " " + journal[stamped];
            if (injection.isReady() || timers->now() > 20s) break;
            timers->advance(1ms);
        }
        EXPECT_TRUE(injection.isReady());
        reads.clear();
        EXPECT_EQ(timers->pendingCount(), 0u) << "no wait left behind";
        return journal;
    }
};

}  // namespace

// The earlier contents come back once the target has read the text, however
// late; a target that never reads (a terminal given ^V) has them back at the bound.
TEST(TextInjector, PasteRestoresOnceTheTargetHasReadOrAtTheBound) {
    struct Case {
        std::optional<std::chrono::milliseconds> readAfter;
        std::string restoredAt;
    };
    for (const Case& c : std::vector<Case>{{0ms, "0"}, {400ms, "400"}, {2999ms, "2999"}, {std::nullopt, "3000"}, {5000ms, "3000"}}) {
        SCOPED_TRACE(c.readAfter ? std::to_string(c.readAfter->count()) + " ms" : "never read");
        ReadingTarget target(c.readAfter);
        Journal expected{"0 clear", "0 set word", "0 key 9 0x100000"};
        if (c.readAfter && *c.readAfter < 3000ms) expected.push_back(c.restoredAt + " read");
        expected.insert(expected.end(), {c.restoredAt + " clear", c.restoredAt + " write 2 items"});
        EXPECT_EQ(target.run(target.injector.paste("word")), expected);
        EXPECT_EQ(target.pasteboard.contents(), originalContents());
    }
}

// Each text waits for its read before anything follows, the step waits kept.
TEST(TextInjector, SequenceWaitsForEachReadInTurn) {
    const std::vector<InjectionSegment> segments{InjectionSegment::text("one"), InjectionSegment::key(36, 0), InjectionSegment::text("two")};
    ReadingTarget late(400ms);
    EXPECT_EQ(late.run(late.injector.pasteSequence(segments)),
              (Journal{"0 clear", "0 set one", "0 key 9 0x100000", "400 read", "430 key 36 0x0", "445 clear", "445 set two",
                       "445 key 9 0x100000", "845 read", "875 clear", "875 write 2 items"}));
    ReadingTarget never(std::nullopt);
    EXPECT_EQ(never.run(never.injector.pasteSequence(segments)),
              (Journal{"0 clear", "0 set one", "0 key 9 0x100000", "3030 key 36 0x0", "3045 clear", "3045 set two", "3045 key 9 0x100000",
                       "6075 clear", "6075 write 2 items"}));
    EXPECT_EQ(never.pasteboard.contents(), originalContents());
}

TEST(TextInjector, WhatTheUserCopiesBeforeTheTargetReadsIsKept) {
    ReadingTarget target(400ms);
    auto copy = target.timers->schedule(200ms, [&] { target.pasteboard.copyFromElsewhere("mine"); });
    EXPECT_EQ(target.run(target.injector.paste("word")), (Journal{"0 clear", "0 set word", "0 key 9 0x100000", "400 read"}));
    EXPECT_EQ(target.pasteboard.contents(), (std::vector<platform::desktop::PasteboardItem>{{{{FakePasteboard::stringType, "mine"}}}}));
}

// The user copies between two texts of a sequence: the rest of the sequence
// still lands, and that copy, not the contents from before the dictation, is
// on the pasteboard at its end.
TEST(TextInjector, ACopyTheUserMakesDuringASequenceIsWhatItLeaves) {
    struct Case {
        std::optional<std::chrono::milliseconds> readAfter;
        std::chrono::milliseconds copyAt;  // after the first text was read, or while a never-read one waits
    };
    const std::vector<InjectionSegment> segments{InjectionSegment::text("one"), InjectionSegment::key(36, 0), InjectionSegment::text("two")};
    for (const Case& c : std::vector<Case>{{400ms, 420ms}, {std::nullopt, 1000ms}}) {
        SCOPED_TRACE(c.readAfter ? "read after 400 ms" : "never read");
        ReadingTarget target(c.readAfter);
        auto copy = target.timers->schedule(c.copyAt, [&] { target.pasteboard.copyFromElsewhere("mine"); });
        const Journal journal = target.run(target.injector.pasteSequence(segments));
        EXPECT_NE(std::find_if(journal.begin(), journal.end(), [](const std::string& entry) { return entry.ends_with(" set two"); }),
                  journal.end());
        EXPECT_EQ(target.pasteboard.contents(), (std::vector<platform::desktop::PasteboardItem>{{{{FakePasteboard::stringType, "mine"}}}}));
    }
}

// A program that reads the clipboard as it changes reads before the paste
// stroke: that is not the paste's read, and the earlier contents stay away
// until the read the stroke asks for.
TEST(TextInjector, OnlyAReadForThePasteStrokeEndsTheWait) {
    ReadingTarget target(300ms);
    target.pasteboard.onSet = [&] { target.pasteboard.targetReads(); };
    EXPECT_EQ(target.run(target.injector.paste("word")),
              (Journal{"0 clear", "0 set word", "0 read", "0 key 9 0x100000", "300 read", "300 clear", "300 write 2 items"}));
}

// Ravik quits while an injection waits for a target that has not read: the
// earlier contents come back at once, an injection waiting for its turn ends
// without pasting, and nothing runs on once the injector is gone.
TEST(TextInjector, GoneWhileWaitingForAReadGivesThePasteboardBack) {
    for (bool sequence : {false, true}) {
        SCOPED_TRACE(sequence ? "sequence" : "paste");
        Journal journal;
        FakePasteboard pasteboard{&journal};
        pasteboard.seesTargetReads = true;
        pasteboard.items = {{{"text/plain", "before"}, {"text/html", "<b>before</b>"}}, {{"text/uri-list", "file:///tmp/a"}}};
        FakeKeyPoster keys{&journal};
        auto timers = std::make_shared<testsupport::ManualTimerScheduler>();
        auto injector = std::make_unique<TextInjector>(pasteboard, keys, 150, 30, 15, TextInjector::Sleep{}, 3000, timers);
        if (sequence)
            injector->startPasteSequence({InjectionSegment::text("first"), InjectionSegment::key(36, 0), InjectionSegment::text("more")});
        else
            injector->startPaste("first");
        auto queued = injector->paste("second");

        injector.reset();
        EXPECT_EQ(pasteboard.contents(), originalContents());
        EXPECT_TRUE(queued.isReady());
        timers->advance(10s);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(journal, (Journal{"clear", "set first", "key 9 0x100000", "clear", "write 2 items"}));
    }
}
