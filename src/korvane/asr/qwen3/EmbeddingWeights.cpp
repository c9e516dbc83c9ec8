#include "korvane/asr/qwen3/EmbeddingWeights.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "korvane/asr/qwen3/Qwen3AsrConfig.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"

namespace korvane {

namespace {

std::uint32_t littleEndian32(const std::byte* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[i]);
    return value;
}

}  // namespace

EmbeddingWeights::EmbeddingWeights(const std::filesystem::path& file) {
    platform::sys::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw platform::SystemError::fromErrno(errno, "Could not open", file);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw platform::SystemError::fromErrno(errno, "Could not read", file);
    if (!S_ISREG(info.st_mode)) throw platform::SystemError::fromErrno(EISDIR, "Could not read", file);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < 8) throw Qwen3AsrError::invalidVocabulary();

    std::byte header[8];
    for (std::size_t done = 0; done < sizeof header;) {
        const auto got = ::pread(fd.get(), header + done, sizeof header - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw platform::SystemError::fromErrno(got < 0 ? errno : EIO, "Could not read", file);
        done += static_cast<std::size_t>(got);
    }
    vocabSize_ = littleEndian32(header);
    hiddenSize_ = littleEndian32(header + 4);
    constexpr auto vocab = static_cast<std::uint32_t>(Qwen3AsrConfig::vocabSize);
    constexpr auto hidden = static_cast<std::uint32_t>(Qwen3AsrConfig::hiddenSize);
    if (vocabSize_ != vocab) {
        throw Qwen3AsrError::generationFailed("Embedding vocab size " + std::to_string(vocabSize_) + " != config " + std::to_string(vocab));
    }
    if (hiddenSize_ != hidden) {
        throw Qwen3AsrError::generationFailed("Embedding hidden size " + std::to_string(hiddenSize_) + " != config " +
                                              std::to_string(hidden));
    }
    constexpr std::uint64_t expected = expectedFileSize(vocab, hidden);
    if (size != expected) {
        throw Qwen3AsrError::generationFailed("Embedding file size mismatch: expected " + std::to_string(expected) + ", got " +
                                              std::to_string(size));
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) throw platform::SystemError::fromErrno(errno, "Could not map", file);
    data_ = static_cast<const std::byte*>(mapped);
    size_ = static_cast<std::size_t>(size);
}

EmbeddingWeights::~EmbeddingWeights() {
    if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
}

void EmbeddingWeights::copyEmbedding(std::int64_t tokenId, float* out) const {
    if (tokenId < 0 || tokenId >= static_cast<std::int64_t>(vocabSize_)) {
        std::fill_n(out, hiddenSize_, 0.0f);
        return;
    }
    // The mapping starts on a page, so every row lies on a 2-byte boundary.
    const std::byte* row = data_ + 8 + static_cast<std::size_t>(tokenId) * hiddenSize_ * 2;
    platform::dsp::convertHalfToFloat(reinterpret_cast<const platform::dsp::Half*>(row), out, hiddenSize_);
}

std::vector<float> EmbeddingWeights::embedding(std::int64_t tokenId) const {
    std::vector<float> values(hiddenSize_);
    copyEmbedding(tokenId, values.data());
    return values;
}

std::vector<std::vector<float>> EmbeddingWeights::embeddings(std::span<const std::int32_t> tokenIds) const {
    std::vector<std::vector<float>> rows;
    rows.reserve(tokenIds.size());
    for (std::int32_t id : tokenIds) rows.push_back(embedding(id));
    return rows;
}

}  // namespace korvane
