#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "velto/core/PermissionState.h"

namespace testsupport {

// Runs the event loop until the permission state has assigned everything it
// asked its probes (on its own thread), and the tasks that follow have run.
inline void awaitPermissionReadings(const velto::PermissionState& state) {
    QDeadlineTimer deadline(10000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    } while (state.isAsking() && !deadline.hasExpired());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

}  // namespace testsupport
