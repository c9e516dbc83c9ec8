#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/interpreter/Program.h"

namespace platform::ml::interpreter {

using Shape = std::vector<std::size_t>;

// How values of a data type are held while a program runs: fp16 as floats rounded to half
// precision (so arithmetic needs no per-element conversion), the small integer types and bool
// as int32, uint32 as int64.
enum class Storage : std::uint8_t { f32, f64, i32, i64, text };

Storage storageOf(DType type);
std::size_t storageSize(Storage storage);
inline std::size_t storageSize(DType type) { return storageSize(storageOf(type)); }
bool isFloat(DType type);
bool isInteger(DType type);  // not bool

std::string shapeText(const Shape& shape);
// Element count, or throws ModelError (predictionFailed) when it overflows or exceeds what a
// program may allocate.
std::size_t checkedCount(const Shape& shape);

// A 64-byte-aligned block of memory.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t bytes);  // zeroed; throws ModelError when memory cannot be had
    void* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> data_;
    std::size_t size_ = 0;
};

// A constant of a program: its data in storage form.
struct Constant {
    DType dtype = DType::fp32;
    Shape shape;
    AlignedBuffer data;
    std::string text;  // string constants
};

// Calls f with a value of the C++ type that holds `storage` (nothing for text).
template <typename F>
void withStorage(Storage storage, F&& f) {
    switch (storage) {
        case Storage::f32: f(float{}); break;
        case Storage::f64: f(double{}); break;
        case Storage::i32: f(std::int32_t{}); break;
        case Storage::i64: f(std::int64_t{}); break;
        case Storage::text: break;
    }
}

// Rounds or wraps values computed in storage form to what `type` can hold: half precision for
// fp16, two's-complement wrap for the narrow integers and uint32, 0/1 for bool.
void narrowToType(DType type, void* data, std::size_t count);

// One value of `type` in its storage form, from a literal; integer conversions
// truncate and saturate (NaN gives 0), then narrow as narrowToType does.
std::vector<std::byte> scalarBytes(DType type, double value);

}  // namespace platform::ml::interpreter
