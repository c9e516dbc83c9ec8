#include "platform/desktop/InMemoryUserDefaults.h"

namespace platform::desktop {

InMemoryUserDefaults::InMemoryUserDefaults(Values initial, QObject* parent) : UserDefaults(parent), values_(std::move(initial)) {}

std::optional<UserDefaultsValue> InMemoryUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::setValue(const std::string& key, UserDefaultsValue value) {
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value) return;
        values_.insert_or_assign(key, std::move(value));
        didChange(values_);
    }
    notifyChanged({key});
}

void InMemoryUserDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0) return;
        didChange(values_);
    }
    notifyChanged({key});
}

void InMemoryUserDefaults::removeAll() {
    std::vector<std::string> removed;
    {
        std::lock_guard lock(mutex_);
        if (values_.empty()) return;
        for (const auto& entry : values_) removed.push_back(entry.first);
        values_.clear();
        didChange(values_);
    }
    notifyChanged(std::move(removed));
}

InMemoryUserDefaults::Values InMemoryUserDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace platform::desktop
