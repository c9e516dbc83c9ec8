#include "platform/desktop/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop/DesktopLog.h"
#include "platform/sys/Error.h"

namespace platform::desktop {

namespace {
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

void logError(const std::string& message) {
    logDesktop(platform::log::OsLogType::error, "Notifications", message);
}

std::exception_ptr notificationError(const std::string& text) {
    return std::make_exception_ptr(platform::SystemError("org.freedesktop.DBus.Error", 0, text));
}
}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection, std::string applicationName)
    : connection_(std::move(connection)),
      applicationName_(std::move(applicationName)),
      shownIds_(std::make_shared<std::map<std::string, std::uint32_t>>()) {}

void FreedesktopNotificationCenter::requestAuthorization(UserNotificationAuthorizationOptions,
                                                         std::function<void(bool, std::exception_ptr)> completion) {
    if (connection_.isConnected()) {
        completion(true, nullptr);
    } else {
        completion(false, notificationError("No session bus for notifications"));
    }
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest& request, std::function<void(std::exception_ptr)> completion) {
    if (!connection_.isConnected()) {
        logError("Notification \"" + request.identifier + "\" not shown: no session bus");
        completion(notificationError("No session bus for notifications"));
        return;
    }
    QVariantMap hints;
    if (request.content.defaultSound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    const auto known = shownIds_->find(request.identifier);
    const std::uint32_t replacesId = known == shownIds_->end() ? 0 : known->second;

    auto message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("Notify"));
    message << QString::fromStdString(applicationName_) << replacesId << QString() << QString::fromStdString(request.content.title)
            << QString::fromStdString(request.content.body) << QStringList() << hints << std::int32_t{-1};
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, ids = shownIds_, identifier = request.identifier, completion = std::move(completion)] {
                         watcher->deleteLater();
                         QDBusPendingReply<std::uint32_t> reply = *watcher;
                         if (reply.isError()) {
                             const std::string text = reply.error().message().toStdString();
                             logError("Notification \"" + identifier + "\" not shown: " + text);
                             completion(notificationError(text));
                             return;
                         }
                         (*ids)[identifier] = reply.value();
                         completion(nullptr);
                     });
}

}  // namespace platform::desktop
