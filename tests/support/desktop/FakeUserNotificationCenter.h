#pragma once

#include <exception>
#include <vector>

#include "platform/desktop/UserNotificationCenter.h"

namespace testsupport {

// Records authorisation requests and added notifications; answers at once.
class FakeUserNotificationCenter : public platform::desktop::UserNotificationCenter {
public:
    void requestAuthorization(platform::desktop::UserNotificationAuthorizationOptions options,
                              std::function<void(bool granted, std::exception_ptr error)> completion) override;
    void add(const platform::desktop::UserNotificationRequest& request, std::function<void(std::exception_ptr error)> completion) override;

    bool grants = true;
    std::exception_ptr authorizationError;  // handed to the authorisation completion

    std::vector<platform::desktop::UserNotificationAuthorizationOptions> authorizationRequests;
    std::vector<platform::desktop::UserNotificationRequest> added;
};

}  // namespace testsupport
