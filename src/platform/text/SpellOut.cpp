#include "platform/text/SpellOut.h"

#include <unicode/rbnf.h>

#include <memory>
#include <mutex>

#include "platform/text/IcuText.h"

namespace platform::text {

namespace {
struct SharedFormatter {
    std::mutex mutex;  // ICU formatters keep lazily built state: one caller at a time
    std::unique_ptr<icu::RuleBasedNumberFormat> format;

    SharedFormatter() {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en_US_POSIX"), status);
        if (U_SUCCESS(status)) format = std::move(created);
    }
};

SharedFormatter& sharedFormatter() {
    static SharedFormatter shared;
    return shared;
}
}  // namespace

std::optional<std::string> spellOut(std::int64_t value) {
    auto& shared = sharedFormatter();
    if (!shared.format) return std::nullopt;
    icu::UnicodeString words;
    {
        std::lock_guard lock(shared.mutex);
        shared.format->format(static_cast<int64_t>(value), words);
    }
    if (words.isEmpty()) return std::nullopt;
    return detail::utf8FromUnicode(words);
}

}  // namespace platform::text
