#include "platform/desktop/UserDefaults.h"

#include <QMetaObject>

namespace platform::desktop {

std::optional<UserDefaultsValue::Bytes> UserDefaults::data(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->asData()) return std::nullopt;
    return *stored->asData();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->asString()) return std::nullopt;
    return *stored->asString();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto stored = value(key);
    return stored ? stored->asBoolean() : std::nullopt;
}

void UserDefaults::notifyChanged(std::vector<std::string> keys) {
    if (keys.empty()) return;
    QMetaObject::invokeMethod(
        this,
        [this, keys = std::move(keys)] {
            for (const auto& key : keys) emit valueChanged(QString::fromStdString(key));
        },
        Qt::AutoConnection);
}

}  // namespace platform::desktop
