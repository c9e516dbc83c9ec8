#include "platform/desktop/InMemoryUserDefaults.h"

#include <utility>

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
        const bool added = it == values_.end();
        if (added)
            it = values_.emplace(key, std::move(value)).first;
        else
            std::swap(it->second, value);
        if (!accept(values_)) {
            if (added)
                values_.erase(it);
            else
                it->second = std::move(value);  // the value it held
            return;
        }
    }
    notifyChanged({key});
}

void InMemoryUserDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        auto removed = values_.extract(key);
        if (!removed) return;
        // The rest of a file written by hand may still be too large once written out; a removal
        // kept in memory alone would come back at the next start.
        if (!accept(values_)) {
            values_.insert(std::move(removed));
            return;
        }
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
        accept(values_);
    }
    notifyChanged(std::move(removed));
}

InMemoryUserDefaults::Values InMemoryUserDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace platform::desktop
