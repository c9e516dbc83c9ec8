#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/kit/VeltoBadgeLayout.h"

namespace velto {

// A feature badge of an engine; its identity is drawn anew each time the
// catalogue is built.
struct EngineBadge {
    platform::sys::Uuid id;
    std::string label;
    VeltoBadgeTone tone = VeltoBadgeTone::neutral;
};

// One engine as the engines pane presents it: fixed texts, not measurements.
struct EngineDescriptor {
    EnginePreference id;
    std::string familyName;
    std::string vendor;
    std::string runtime;
    std::string size;
    std::string wer;
    std::string rtf;
    std::string langs;
    std::vector<EngineBadge> badges;
    std::string summary;
};

// What the engines pane knows of one engine's model on disk.
struct ModelStatus {
    enum class Kind { downloaded, builtIn, notDownloaded, downloading };

    Kind kind = Kind::notDownloaded;
    std::int64_t sizeMB = 0;  // whole mebibytes, for downloaded

    static ModelStatus downloaded(std::int64_t sizeMB) { return {Kind::downloaded, sizeMB}; }
    static ModelStatus builtIn() { return {Kind::builtIn}; }
    static ModelStatus notDownloaded() { return {Kind::notDownloaded}; }
    static ModelStatus downloading() { return {Kind::downloading}; }
    bool operator==(const ModelStatus&) const = default;
};

// How an engine stands to the one in use, in this order.
enum class EngineCardState { active, queuedReady, downloading, available };

// The three engines in the order of EnginePreference.
std::vector<EngineDescriptor> engineDescriptors();
// The name every text of the engines pane uses for the engine.
std::string_view engineDisplayName(EnginePreference engine);

}  // namespace velto
