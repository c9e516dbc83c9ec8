#include "platform/desktop/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdlib>
#include <thread>

#include "platform/desktop/DesktopLog.h"

namespace platform::desktop {

SingleInstance::SingleInstance(std::optional<QDBusConnection> bus, std::string serviceName, std::filesystem::path lockFolder,
                               QObject* parent)
    : QObject(parent), serviceName_(std::move(serviceName)), lockFolder_(std::move(lockFolder)) {
    if (bus && bus->isConnected()) bus_ = bus;
}

SingleInstance::~SingleInstance() {
    if (bus_ && registered_) {
        bus_->unregisterObject(objectPath);
        bus_->unregisterService(QString::fromStdString(serviceName_));
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::filesystem::path SingleInstance::defaultLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    return std::filesystem::temp_directory_path();
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!tryClaim()) {
        // Only a relaunch waits, and only briefly, before the event loop runs.
        if (std::chrono::steady_clock::now() >= deadline) return Role::secondary;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Role::primary;
}

bool SingleInstance::tryClaim() {
    if (bus_) {
        const auto reply =
            bus_->interface()->registerService(QString::fromStdString(serviceName_), QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) return false;
        registered_ = bus_->registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!registered_) logDesktop(platform::log::OsLogType::error, "SingleInstance", "Cannot export the instance on the session bus");
        return true;
    }
    if (lockFd_ < 0) {
        const auto path = lockFolder_ / (serviceName_ + ".lock");
        lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            // Nothing to coordinate through: this instance runs.
            logDesktop(platform::log::OsLogType::error, "SingleInstance", "Cannot open the lock file " + path.string());
            return true;
        }
    }
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

bool SingleInstance::askPrimaryToShowSettings() {
    if (!bus_) return false;
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(serviceName_), objectPath, standardServiceName, "ShowSettings");
    const QDBusMessage reply = bus_->call(call, QDBus::BlockWithGui, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::ShowSettings() {
    onShowSettings();
}

}  // namespace platform::desktop
