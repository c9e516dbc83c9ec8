#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A voice style file as decoded: two tensors written as nested lists with their shapes.
struct Supertonic3VoiceStyleData {
    struct Component {
        std::vector<std::vector<std::vector<float>>> data;  // outermost dimension first
        std::vector<std::int64_t> dims;
        std::string type;  // a free label, required but not interpreted
    };

    Component styleTtl;  // "style_ttl"
    Component styleDp;   // "style_dp"

    // Every key required and typed: "data" exactly three levels of numbers, "dims" integers,
    // "type" a string. Throws DecodingError.
    static Supertonic3VoiceStyleData decode(std::string_view json);
};

// The flattened (row-major) form synthesis takes.
struct Supertonic3VoiceStyle {
    std::string name;
    std::vector<float> ttlValues;
    std::vector<std::int64_t> ttlDims;
    std::vector<float> dpValues;
    std::vector<std::int64_t> dpDims;

    // Reads and decodes the file and checks the two shapes ([1, 50, 256] first, then [1, 8, 16]);
    // the values are taken as they are, however many. The name is the file name without its
    // last extension. Throws Supertonic3Error (voiceStyleLoadFailed, voiceStyleShapeMismatch).
    static Supertonic3VoiceStyle load(const std::filesystem::path& file);
};

}  // namespace korvane
