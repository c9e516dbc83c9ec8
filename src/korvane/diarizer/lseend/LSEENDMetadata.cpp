#include "korvane/diarizer/lseend/LSEENDMetadata.h"

#include <cctype>
#include <cmath>
#include <map>
#include <vector>

#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/shared/FrontEndLimits.h"
#include "korvane/shared/KeyedCoding.h"

namespace korvane {

namespace {

// The largest single size and the largest array (in floats, padding included) the stack makes:
// far above any real model, low enough that a hostile file cannot make it allocate gigabytes.
constexpr std::int64_t maximumSize = std::int64_t{1} << 20;
constexpr std::int64_t maximumElements = std::int64_t{1} << 24;
// Real models run at 8 or 16 kHz.
constexpr std::int64_t maximumSampleRate = 192000;

struct IntField {
    const char* snake;
    const char* camel;
    std::int64_t LSEENDMetadata::*member;
};

// Field order; frameDurationSeconds (the one float) comes second.
constexpr IntField intFields[] = {
    {"chunk_size", "chunkSize", &LSEENDMetadata::chunkSize},
    {"max_speakers", "maxSpeakers", &LSEENDMetadata::maxSpeakers},
    {"sample_rate", "sampleRate", &LSEENDMetadata::sampleRate},
    {"max_nspks", "maxNspks", &LSEENDMetadata::maxNspks},
    {"hop_length", "hopLength", &LSEENDMetadata::hopLength},
    {"win_length", "winLength", &LSEENDMetadata::winLength},
    {"n_mels", "nMels", &LSEENDMetadata::nMels},
    {"context_size", "contextSize", &LSEENDMetadata::contextSize},
    {"subsampling", "subsampling", &LSEENDMetadata::subsampling},
    {"conv_delay", "convDelay", &LSEENDMetadata::convDelay},
    {"n_units", "nUnits", &LSEENDMetadata::nUnits},
    {"n_heads", "nHeads", &LSEENDMetadata::nHeads},
    {"enc_n_layers", "encNLayers", &LSEENDMetadata::encNLayers},
    {"dec_n_layers", "decNLayers", &LSEENDMetadata::decNLayers},
    {"conv_kernel_size", "convKernelSize", &LSEENDMetadata::convKernelSize},
};

// A snake_case key as its camelCase form: underscores at either end stay, inner words after the
// first are capitalised; a key without inner underscores is left alone.
std::string fromSnakeCase(const std::string& key) {
    const auto first = key.find_first_not_of('_');
    if (first == std::string::npos) return key;
    const auto last = key.find_last_not_of('_');
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = first; i <= last; ++i) {
        if (key[i] != '_') {
            word += key[i];
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.size() == 1) return key;
    std::string converted = key.substr(0, first) + words[0];
    for (std::size_t w = 1; w < words.size(); ++w) {
        std::string capitalised = words[w];
        for (auto& c : capitalised) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        converted += capitalised;
    }
    return converted + key.substr(last + 1);
}

[[noreturn]] void refuse(const std::string& key, const std::string& value, const std::string& why) {
    throw LSEENDError::initializationFailed("Invalid LS-EEND model metadata: " + key + " = " + value + " " + why);
}

// Floats of an array of this shape as the aligned allocator lays it out (innermost dimension
// rounded up to 16); nothing when it overflows.
bool paddedElements(const std::vector<std::int64_t>& shape, std::int64_t& count) {
    count = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const std::int64_t d = i + 1 == shape.size() ? (shape[i] + 15) / 16 * 16 : shape[i];
        if (__builtin_mul_overflow(count, d, &count)) return false;
    }
    return true;
}

}  // namespace

std::int64_t LSEENDMetadata::melFrames() const {
    return (chunkSize - 1) * subsampling + 2 * contextSize + 1;
}

std::int64_t LSEENDMetadata::nFFT() const {
    std::int64_t n = 1;
    while (n < winLength) n *= 2;
    return n;
}

std::int64_t LSEENDMetadata::headDim() const {
    return nHeads == 0 ? 0 : nUnits / nHeads;
}

LSEENDMetadata LSEENDMetadata::decode(std::string_view json) {
    const nlohmann::json record = KeyedCoding::parseRecord(json);
    std::map<std::string, const nlohmann::json*> members;
    for (const auto& [key, value] : record.items()) members.emplace(fromSnakeCase(key), &value);
    const auto required = [&](const char* name) -> const nlohmann::json& {
        const auto found = members.find(name);
        if (found == members.end()) throw DecodingError::keyNotFound(name);
        return *found->second;
    };
    LSEENDMetadata metadata;
    for (const auto& field : intFields) metadata.*field.member = KeyedCoding::toInt64(required(field.camel), field.camel);
    metadata.frameDurationSeconds = KeyedCoding::toFloat(required("frameDurationSeconds"), "frameDurationSeconds");
    return metadata;
}

std::string LSEENDMetadata::encode() const {
    KeyedCoding::Record record;
    record["chunk_size"] = chunkSize;
    record["frame_duration_seconds"] = KeyedCoding::floatNumber(frameDurationSeconds);
    for (const auto& field : intFields) record[field.snake] = this->*field.member;
    return record.dump();
}

void LSEENDMetadata::validate() const {
    for (const auto& field : intFields) {
        const std::int64_t value = this->*field.member;
        const bool mayBeZero = field.member == &LSEENDMetadata::convDelay || field.member == &LSEENDMetadata::contextSize;
        if (value < (mayBeZero ? 0 : 1)) refuse(field.snake, std::to_string(value), mayBeZero ? "is negative" : "is not positive");
        if (value > maximumSize) refuse(field.snake, std::to_string(value), "exceeds " + std::to_string(maximumSize));
    }
    if (!std::isfinite(frameDurationSeconds) || frameDurationSeconds <= 0) {
        refuse("frame_duration_seconds", KeyedCoding::floatNumber(frameDurationSeconds).dump(), "is not a positive duration");
    }
    if (nUnits < nHeads) refuse("n_heads", std::to_string(nHeads), "exceeds n_units, leaving no head dimension");
    // The resampler's output grows with the rate, the mel front end with the transform and bands.
    if (sampleRate > maximumSampleRate) refuse("sample_rate", std::to_string(sampleRate), "exceeds " + std::to_string(maximumSampleRate));
    if (nFFT() > FrontEndLimits::maximumFftSize) {
        refuse("win_length", std::to_string(winLength),
               "makes the transform (" + std::to_string(nFFT()) + " points) exceed " + std::to_string(FrontEndLimits::maximumFftSize));
    }
    if (FrontEndLimits::filterbankValues(nMels, nFFT()) > FrontEndLimits::maximumFilterbankValues) {
        refuse("n_mels", std::to_string(nMels),
               "makes the mel filterbank exceed " + std::to_string(FrontEndLimits::maximumFilterbankValues) + " values");
    }

    // Every size is at most 2^20 now, so sums and short products below cannot overflow.
    const std::int64_t hd = headDim(), fft = nFFT();
    // The two stream queues overlap their windows by these contexts. A negative one would make a
    // window end before the step it advances over, consuming samples or frames not yet received.
    if (fft / 2 < hopLength) {
        refuse("hop_length", std::to_string(hopLength),
               "exceeds half the transform (" + std::to_string(fft / 2) + " of nFFT " + std::to_string(fft) + " from win_length " +
                   std::to_string(winLength) + "), leaving the audio window a right context of " + std::to_string(fft / 2 - hopLength) +
                   " samples");
    }
    if (2 * contextSize + 1 < subsampling) {
        refuse("subsampling", std::to_string(subsampling),
               "exceeds 2 * context_size + 1 (" + std::to_string(2 * contextSize + 1) + " with context_size " +
                   std::to_string(contextSize) + "), making each mel window shorter than the step it advances over");
    }
    const std::int64_t audioWindow = hopLength * subsampling * chunkSize + fft - hopLength;
    const std::int64_t flushSamples = hopLength * (contextSize + convDelay * subsampling) + fft / 2;
    struct Array {
        const char* name;
        const char* key;  // the size named when the array is too large
        std::int64_t value;
        std::vector<std::int64_t> shape;
    };
    const Array arrays[] = {
        {"the mel window", "n_mels", nMels, {melFrames(), nMels}},
        {"the mel step", "n_mels", nMels, {subsampling, chunkSize, nMels}},
        {"the audio window", "hop_length", hopLength, {audioWindow}},
        {"the silent tail", "hop_length", hopLength, {flushSamples}},
        {"the probabilities", "max_speakers", maxSpeakers, {chunkSize, maxSpeakers}},
        {"enc_kv", "n_units", nUnits, {encNLayers, nHeads, hd, hd}},
        {"enc_conv_cache", "n_units", nUnits, {encNLayers, convKernelSize, nUnits}},
        {"cnn_window", "conv_delay", convDelay, {nUnits, 2 * convDelay}},
        {"dec_kv", "n_units", nUnits, {decNLayers, maxNspks, nHeads, hd, hd}},
    };
    for (const auto& array : arrays) {
        std::int64_t count = 0;
        if (!paddedElements(array.shape, count) || count > maximumElements) {
            refuse(array.key, std::to_string(array.value),
                   std::string("makes ") + array.name + " exceed " + std::to_string(maximumElements) + " elements");
        }
    }
}

}  // namespace korvane
