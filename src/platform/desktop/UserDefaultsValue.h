#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::desktop {

// One stored setting. The type is kept exactly as written, so a reader can
// tell "no Boolean here" from "false" and "not data" from "empty data".
class UserDefaultsValue {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Type { data, string, boolean, integer, real };

    static UserDefaultsValue data(Bytes bytes) { return UserDefaultsValue(std::move(bytes)); }
    static UserDefaultsValue data(std::string_view bytes) { return UserDefaultsValue(Bytes(bytes.begin(), bytes.end())); }
    static UserDefaultsValue string(std::string text) { return UserDefaultsValue(std::move(text)); }
    static UserDefaultsValue boolean(bool value) { return UserDefaultsValue(value); }
    static UserDefaultsValue integer(std::int64_t value) { return UserDefaultsValue(value); }
    static UserDefaultsValue real(double value) { return UserDefaultsValue(value); }

    Type type() const { return static_cast<Type>(storage_.index()); }

    // Each gives the value only when it has that type; nothing converts.
    const Bytes* asData() const { return std::get_if<Bytes>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    std::optional<bool> asBoolean() const { return optional<bool>(); }
    std::optional<std::int64_t> asInteger() const { return optional<std::int64_t>(); }
    std::optional<double> asReal() const { return optional<double>(); }

    // Doubles compare by bits: NaN equals itself and -0.0 differs from 0.0.
    bool operator==(const UserDefaultsValue& other) const {
        auto* mine = std::get_if<double>(&storage_);
        auto* theirs = std::get_if<double>(&other.storage_);
        if (mine && theirs) return std::bit_cast<std::uint64_t>(*mine) == std::bit_cast<std::uint64_t>(*theirs);
        return storage_ == other.storage_;
    }

private:
    using Storage = std::variant<Bytes, std::string, bool, std::int64_t, double>;  // order of Type
    template <typename T>
    explicit UserDefaultsValue(T value) : storage_(std::in_place_type<T>, std::move(value)) {}
    template <typename T>
    std::optional<T> optional() const {
        if (auto* v = std::get_if<T>(&storage_)) return *v;
        return std::nullopt;
    }

    Storage storage_;
};

}  // namespace platform::desktop
