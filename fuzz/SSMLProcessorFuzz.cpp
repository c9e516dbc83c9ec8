// Links: korvane
// SSML text from package callers, and the say-as content inside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/tts/ssml/SSMLProcessor.h"
#include "korvane/tts/ssml/SSMLTagParser.h"
#include "korvane/tts/ssml/SayAsInterpreter.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Tags are whole elements inside the (repaired) text.
    const std::string repaired = platform::text::repairUtf8(text);
    for (const auto& tag : korvane::SSMLTagParser::parse(text)) {
        if (tag.range.start >= tag.range.end || tag.range.end > repaired.size()) __builtin_trap();
        if (repaired[tag.range.start] != '<' || repaired[tag.range.end - 1] != '>') __builtin_trap();
    }
    const auto result = korvane::SSMLProcessor::process(text);
    for (std::size_t i = 1; i < result.phoneticOverrides.size(); ++i)
        if (result.phoneticOverrides[i - 1].wordIndex > result.phoneticOverrides[i].wordIndex) __builtin_trap();

    // Every rule on the same content.
    constexpr std::array<std::string_view, 10> keys = {"characters", "cardinal",  "ordinal",  "digits",    "date",
                                                       "time",       "telephone", "fraction", "spell-out", "number"};
    const std::string_view format = size > 0 && data[0] % 2 ? std::string_view("dmy") : std::string_view("y");
    for (std::string_view key : keys) korvane::SayAsInterpreter::interpret(text, key, format);
    return 0;
}
