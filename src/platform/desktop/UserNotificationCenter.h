#pragma once

#include <exception>
#include <functional>
#include <string>

namespace platform::desktop {

struct UserNotificationContent {
    std::string title;
    std::string body;
    bool defaultSound = false;  // play the desktop's usual notification sound
};

// Shown at once. A later request with the same identifier replaces it.
struct UserNotificationRequest {
    std::string identifier;
    UserNotificationContent content;
};

struct UserNotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
};

// Notices shown to the user outside the application's windows. Completions
// run on the thread that made the call, later or at once; a null error means
// success.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    virtual void requestAuthorization(UserNotificationAuthorizationOptions options,
                                      std::function<void(bool granted, std::exception_ptr error)> completion) = 0;
    virtual void add(const UserNotificationRequest& request, std::function<void(std::exception_ptr error)> completion) = 0;
};

}  // namespace platform::desktop
