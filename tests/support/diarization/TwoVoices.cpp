#include "support/diarization/TwoVoices.h"

#include <cmath>
#include <map>
#include <mutex>

#include "korvane/shared/AudioConverter.h"
#include "support/Espeak.h"
#include "support/TemporaryDirectory.h"

namespace testsupport::diarization {

namespace {

struct Voice {
    const char* name;
    const char* pitch;
};
constexpr Voice voices[] = {{"en-us", "0"}, {"en-us+f4", "99"}};

std::vector<float> trimmed(std::vector<float> samples) {
    constexpr float quiet = 1e-3f;
    std::size_t begin = 0, end = samples.size();
    while (begin < end && std::fabs(samples[begin]) < quiet) ++begin;
    while (end > begin && std::fabs(samples[end - 1]) < quiet) --end;
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end));
}

std::size_t seconds(double value) {
    return static_cast<std::size_t>(std::llround(value * 16000));
}

}  // namespace

const std::vector<float>& utterance(int speaker, const std::string& text) {
    static std::mutex mutex;
    static std::map<std::pair<int, std::string>, std::vector<float>> cache;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(speaker, text);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    TemporaryDirectory folder("ravik-voices");
    const auto path = folder / "turn.wav";
    const Voice& voice = voices[speaker == 0 ? 0 : 1];
    speakToWav(text, path, {"-v", voice.name, "-p", voice.pitch, "-s", "160"});
    return cache.emplace(key, trimmed(korvane::AudioConverter().resampleAudioFile(path))).first->second;
}

Recording speak(const std::vector<Turn>& turns, double trailingSilence) {
    Recording recording;
    for (const auto& turn : turns) {
        recording.samples.resize(recording.samples.size() + seconds(turn.pauseBefore), 0.0f);
        const auto& voice = utterance(turn.speaker, turn.text);
        SpokenTurn spoken{turn.speaker, recording.samples.size(), recording.samples.size() + voice.size()};
        recording.samples.insert(recording.samples.end(), voice.begin(), voice.end());
        recording.turns.push_back(spoken);
    }
    recording.samples.resize(recording.samples.size() + seconds(trailingSilence), 0.0f);
    recording.trailingSilence = trailingSilence;
    return recording;
}

const Recording& conversation() {
    static const Recording recording = speak({{0, "we were away all morning in the valley", 0.5},
                                              {1, "my mother wanted a yellow umbrella", 1.5},
                                              {0, "ready when you are", 1.5}},
                                             1.0);
    return recording;
}

const Recording& longConversation() {
    static const Recording recording = speak({{0, "I never knew he owned a yellow van", 0.4},
                                              {1, "we were away all morning in the valley", 0.6},
                                              {0, "the lion was lying on a warm yellow rock", 0.5},
                                              {1, "and all the while I was reading a novel", 0.7},
                                              {0, "the morning rain ran over the low wall", 0.6},
                                              {1, "we rowed along the river in a yellow boat", 0.5},
                                              {0, "your young brother rode along the avenue", 0.8},
                                              {1, "and your brother Neil waved along the road", 0.4},
                                              {0, "we will remain in the rolling meadow", 0.6},
                                              {1, "all the animals were lying in the meadow", 0.7}},
                                             0.5);
    return recording;
}

std::vector<korvane::DERSpeakerSegment> referenceTurns(const Recording& recording) {
    std::vector<korvane::DERSpeakerSegment> turns;
    for (const auto& turn : recording.turns) turns.push_back({"speaker" + std::to_string(turn.speaker), turn.start(), turn.end()});
    return turns;
}

}  // namespace testsupport::diarization
