#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace korvane {

// Mono samples read window by window, wherever they live.
class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;

    virtual std::int64_t sampleCount() const = 0;
    // Copies up to `count` samples from sample `offset` on to destination[0 ...];
    // what lies past the end is left alone. For a negative offset the window's
    // part before sample 0 is filled with zeros. Nothing is written for a count
    // below 1 or an empty source.
    virtual void copySamples(float* destination, std::int64_t offset, std::int64_t count) const = 0;
};

class ArrayAudioSampleSource final : public AudioSampleSource {
public:
    explicit ArrayAudioSampleSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    const std::vector<float>& samples() const { return samples_; }
    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

private:
    std::vector<float> samples_;
};

// Samples in a temporary file of raw native-endian 32-bit floats, mapped into
// memory. Copies share the file and the mapping; exactly one owner calls
// cleanup() when done.
class DiskBackedAudioSampleSource final : public AudioSampleSource {
public:
    // The file's bytes, mapped where possible and read otherwise.
    class MappedData {
    public:
        static std::shared_ptr<const MappedData> read(const std::filesystem::path& path);  // throws platform::SystemError
        // Those of the open file (readable), which need not have a name: `name` is only for errors.
        static std::shared_ptr<const MappedData> read(int fd, const std::filesystem::path& name);
        ~MappedData();
        MappedData(const MappedData&) = delete;
        MappedData& operator=(const MappedData&) = delete;

        const std::byte* bytes() const { return bytes_; }
        std::size_t size() const { return size_; }
        // Lets the memory of the pages holding the byte range go; a mapping reads them back from
        // the file when they are touched again. Nothing happens to read copies.
        void releasePages(std::size_t offset, std::size_t length) const;

    private:
        MappedData() = default;
        const std::byte* bytes_ = nullptr;
        std::size_t size_ = 0;
        bool mapped_ = false;
        std::vector<std::byte> copy_;
    };

    DiskBackedAudioSampleSource(std::shared_ptr<const MappedData> mappedData, std::filesystem::path fileURL);

    const std::shared_ptr<const MappedData>& mappedData() const { return mappedData_; }
    int floatStride() const { return 4; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    std::int64_t sampleCount() const override { return sampleCount_; }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

    // Deletes the file; a failure (for instance a file already gone) is ignored. A file without a
    // name (an empty fileURL) has nothing to delete: it goes with the last copy's mapping.
    void cleanup() const;

private:
    std::shared_ptr<const MappedData> mappedData_;
    std::filesystem::path fileURL_;
    std::int64_t sampleCount_;
};

}  // namespace korvane
