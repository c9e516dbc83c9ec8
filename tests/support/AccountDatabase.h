#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/sys/Accounts.h"

namespace testsupport {

// An account and a group database as the system's files hold them, to put in place of the
// system's (platform::sys::Accounts::Replacement): entries in order, each look-up reading them from
// the first to the one asked for. Counts its look-ups, so that a test can tell what checking a
// folder costs.
class AccountDatabase final : public platform::sys::Accounts {
public:
    struct GroupEntry {
        gid_t gid;
        Group group;
    };

    AccountDatabase(std::vector<Account> accounts, std::vector<GroupEntry> groups);

    std::size_t lookUps() const { return lookUps_; }

private:
    std::optional<Account> lookUpAccount(uid_t uid) const override;
    std::optional<Group> lookUpGroup(gid_t gid) const override;

    std::vector<Account> accounts_;
    std::vector<GroupEntry> groups_;
    mutable std::atomic<std::size_t> lookUps_{0};
};

}  // namespace testsupport
