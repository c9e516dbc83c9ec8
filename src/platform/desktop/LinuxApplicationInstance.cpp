#include "platform/desktop/LinuxApplicationInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "platform/desktop/DesktopLog.h"

namespace platform::desktop {

bool LinuxApplicationInstance::startNewInstance() {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (QProcess::startDetached(QStringLiteral("/proc/self/exe"), arguments)) return true;
    logDesktop(platform::log::OsLogType::error, "Relaunch", "Cannot start a new instance of the application");
    return false;
}

void LinuxApplicationInstance::terminate() {
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace platform::desktop
