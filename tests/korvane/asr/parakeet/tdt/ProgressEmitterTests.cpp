#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "korvane/shared/ProgressEmitter.h"

using korvane::ProgressEmitter;

namespace {

// Every value up to the end of the stream, and the text of the error it ended with, if any.
struct Read {
    std::vector<double> values;
    std::optional<std::string> error;
};

Read readAll(const ProgressEmitter::Stream& stream) {
    Read read;
    try {
        while (auto value = stream.next()) read.values.push_back(*value);
    } catch (const std::exception& error) {
        read.error = error.what();
    }
    return read;
}

}  // namespace

TEST(ProgressEmitter, AnIdleEmitterIgnoresReportsAndEnds) {
    ProgressEmitter emitter;
    emitter.report(0.5);
    emitter.finishSession();
    emitter.failSession(std::make_exception_ptr(std::runtime_error("x")));
    const auto stream = emitter.ensureSession();
    emitter.finishSession();
    EXPECT_EQ(readAll(stream).values, (std::vector<double>{0.0, 1.0})) << "nothing from before the session";
}

TEST(ProgressEmitter, AFinishedSessionCarriesClampedReportsThenOne) {
    ProgressEmitter emitter;
    const auto stream = emitter.ensureSession();
    EXPECT_TRUE(emitter.ensureSession() == stream) << "one stream per session, 0.0 pushed once";
    for (double value : {-0.2, 0.4, 1.7, 0.0, 1.0}) emitter.report(value);
    emitter.finishSession();
    emitter.report(0.9);  // idle again

    const Read read = readAll(stream);
    EXPECT_EQ(read.values, (std::vector<double>{0.0, 0.0, 0.4, 1.0, 0.0, 1.0, 1.0}));
    EXPECT_FALSE(read.error);

    const auto next = emitter.ensureSession();
    EXPECT_FALSE(next == stream);
    emitter.finishSession();
    EXPECT_EQ(readAll(next).values, (std::vector<double>{0.0, 1.0}));
}

TEST(ProgressEmitter, AFailedSessionEndsWithTheErrorAndNoOne) {
    ProgressEmitter emitter;
    const auto stream = emitter.ensureSession();
    emitter.report(0.25);
    emitter.failSession(std::make_exception_ptr(std::runtime_error("decoder broke")));
    emitter.report(0.5);
    const Read read = readAll(stream);
    EXPECT_EQ(read.values, (std::vector<double>{0.0, 0.25}));
    EXPECT_EQ(read.error, "decoder broke");
    EXPECT_FALSE(emitter.ensureSession() == stream);
}

TEST(ProgressEmitter, AConsumerOnAnotherThreadFollowsTheSession) {
    ProgressEmitter emitter;
    const auto stream = emitter.ensureSession();
    Read read;
    std::jthread consumer([&] { read = readAll(stream); });
    for (int i = 1; i <= 100; ++i) emitter.report(i / 100.0);
    emitter.finishSession();
    consumer.join();
    ASSERT_EQ(read.values.size(), 102u);
    EXPECT_EQ(read.values.front(), 0.0);
    EXPECT_EQ(read.values[50], 0.5);
    EXPECT_EQ(read.values.back(), 1.0);
}
