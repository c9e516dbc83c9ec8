#include "platform/sys/Accounts.h"

#include <grp.h>
#include <pwd.h>

#include <atomic>
#include <cerrno>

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
    std::optional<Account> lookUpAccount(uid_t uid) const override {
        std::vector<char> buffer(4096);
        passwd entry{};
        passwd* found = nullptr;
        if (!lookUp(buffer, [&](char* data, std::size_t size) { return ::getpwuid_r(uid, &entry, data, size, &found); }) || !found)
            return std::nullopt;
        return Account{found->pw_name ? found->pw_name : "", found->pw_uid, found->pw_gid};
    }

    std::optional<Group> lookUpGroup(gid_t gid) const override {
        std::vector<char> buffer(4096);
        struct group entry {};
        struct group* found = nullptr;
        if (!lookUp(buffer, [&](char* data, std::size_t size) { return ::getgrgid_r(gid, &entry, data, size, &found); }) || !found)
            return std::nullopt;
        Group result{found->gr_name ? found->gr_name : "", {}};
        for (char** member = found->gr_mem; member && *member; ++member) result.members.emplace_back(*member);
        return result;
    }
};

const SystemAccounts systemAccounts;
std::atomic<const Accounts*> inPlace{&systemAccounts};

// The kept answer for `key`, looked up the first time.
template <typename Key, typename Entry, typename Ask>
std::optional<Entry> kept(std::mutex& mutex, std::map<Key, std::optional<Entry>>& answers, Key key, Ask ask) {
    // Held while looking up: a thread asking meanwhile waits for the answer rather than asking again.
    std::lock_guard hold(mutex);
    const auto found = answers.find(key);
    if (found != answers.end()) return found->second;
    return answers.emplace(key, ask(key)).first->second;
}

}  // namespace

std::optional<Accounts::Account> Accounts::account(uid_t uid) const {
    return kept(mutex_, accounts_, uid, [this](uid_t key) { return lookUpAccount(key); });
}

std::optional<Accounts::Group> Accounts::group(gid_t gid) const {
    return kept(mutex_, groups_, gid, [this](gid_t key) { return lookUpGroup(key); });
}

const Accounts& Accounts::current() { return *inPlace.load(); }

Accounts::Replacement::Replacement(const Accounts& accounts) : previous_(inPlace.exchange(&accounts)) {}
Accounts::Replacement::~Replacement() { inPlace.store(previous_); }

}  // namespace platform::sys
