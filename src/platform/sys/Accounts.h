#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::sys {

// What the account and group databases (passwd and group, through the system's name services)
// say about who belongs to a group. Replaceable, so that a test can describe accounts and groups
// it cannot make.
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

    virtual ~Accounts() = default;

    virtual std::optional<Account> account(uid_t uid) const = 0;
    virtual std::optional<Group> group(gid_t gid) const = 0;
    // Every account the database lists (name services that list none give what they can).
    virtual std::vector<Account> all() const = 0;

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
};

}  // namespace platform::sys
