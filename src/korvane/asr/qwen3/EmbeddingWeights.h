#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace korvane {

// The decoder's token-embedding table: "qwen3_asr_embeddings.bin", two little-endian 32-bit
// counts (vocabulary size, hidden size) and then one row of half-precision values per token id.
// The file is mapped read-only and rows are widened to single precision when looked up.
class EmbeddingWeights {
public:
    // Fewer than 8 bytes: Qwen3AsrError invalidVocabulary; counts or size other than the
    // model's: generationFailed. File errors: platform::SystemError.
    explicit EmbeddingWeights(const std::filesystem::path& file);
    ~EmbeddingWeights();
    EmbeddingWeights(const EmbeddingWeights&) = delete;
    EmbeddingWeights& operator=(const EmbeddingWeights&) = delete;

    std::uint32_t vocabSize() const { return vocabSize_; }
    std::uint32_t hiddenSize() const { return hiddenSize_; }

    // hiddenSize values; zeros for an id outside the table.
    std::vector<float> embedding(std::int64_t tokenId) const;
    // The same into the caller's hiddenSize floats.
    void copyEmbedding(std::int64_t tokenId, float* out) const;
    std::vector<std::vector<float>> embeddings(std::span<const std::int32_t> tokenIds) const;

    static constexpr std::uint64_t expectedFileSize(std::uint64_t vocabSize, std::uint64_t hiddenSize) {
        return 8 + vocabSize * hiddenSize * 2;
    }

private:
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t vocabSize_ = 0;
    std::uint32_t hiddenSize_ = 0;
};

}  // namespace korvane
