#pragma once

#include <string>
#include <vector>

// Speech of two clearly different espeak-ng voices, spoken at test time (espeak-ng is a test
// dependency), resampled to 16 kHz mono and trimmed to the voice at both ends of every turn, so
// each turn's start and end are known to the sample.
//
//   speaker 0: voice "en-us", pitch 0  (-p 0),  160 words a minute: a low voice, periodicity
//              at lags 48-96 samples mostly below 0.45 (see DiarizationPrograms.h)
//   speaker 1: voice "en-us+f4", pitch 99 (-p 99), 160 words a minute: a high voice, mostly above
//
// Turns are laid end to end with exact digital silence between them.
namespace testsupport::diarization {

struct Turn {
    int speaker = 0;  // 0 or 1
    std::string text;
    double pauseBefore = 0;  // seconds of silence before the turn
};

struct SpokenTurn {
    int speaker = 0;
    std::size_t startSample = 0;
    std::size_t endSample = 0;
    double start() const { return static_cast<double>(startSample) / 16000.0; }
    double end() const { return static_cast<double>(endSample) / 16000.0; }
};

struct Recording {
    std::vector<float> samples;  // 16 kHz mono
    std::vector<SpokenTurn> turns;
    double trailingSilence = 0;
};

// One utterance of a speaker, trimmed. Cached per process (by speaker and text).
const std::vector<float>& utterance(int speaker, const std::string& text);

// The turns in order, followed by `trailingSilence` seconds of silence.
Recording speak(const std::vector<Turn>& turns, double trailingSilence = 0);

// A fixed recording of about 9.5 s, cached: 0.5 s silence, speaker 0 (about 2.3 s), 1.5 s silence,
// speaker 1 (about 2.3 s), 1.5 s silence, speaker 0 again (about 1.6 s), 1 s silence.
const Recording& conversation();

}  // namespace testsupport::diarization
