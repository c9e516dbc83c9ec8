#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/LoginItemService.h"
#include "platform/sys/Error.h"

namespace testsupport {

// A login item whose status the test sets. Registering makes it enabled and
// unregistering not registered, unless the test has them refuse with an
// error of that text. Every call is recorded.
class FakeLoginItemService : public platform::desktop::LoginItemService {
public:
    platform::desktop::LoginItemStatus current = platform::desktop::LoginItemStatus::notRegistered;
    std::optional<std::string> refusal;  // the description of the error both changes throw
    std::vector<std::string> calls;      // "register", "unregister"

    platform::desktop::LoginItemStatus status() override { return current; }
    void registerItem() override { change("register", platform::desktop::LoginItemStatus::enabled); }
    void unregisterItem() override { change("unregister", platform::desktop::LoginItemStatus::notRegistered); }

private:
    void change(const char* call, platform::desktop::LoginItemStatus after) {
        calls.emplace_back(call);
        if (refusal) throw platform::Error(*refusal);
        current = after;
    }
};

}  // namespace testsupport
