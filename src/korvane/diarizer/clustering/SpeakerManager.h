#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/diarizer/clustering/Speaker.h"
#include "korvane/shared/AppLogger.h"
#include "platform/concurrency/Clock.h"

namespace korvane {

// The chunked diarizer's in-memory speaker database: records keyed by id, visited in id order,
// and a counter that numbers the speakers it creates ("1", "2", …). A plain value without a
// lock: its owner serialises every call. Pointers it returns stay valid until it next changes.
class SpeakerManager {
public:
    using Clock = platform::concurrency::Clock;

    static constexpr std::size_t embeddingSize = 256;

    struct Match {
        std::string id;
        float distance;
    };
    struct Lookup {
        std::optional<std::string> id;
        float distance;
    };
    struct MergeProposal {
        std::string speakerToMerge;
        std::string destination;
    };
    struct GlobalStats {
        std::int64_t totalSpeakers;
        float totalDuration;
        float averageConfidence;
        std::int64_t speakersWithHistory;
    };

    SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration, float minEmbeddingUpdateDuration,
                   std::shared_ptr<Clock> clock = platform::concurrency::systemClock());

    // An embedding joins its closest speaker below this cosine distance …
    float speakerThreshold;
    // … and also refines that speaker's embedding below this one.
    float embeddingThreshold;
    // Least seconds of speech for which a new speaker is created.
    float minSpeechDuration;
    // Carried with the settings; nothing here reads it.
    float minEmbeddingUpdateDuration;

    // The speaker a 256-value embedding was attributed to or created for, or null. Confidence and
    // name are accepted and not consulted.
    const Speaker* assignSpeaker(std::span<const float> embedding, float speechDuration, float confidence = 1.0f,
                                 std::optional<float> thresholdOverride = std::nullopt,
                                 const std::optional<std::string>& newName = std::nullopt);
    // The closest speaker at or within the threshold, else (absent, +infinity).
    Lookup findSpeaker(std::span<const float> embedding, std::optional<float> thresholdOverride = std::nullopt) const;
    // Every speaker at or within the threshold, closest first.
    std::vector<Match> findMatchingSpeakers(std::span<const float> embedding, std::optional<float> thresholdOverride = std::nullopt) const;
    std::vector<std::string> findSpeakers(const std::function<bool(const Speaker&)>& predicate) const;

    bool hasSpeaker(const std::string& id) const { return speakerDatabase_.contains(id); }
    std::size_t speakerCount() const { return speakerDatabase_.size(); }
    std::vector<std::string> speakerIds() const;
    const std::map<std::string, Speaker>& getAllSpeakers() const { return speakerDatabase_; }
    std::vector<Speaker> getSpeakerList() const;
    const Speaker* getSpeaker(const std::string& id) const;

    // The fields a record is inserted or updated with.
    struct UpsertParameters {
        std::string id{};
        std::optional<std::string> name{};
        std::span<const float> currentEmbedding{};
        float duration = 0;
        std::vector<RawEmbedding> rawEmbeddings{};
        std::int64_t updateCount = 1;
        std::optional<SpeakerDate> createdAt{};
        std::optional<SpeakerDate> updatedAt{};
        bool isPermanent = false;
    };

    void upsertSpeaker(const Speaker& speaker);
    // Inserts a record (embedding normalised) or updates the stored one field by field
    // (embedding as given; permanence only ever set).
    void upsertSpeaker(UpsertParameters parameters);
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode, bool preserveIfPermanent);
    void reset(bool keepIfPermanent);

    // Maintenance.
    void makeSpeakerPermanent(const std::string& id);
    void revokePermanence(const std::string& id);
    void resetPermanentFlags();
    std::vector<std::string> permanentSpeakerIds() const;
    void mergeSpeaker(const std::string& source, const std::string& destination, const std::optional<std::string>& mergedName,
                      bool stopIfPermanent);
    std::vector<MergeProposal> findMergeablePairs(std::optional<float> thresholdOverride, bool excludeIfBothPermanent) const;
    void removeSpeaker(const std::string& id, bool keepIfPermanent);
    void removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent);
    void removeSpeakersInactive(double seconds, bool keepIfPermanent);
    void removeSpeakers(const std::function<bool(const Speaker&)>& predicate, bool keepIfPermanent = true);
    // Moves one history entry; neither main embedding is recalculated. The same speaker on both
    // sides changes nothing and gives false.
    bool reassignSegment(const platform::sys::Uuid& segmentId, const std::string& from, const std::string& to);
    // The ids, not the display names, in string order.
    std::vector<std::string> getCurrentSpeakerNames() const;
    GlobalStats getGlobalSpeakerStats() const;

    // The next number assignSpeaker would use, and the highest handed out or stored.
    std::int64_t nextSpeakerId() const { return nextSpeakerId_; }
    std::int64_t highestSpeakerId() const { return highestSpeakerId_; }

private:
    struct Closest {
        const Speaker* speaker;
        float distance;
    };
    Closest findClosestSpeaker(std::span<const float> embedding) const;
    void updateExistingSpeaker(const std::string& speakerId, std::span<const float> embedding, float duration, float distance);
    void raiseNumbering(std::int64_t number);
    void removeWhere(const std::function<bool(const Speaker&)>& shouldRemove, bool keepIfPermanent, const std::string& reason);

    AppLogger logger_;
    std::map<std::string, Speaker> speakerDatabase_;
    std::int64_t nextSpeakerId_ = 1;
    std::int64_t highestSpeakerId_ = 0;
    std::shared_ptr<Clock> clock_;
};

}  // namespace korvane
