#include "platform/desktop/LinuxApplicationInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/XdgAutostartLoginItem.h"

namespace platform::desktop {

bool LinuxApplicationInstance::startNewInstance() {
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // The new instance waits for this one to let go instead of deferring to it.
    if (!arguments.contains(QLatin1String(SingleInstance::relaunchedArgument)))
        arguments.append(QLatin1String(SingleInstance::relaunchedArgument));
    // By the program's own path, so the new process is listed under its name.
    const QString program = QString::fromStdString(XdgAutostartLoginItem::runningProgram().string());
    if (QProcess::startDetached(program, arguments)) return true;
    logDesktop(platform::log::OsLogType::error, "Relaunch", "Cannot start a new instance of the application");
    return false;
}

void LinuxApplicationInstance::terminate() {
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace platform::desktop
