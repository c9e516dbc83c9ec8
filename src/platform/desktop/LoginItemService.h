#pragma once

namespace platform::desktop {

// The state of the application's own login item.
enum class LoginItemStatus {
    notRegistered,
    enabled,
    requiresApproval,  // registered, waiting for the user's approval
    notFound,          // the service cannot find the application
};

// Whether the application starts when the user signs in.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() = 0;
    // Both throw platform::Error when the system refuses.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace platform::desktop
