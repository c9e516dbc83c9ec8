// main() for the interface test programs: the offscreen harness of
// UiHarness.h around one QApplication.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt/PostedEventsDrain.h"

#include "support/qt/UiHarness.h"

int main(int argc, char** argv) {
    testsupport::prepareUiEnvironment();
    QApplication app(argc, argv);
    testsupport::finishUiEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    testsupport::drainPostedEventsAfterEachTest();
    return RUN_ALL_TESTS();
}
