#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/desktop/UserDefaults.h"

namespace platform::desktop {

// Settings held in memory only; the file-backed store adds persistence.
class InMemoryUserDefaults : public UserDefaults {
    Q_OBJECT

public:
    using Values = std::map<std::string, UserDefaultsValue>;

    explicit InMemoryUserDefaults(QObject* parent = nullptr) : InMemoryUserDefaults(Values{}, parent) {}
    explicit InMemoryUserDefaults(Values initial, QObject* parent = nullptr);

    std::optional<UserDefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, UserDefaultsValue value) override;
    void removeValue(const std::string& key) override;
    void removeAll() override;

    Values snapshot() const;

protected:
    // Called with the lock held with the values as each change leaves them, so
    // saves happen in the order of the changes. False refuses a value set or a
    // removal: it is undone and nothing is signalled. removeAll, which leaves
    // nothing to refuse as too large, is kept whatever it answers.
    virtual bool accept(const Values& values) {
        (void)values;
        return true;
    }

private:
    mutable std::mutex mutex_;
    Values values_;
};

}  // namespace platform::desktop
