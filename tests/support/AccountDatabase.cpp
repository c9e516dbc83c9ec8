#include "support/AccountDatabase.h"

#include <utility>

namespace testsupport {

AccountDatabase::AccountDatabase(std::vector<Account> accounts, std::vector<GroupEntry> groups)
    : accounts_(std::move(accounts)), groups_(std::move(groups)) {}

std::optional<platform::sys::Accounts::Account> AccountDatabase::lookUpAccount(uid_t uid) const {
    ++lookUps_;
    for (const auto& account : accounts_)
        if (account.uid == uid) return account;
    return std::nullopt;
}

std::optional<platform::sys::Accounts::Group> AccountDatabase::lookUpGroup(gid_t gid) const {
    ++lookUps_;
    for (const auto& entry : groups_)
        if (entry.gid == gid) return entry.group;
    return std::nullopt;
}

}  // namespace testsupport
