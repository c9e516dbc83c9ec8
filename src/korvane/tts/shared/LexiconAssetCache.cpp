#include "korvane/tts/shared/LexiconAssetCache.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "korvane/shared/KeyedCoding.h"
#include "korvane/tts/shared/TTSError.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace {

LexiconAssetCache::Lexicon decodeLexicon(const nlohmann::json& record, const std::string& key) {
    const auto& object = KeyedCoding::required(record, key);
    if (!object.is_object()) throw DecodingError::typeMismatch(key);
    LexiconAssetCache::Lexicon lexicon;
    lexicon.reserve(object.size());
    for (const auto& [word, tokens] : object.items()) lexicon.emplace(word, KeyedCoding::toStrings(tokens, word));
    return lexicon;
}

nlohmann::json encodeLexicon(const LexiconAssetCache::Lexicon& lexicon) {
    auto object = nlohmann::json::object();
    for (const auto& [word, tokens] : lexicon) object[word] = tokens;
    return object;
}

}  // namespace

LexiconAssetCache::CachePayload LexiconAssetCache::decode(std::string_view json) {
    const auto record = KeyedCoding::parseRecord(json);
    CachePayload payload;
    payload.lower = decodeLexicon(record, "lower");
    payload.caseSensitive = decodeLexicon(record, "caseSensitive");
    return payload;
}

std::string LexiconAssetCache::encode(const CachePayload& payload) {
    return nlohmann::json{{"lower", encodeLexicon(payload.lower)}, {"caseSensitive", encodeLexicon(payload.caseSensitive)}}.dump();
}

void LexiconAssetCache::filter(Lexicon& lexicon, const std::unordered_set<std::string>& allowedTokens) {
    for (auto& [word, tokens] : lexicon) {
        std::erase_if(tokens, [&](const std::string& token) { return !allowedTokens.contains(token); });
    }
}

void LexiconAssetCache::ensureLoaded(const std::filesystem::path& kokoroDirectory, const std::unordered_set<std::string>& allowedTokens) {
    std::lock_guard lock(mutex_);
    // An empty case-sensitive map reads the file again on every call.
    if (isLoaded_ && !caseSensitiveWordToPhonemes_.empty()) return;

    const auto file = kokoroDirectory / fileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) throw TTSError::processingFailed("Missing lexicon cache (expected us_lexicon_cache.json)");

    try {
        const auto contents = platform::sys::readFile(file, maximumFileSize);
        if (!contents) {
            throw platform::Error("The file is larger than " + std::to_string(maximumFileSize) + " bytes.");
        }
        auto payload = decode(*contents);
        filter(payload.lower, allowedTokens);
        filter(payload.caseSensitive, allowedTokens);
        if (payload.lower.empty()) throw TTSError::processingFailed("us_lexicon_cache.json had no entries within the allowed token set");
        wordToPhonemes_ = std::move(payload.lower);
        caseSensitiveWordToPhonemes_ = std::move(payload.caseSensitive);
        isLoaded_ = true;
        logger_.info("Loaded lexicon cache: " + std::to_string(wordToPhonemes_.size()) + " entries");
    } catch (const TTSError&) {
        throw;
    } catch (const std::exception& error) {
        wordToPhonemes_.clear();
        caseSensitiveWordToPhonemes_.clear();
        isLoaded_ = false;
        throw TTSError::processingFailed("Failed to load lexicon cache: " + platform::describe(error));
    }
}

std::pair<LexiconAssetCache::Lexicon, LexiconAssetCache::Lexicon> LexiconAssetCache::lexicons() const {
    std::lock_guard lock(mutex_);
    return {wordToPhonemes_, caseSensitiveWordToPhonemes_};
}

bool LexiconAssetCache::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoaded_;
}

}  // namespace korvane
