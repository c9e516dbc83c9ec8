#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::sys {

// What the account and group databases (passwd and group, through the system's name services) say
// of one account or one group. Each answer is looked up once in this object's life and kept:
// neither entry changes while the application runs, and a look-up reads a local database up to the
// entry, or asks a directory service over the network. Safe to use from several threads.
// Replaceable, so that a test can describe accounts and groups it cannot make.
class Accounts {
public:
    struct Account {
        std::string name;
        uid_t uid;
        gid_t primaryGroup;
    };
    struct Group {
        std::string name;
        std::vector<std::string> members;  // listed by name; the accounts whose primary group it is are not
    };

    Accounts() = default;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;
    virtual ~Accounts() = default;

    std::optional<Account> account(uid_t uid) const;
    std::optional<Group> group(gid_t gid) const;

    // The system's, unless a test put others in place.
    static const Accounts& current();

    // Puts `accounts` in place of the system's for as long as it lives (tests).
    class Replacement {
    public:
        explicit Replacement(const Accounts& accounts);
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;

    private:
        const Accounts* previous_;
    };

private:
    // Asks the database itself; nothing when it does not name the account or group.
    virtual std::optional<Account> lookUpAccount(uid_t uid) const = 0;
    virtual std::optional<Group> lookUpGroup(gid_t gid) const = 0;

    mutable std::mutex mutex_;
    mutable std::map<uid_t, std::optional<Account>> accounts_;
    mutable std::map<gid_t, std::optional<Group>> groups_;
};

}  // namespace platform::sys
