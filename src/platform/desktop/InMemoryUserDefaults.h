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
    // Called with the lock held after every change, so saves happen in the
    // order of the changes.
    virtual void didChange(const Values& values) { (void)values; }

private:
    mutable std::mutex mutex_;
    Values values_;
};

}  // namespace platform::desktop
