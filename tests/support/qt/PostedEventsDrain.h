#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace testsupport {

// Delivers what a test left posted when it ended: the results of calls that
// finished on worker threads as the objects that made them went resume their
// coroutines here (which learn the owner is gone and end), instead of in the
// next test or never.
class PostedEventsDrain : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

// Call after InitGoogleMock, with the QApplication made.
inline void drainPostedEventsAfterEachTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PostedEventsDrain);
}

}  // namespace testsupport
