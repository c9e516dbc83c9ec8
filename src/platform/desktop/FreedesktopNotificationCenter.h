#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/desktop/UserNotificationCenter.h"

namespace platform::desktop {

// Notifications through the desktop's notification server on the session bus.
// Without a bus or a server every request fails with a log line and nothing
// is shown.
class FreedesktopNotificationCenter : public UserNotificationCenter {
public:
    static constexpr const char* defaultApplicationName = "Ravik";

    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           std::string applicationName = defaultApplicationName);

    // The protocol has no permission to ask for: granted whenever the bus is there.
    void requestAuthorization(UserNotificationAuthorizationOptions options,
                              std::function<void(bool granted, std::exception_ptr error)> completion) override;
    void add(const UserNotificationRequest& request, std::function<void(std::exception_ptr error)> completion) override;

private:
    QDBusConnection connection_;
    std::string applicationName_;
    // The server's number of the notice shown for each identifier, which a
    // new request with that identifier replaces.
    std::shared_ptr<std::map<std::string, std::uint32_t>> shownIds_;
};

}  // namespace platform::desktop
