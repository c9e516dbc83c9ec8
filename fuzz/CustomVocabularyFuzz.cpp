// Links: korvane
// Custom vocabulary files from users: the JSON form (read, cleaned, and the configuration written
// back) and the text form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyConfig.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"
#include "platform/log/Log.h"
#include "platform/sys/Error.h"

namespace {

// Every term may log warnings: format them, but keep them out of standard error and the system log.
class Discard final : public platform::log::OsLogSink {
public:
    bool isEnabled(platform::log::OsLogType) const override { return true; }
    void write(const platform::log::OsLogEntry&) override {}
};

void checkTerms(const korvane::CustomVocabularyContext& context) {
    for (const auto& term : context.terms) {
        if (term.text().empty()) __builtin_trap();
        if (term.aliases() && term.aliases()->empty()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::log::setOsLogSink(std::make_shared<Discard>());
        platform::log::setStandardErrorWriter([](std::string_view, std::string&) { return true; });
        return true;
    }();
    (void)quiet;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    checkTerms(korvane::CustomVocabularyContext::fromSimpleFormat(input));
    try {
        checkTerms(korvane::CustomVocabularyContext::fromJSON(input));
        const auto config = korvane::CustomVocabularyConfig::fromJSON(input);
        if (korvane::CustomVocabularyConfig::fromJSON(config.toJSON()) != config) __builtin_trap();
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
