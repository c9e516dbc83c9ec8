#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/interpreter/Program.h"

namespace platform::ml::interpreter {

using Shape = std::vector<std::size_t>;

// How values of a data type are held while a program runs: fp16 as floats (a program typed fp16
// computes in single precision, as CPU back ends do; values are rounded to half precision only
// where the program casts to fp16 and where an fp16 output is written), the small integer types
// and bool as int32, uint32 as int64.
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

// A 64-byte-aligned block of memory of its own, or a view of memory another object keeps (a
// mapped weights file).
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t bytes);  // zeroed; throws ModelError when memory cannot be had
    static AlignedBuffer view(const void* data, std::size_t bytes, std::shared_ptr<const void> owner);

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isView() const { return view_; }
    // Gives the memory up; a view's pages are handed back to the system (they are read again
    // from the file if anything else touches them).
    void release();
    // For a view of a file: brings its pages in at once (before it is read through), and hands
    // them back (after; the data stays readable, from the file). Nothing for memory of its own.
    void populate() const;
    void dropPages() const;

private:
    // The whole pages inside the view.
    std::pair<void*, std::size_t> pages() const;

    std::shared_ptr<const void> owner_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool view_ = false;
};

// A constant of a program: its data in storage form. An fp16 weight from the blob file stays
// halves in the mapping (`halves`, `data` empty) until something needs its floats: packed weights
// are made from the halves directly, so their floats never exist twice.
struct Constant {
    DType dtype = DType::fp32;
    Shape shape;
    AlignedBuffer data;
    AlignedBuffer halves;
    std::string text;  // string constants
};

// Gives a constant held as halves its floats (and lets the halves' pages go).
void widenHalves(Constant& c);
// The floats of a constant held as halves, in `scratch`; of any other constant, its data.
const float* floatsOf(const Constant& c, AlignedBuffer& scratch);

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

// Wraps values computed in storage form to what `type` can hold: two's-complement wrap for the
// narrow integers and uint32, 0/1 for bool (fp16 values stay in single precision).
void narrowToType(DType type, void* data, std::size_t count);

// One value of `type` in its storage form, from a literal; integer conversions
// truncate and saturate (NaN gives 0), then narrow as narrowToType does; fp16 rounds to half.
std::vector<std::byte> scalarBytes(DType type, double value);

}  // namespace platform::ml::interpreter
