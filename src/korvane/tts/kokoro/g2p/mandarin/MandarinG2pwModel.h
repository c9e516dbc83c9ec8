#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinBertTokenizer.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "platform/sys/Error.h"

namespace platform::ml {
class Model;
class MultiArray;
}  // namespace platform::ml

namespace korvane {

// The polyphone classifier: for a character position of a sentence it scores every catalogue
// label, and the best-scoring one among that character's own candidates is its reading. Calls run
// one at a time.
class MandarinG2pwModel {
public:
    class InferenceError : public platform::Error {
    public:
        enum class Kind { missingOutput, shapeMismatch };
        static InferenceError missingOutput(const std::string& name);
        static InferenceError shapeMismatch(const std::string& detail);
        Kind kind() const { return kind_; }
        const std::string& detail() const { return detail_; }

    private:
        InferenceError(Kind kind, std::string detail, std::string description);
        Kind kind_;
        std::string detail_;
    };

    // The model's inputs are "input_ids", "attention_mask", "token_type_ids" ([1, maxLength]
    // int32) and "target_position" ([1] int32); its output "logits" holds one score per label.
    // No model is KokoroAneError::modelNotLoaded ("g2pw.mlmodelc").
    MandarinG2pwModel(std::shared_ptr<platform::ml::Model> model, MandarinBertTokenizer tokenizer, MandarinPolyphoneCatalog catalog,
                      std::int64_t maxLength = MandarinBertTokenizer::defaultMaxLength);
    ~MandarinG2pwModel();

    // The chosen label of each target position that has candidates and lies within the encoded
    // part of the sentence. One prediction per such target; the first failure is thrown and
    // nothing is returned. Ties go to the earlier candidate, NaN never wins, and a candidate
    // without a score is passed over (the first candidate stands when none has one).
    std::unordered_map<std::int64_t, std::string> disambiguate(const std::vector<std::string>& chars,
                                                               const std::vector<std::int64_t>& targets);

    const MandarinBertTokenizer& tokenizer() const { return tokenizer_; }
    const MandarinPolyphoneCatalog& catalog() const { return catalog_; }
    std::int64_t maxLength() const { return maxLength_; }

    // Every element of the array in logical order, whatever its element type.
    static std::vector<float> flatten(const platform::ml::MultiArray& array);

private:
    std::vector<float> runOne(const MandarinBertTokenizer::Encoded& encoded, std::int32_t targetPosition) const;

    std::mutex mutex_;
    std::shared_ptr<platform::ml::Model> model_;
    MandarinBertTokenizer tokenizer_;
    MandarinPolyphoneCatalog catalog_;
    std::int64_t maxLength_;
};

}  // namespace korvane
