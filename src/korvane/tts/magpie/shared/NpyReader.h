#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Reads NumPy ".npy" files into flat float arrays: the small subset the Magpie weight and
// embedding files use (little-endian or byte-order-free halves, floats and 32-bit integers in C
// order). Everything else is refused with MagpieError::invalidNpyFile and a precise reason.
namespace korvane::NpyReader {

enum class DType { float16, float32, int32 };

constexpr std::size_t bytesPerElement(DType type) {
    return type == DType::float16 ? 2 : 4;
}

struct Array {
    std::vector<std::int64_t> shape;  // C order, last dimension fastest
    DType dtype = DType::float32;
    std::vector<float> data;  // in file order, whatever the stored type

    std::size_t count() const { return data.size(); }
    // Throws MagpieError::invalidNpyFile with `label` as the path when the shape differs.
    void assertShape(const std::vector<std::int64_t>& expected, const std::string& label) const;
};

// "[8, 256]".
std::string describeShape(const std::vector<std::int64_t>& shape);

// The file's bytes, labelled with its last path component. Errors of the file system pass
// through unchanged.
Array read(const std::filesystem::path& file);
// `sourceLabel` names the data in error reasons only.
Array parse(std::string_view data, const std::string& sourceLabel);

}  // namespace korvane::NpyReader
