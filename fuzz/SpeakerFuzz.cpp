// Links: korvane
// A speaker record in its keyed JSON form, as callers hand it back to be loaded into the
// diarizer's speaker database.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "platform/sys/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto speaker = korvane::Speaker::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
        // What was read is written back the same way and survives the database's operations.
        const auto again = korvane::Speaker::fromJSON(speaker.toJSON());
        (void)speaker.toSendable().label();
        korvane::SpeakerManager database(0.84f, 0.56f, 1.0f, 2.0f);
        database.initializeKnownSpeakers({speaker}, korvane::SpeakerInitializationMode::skip, true);
        database.initializeKnownSpeakers({again}, korvane::SpeakerInitializationMode::merge, false);
        (void)database.assignSpeaker(speaker.currentEmbedding, speaker.duration);
        (void)database.findMergeablePairs(std::nullopt, false);
        (void)database.getGlobalSpeakerStats();
        if (!speaker.rawEmbeddings.empty()) {
            (void)database.reassignSegment(speaker.rawEmbeddings.front().segmentId(), speaker.id(), "1");
        }
        database.reset(true);
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
