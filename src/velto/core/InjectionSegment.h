#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace velto {

// One piece of output: text to paste, or one key stroke to post.
class InjectionSegment {
public:
    struct Key {
        std::uint16_t keycode = 0;    // the platform's virtual key code
        std::uint64_t modifiers = 0;  // ModifierFlags bits

        bool operator==(const Key&) const = default;
    };

    static InjectionSegment text(std::string text) { return InjectionSegment(std::move(text)); }
    static InjectionSegment key(std::uint16_t keycode, std::uint64_t modifiers) { return InjectionSegment(Key{keycode, modifiers}); }

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isKey() const { return std::holds_alternative<Key>(value_); }
    // Each only for its case.
    const std::string& text() const { return std::get<std::string>(value_); }
    const Key& key() const { return std::get<Key>(value_); }

    bool operator==(const InjectionSegment&) const = default;

private:
    explicit InjectionSegment(std::variant<std::string, Key> value) : value_(std::move(value)) {}
    std::variant<std::string, Key> value_;
};

}  // namespace velto
