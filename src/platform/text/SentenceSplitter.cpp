#include "platform/text/SentenceSplitter.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/sys/Error.h"
#include "platform/text/Unicode.h"

namespace platform::text {

struct SentenceSplitter::Rules {
    std::string languageTag;
    std::mutex mutex;  // guards the prototype, which is only ever cloned
    std::unique_ptr<icu::BreakIterator> prototype;

    std::unique_ptr<icu::BreakIterator> iterator() {
        std::lock_guard lock(mutex);
        return std::unique_ptr<icu::BreakIterator>(prototype->clone());
    }
};

namespace {
icu::Locale localeFor(std::string_view languageTag) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(languageTag.data(), static_cast<int32_t>(languageTag.size())), status);
    if (U_FAILURE(status) || locale.isBogus()) locale = icu::Locale::getRoot();
    // The "standard" sentence-break suppressions keep known abbreviations from ending a sentence.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("ss", "standard", status);
    return locale;
}
}  // namespace

SentenceSplitter::SentenceSplitter(std::string_view languageTag) : rules_(std::make_shared<Rules>()) {
    rules_->languageTag = std::string(languageTag);
    UErrorCode status = U_ZERO_ERROR;
    rules_->prototype.reset(icu::BreakIterator::createSentenceInstance(localeFor(languageTag), status));
    if (U_FAILURE(status) || !rules_->prototype)
        throw platform::Error("ICU's sentence rules could not be loaded: " + std::string(u_errorName(status)));
}

SentenceSplitter::~SentenceSplitter() = default;
SentenceSplitter::SentenceSplitter(const SentenceSplitter&) = default;
SentenceSplitter& SentenceSplitter::operator=(const SentenceSplitter&) = default;
SentenceSplitter::SentenceSplitter(SentenceSplitter&&) noexcept = default;
SentenceSplitter& SentenceSplitter::operator=(SentenceSplitter&&) noexcept = default;

const std::string& SentenceSplitter::languageTag() const {
    return rules_->languageTag;
}

std::vector<Sentence> SentenceSplitter::split(std::string_view utf8) const {
    std::vector<Sentence> out;
    forEach(utf8, [&](Sentence&& sentence) {
        out.push_back(std::move(sentence));
        return true;
    });
    return out;
}

void SentenceSplitter::forEach(std::string_view utf8, const std::function<bool(Sentence&&)>& visit) const {
    if (utf8.empty()) return;
    // ICU's break positions are 32-bit.
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("text too long to split into sentences");
    UErrorCode status = U_ZERO_ERROR;
    // Native indexes of a UTF-8 UText are byte offsets into the caller's text.
    std::unique_ptr<UText, decltype(&utext_close)> text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status),
                                                        &utext_close);
    auto iterator = rules_->iterator();
    if (!iterator) throw platform::Error("ICU's sentence iterator could not be copied");
    iterator->setText(text.get(), status);
    if (U_FAILURE(status)) throw platform::Error("ICU's sentence iterator refused the text: " + std::string(u_errorName(status)));
    const bool valid = isValidUtf8(utf8);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        auto begin = static_cast<std::size_t>(start);
        auto stop = static_cast<std::size_t>(end);
        auto piece = utf8.substr(begin, stop - begin);
        if (!visit({valid ? std::string(piece) : repairUtf8(piece), begin, stop})) return;
    }
}

namespace {
// One splitter per language kept for the process.
const SentenceSplitter& splitterFor(std::string_view languageTag) {
    static std::mutex mutex;
    static std::map<std::string, SentenceSplitter, std::less<>> splitters;
    const SentenceSplitter* splitter;
    {
        std::lock_guard lock(mutex);
        auto found = splitters.find(languageTag);
        if (found == splitters.end()) found = splitters.emplace(std::string(languageTag), SentenceSplitter(languageTag)).first;
        splitter = &found->second;  // map nodes never move, and entries are never removed
    }
    return *splitter;
}
}  // namespace

std::vector<Sentence> splitSentences(std::string_view utf8, std::string_view languageTag) {
    return splitterFor(languageTag).split(utf8);
}

void forEachSentence(std::string_view utf8, std::string_view languageTag, const std::function<bool(Sentence&&)>& visit) {
    splitterFor(languageTag).forEach(utf8, visit);
}

}  // namespace platform::text
