#include "platform/sys/Accounts.h"

#include <grp.h>
#include <pwd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform::sys {

namespace {

// Grows the buffer while an entry does not fit, as the *_r lookups ask.
template <typename Lookup>
bool lookUp(std::vector<char>& buffer, Lookup lookup) {
    for (;;) {
        const int error = lookup(buffer.data(), buffer.size());
        if (error != ERANGE || buffer.size() >= (std::size_t{1} << 24)) return error == 0;
        buffer.resize(buffer.size() * 2);
    }
}

class SystemAccounts final : public Accounts {
public:
    std::optional<Account> account(uid_t uid) const override {
        std::vector<char> buffer(4096);
        passwd entry{};
        passwd* found = nullptr;
        if (!lookUp(buffer, [&](char* data, std::size_t size) { return ::getpwuid_r(uid, &entry, data, size, &found); }) || !found)
            return std::nullopt;
        return Account{found->pw_name ? found->pw_name : "", found->pw_uid, found->pw_gid};
    }

    std::optional<Group> group(gid_t gid) const override {
        std::vector<char> buffer(4096);
        struct group entry {};
        struct group* found = nullptr;
        if (!lookUp(buffer, [&](char* data, std::size_t size) { return ::getgrgid_r(gid, &entry, data, size, &found); }) || !found)
            return std::nullopt;
        Group result{found->gr_name ? found->gr_name : "", {}};
        for (char** member = found->gr_mem; member && *member; ++member) result.members.emplace_back(*member);
        return result;
    }

    std::vector<Account> all() const override {
        // The listing's position is the process's own.
        static std::mutex listing;
        std::lock_guard hold(listing);
        std::vector<Account> accounts;
        std::vector<char> buffer(4096);
        ::setpwent();
        for (;;) {
            passwd entry{};
            passwd* found = nullptr;
            const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
            if (error == ERANGE && buffer.size() < (std::size_t{1} << 24)) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            if (error != 0 || !found) break;
            accounts.push_back({found->pw_name ? found->pw_name : "", found->pw_uid, found->pw_gid});
        }
        ::endpwent();
        return accounts;
    }
};

const SystemAccounts systemAccounts;
std::atomic<const Accounts*> inPlace{&systemAccounts};

}  // namespace

const Accounts& Accounts::current() { return *inPlace.load(); }

Accounts::Replacement::Replacement(const Accounts& accounts) : previous_(inPlace.exchange(&accounts)) {}
Accounts::Replacement::~Replacement() { inPlace.store(previous_); }

}  // namespace platform::sys
