#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/KeyPoster.h"

namespace testsupport {

class FakeKeyPoster : public platform::desktop::KeyPoster {
public:
    struct Stroke {
        std::int64_t keycode;
        std::uint64_t flags;
        bool operator==(const Stroke&) const = default;
    };

    // When given, each stroke is also written there as "key <code> <flags in hex>".
    explicit FakeKeyPoster(std::vector<std::string>* journal = nullptr) : journal_(journal) {}

    bool canPost = true;
    // Where the keyboard goes (nothing: nowhere).
    std::optional<platform::desktop::KeyTarget> focus = platform::desktop::KeyTarget{1};
    std::vector<Stroke> strokes;
    // Runs after each stroke posted, as the focused application gets it.
    std::function<void(const Stroke&)> posted;

    std::optional<platform::desktop::KeyTarget> keyboardTarget() override { return focus; }
    // A stroke for a window the keyboard no longer goes to is not posted
    // (journal: "elsewhere <code>").
    platform::desktop::PostOutcome postKeyStroke(std::int64_t keycode, std::uint64_t flags,
                                                 const platform::desktop::KeyTarget& target) override;

private:
    std::vector<std::string>* journal_;
};

}  // namespace testsupport
