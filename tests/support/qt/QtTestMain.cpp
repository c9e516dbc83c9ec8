// main() for test programs that need a Qt application object: one QApplication
// per program, on the offscreen platform unless the environment chooses another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt/PostedEventsDrain.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    testsupport::drainPostedEventsAfterEachTest();
    return RUN_ALL_TESTS();
}
