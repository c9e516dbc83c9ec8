#include "support/desktop/FakeUserNotificationCenter.h"

namespace testsupport {

void FakeUserNotificationCenter::requestAuthorization(platform::desktop::UserNotificationAuthorizationOptions options,
                                                      std::function<void(bool, std::exception_ptr)> completion) {
    authorizationRequests.push_back(options);
    completion(grants, authorizationError);
}

void FakeUserNotificationCenter::add(const platform::desktop::UserNotificationRequest& request,
                                     std::function<void(std::exception_ptr)> completion) {
    added.push_back(request);
    completion(nullptr);
}

}  // namespace testsupport
