#pragma once

#include <cstdint>
#include <functional>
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
    std::vector<Stroke> strokes;
    // Runs after each stroke posted, as the focused application gets it.
    std::function<void(const Stroke&)> posted;

    bool postKeyStroke(std::int64_t keycode, std::uint64_t flags) override;

private:
    std::vector<std::string>* journal_;
};

}  // namespace testsupport
