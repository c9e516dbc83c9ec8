#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/UserDefaultsValue.h"

namespace platform::desktop {

// The application's settings: typed values under dotted keys. Thread-safe;
// valueChanged is always emitted on the thread this object lives in.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(QObject* parent = nullptr) : QObject(parent) {}
    ~UserDefaults() override = default;

    virtual std::optional<UserDefaultsValue> value(const std::string& key) const = 0;
    // Writing the value that is already stored changes nothing and signals nothing;
    // nor does a value the store refuses (the file-backed store refuses one that
    // would make its file too large to read back).
    virtual void setValue(const std::string& key, UserDefaultsValue value) = 0;
    // Refused as a value is, when what is left would still be too large to read back.
    virtual void removeValue(const std::string& key) = 0;
    // Forgets every setting of the application.
    virtual void removeAll() = 0;

    // Typed reads: the stored value only when it has that type, else nothing.
    std::optional<UserDefaultsValue::Bytes> data(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;

    void setData(const std::string& key, UserDefaultsValue::Bytes bytes) { setValue(key, UserDefaultsValue::data(std::move(bytes))); }
    void setString(const std::string& key, std::string text) { setValue(key, UserDefaultsValue::string(std::move(text))); }
    void setBool(const std::string& key, bool flag) { setValue(key, UserDefaultsValue::boolean(flag)); }

signals:
    void valueChanged(const QString& key);

protected:
    // Emits valueChanged for each key: at once when called on this object's
    // thread, queued to it otherwise. Call it without holding a lock.
    void notifyChanged(std::vector<std::string> keys);
};

}  // namespace platform::desktop
