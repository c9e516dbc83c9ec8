#pragma once

#include <string>
#include <vector>

#include "korvane/diarizer/core/DiarizationDER.h"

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

// A fixed recording of about 27 s, cached: ten turns of about 1.7 to 2.3 s, the two speakers
// alternating (speaker 0 first), 0.4 to 0.8 s apart, then 0.5 s of silence. Speaker 1's turns
// at about 8.5 to 10.8 s and 19.4 to 21.8 s cross the 10 s and 20 s marks. The phrases are
// mostly voiced, so the tiny segmentation program keeps each turn in one piece.
const Recording& longConversation();

// The reference turns of a recording, labelled "speaker0" and "speaker1", for the error rate.
std::vector<korvane::DERSpeakerSegment> referenceTurns(const Recording& recording);

}  // namespace testsupport::diarization
