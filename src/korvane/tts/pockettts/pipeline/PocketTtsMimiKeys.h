#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Error.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// The Mimi decoder's audio output and, for each streaming-state input, the output that carries
// its next value: an output of the input's own name, else a generated one of the same shape,
// handed out in the fixed state order and by the numbers the generated names end in.
struct PocketTtsMimiKeys {
    class DiscoveryError : public platform::Error {
    public:
        enum class Kind { unmatchedStateInput, missingAudioOutput };

        static DiscoveryError unmatchedStateInput(std::string name, std::vector<std::size_t> shape);
        static DiscoveryError missingAudioOutput();

        Kind kind() const { return kind_; }
        // The unmatched input and its shape; empty for missingAudioOutput.
        const std::string& name() const { return name_; }
        const std::vector<std::size_t>& shape() const { return shape_; }

    private:
        DiscoveryError(Kind kind, std::string name, std::vector<std::size_t> shape, std::string description)
            : Error(std::move(description)), kind_(kind), name_(std::move(name)), shape_(std::move(shape)) {}
        Kind kind_;
        std::string name_;
        std::vector<std::size_t> shape_;
    };

    struct StatePair {
        std::string input;
        std::string output;
        bool operator==(const StatePair&) const = default;
    };

    struct StateShape {
        std::string name;
        std::vector<std::size_t> shape;
        bool operator==(const StateShape&) const = default;
    };

    std::string audioOutput;              // shape [1, 1, 1920]
    std::vector<StatePair> stateMapping;  // in stateOrder
    // Every multi-array input but "latent", in declaration order; inputs outside stateOrder
    // have no pair.
    std::vector<StateShape> stateShapes;

    bool operator==(const PocketTtsMimiKeys&) const = default;

    // The shape recorded for a state input; nullptr when it has none.
    const std::vector<std::size_t>* shapeOf(std::string_view input) const;

    static PocketTtsMimiKeys discover(const platform::ml::Model& model);

    static const std::array<std::string_view, 24>& stateOrder();
};

}  // namespace korvane
