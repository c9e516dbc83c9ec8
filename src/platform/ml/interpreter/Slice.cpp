#include "platform/ml/interpreter/Slice.h"

#include <algorithm>
#include <string>

namespace platform::ml::interpreter {

SliceMasks sliceMasks(KernelArgs& a) {
    SliceMasks masks;
    masks.begin = a.constBools("begin_mask").value_or(std::vector<bool>{});
    masks.end = a.constBools("end_mask").value_or(std::vector<bool>{});
    masks.squeeze = a.constBools("squeeze_mask").value_or(std::vector<bool>{});
    return masks;
}

SliceWindow resolveSlice(const Kernel& kernel, bool running, const Shape& in, const SliceBounds& bounds) {
    const std::vector<std::int64_t>& begin = bounds.begin;
    const std::vector<std::int64_t>& end = bounds.end;
    const std::vector<std::int64_t>& stride = bounds.stride;
    const SliceMasks& masks = bounds.masks;
    auto fail = [&](const std::string& message) {
        if (running) kernel.failRun(message);
        kernel.fail(message);
    };
    const std::size_t rank = in.size();
    auto mask = [&](const std::vector<bool>& m, const char* name) {
        if (!m.empty() && m.size() != rank) fail(std::string(name) + " needs one entry per dimension");
        return [&m](std::size_t i) { return !m.empty() && m[i]; };
    };
    auto beginMask = mask(masks.begin, "begin_mask");
    auto endMask = mask(masks.end, "end_mask");
    auto squeezeMask = mask(masks.squeeze, "squeeze_mask");
    if (begin.size() != rank || end.size() != rank || stride.size() != rank) fail("begin, end and stride need one entry per dimension");
    SliceWindow window;
    const auto strides = rowMajorStrides(in);
    for (std::size_t i = 0; i < rank; ++i) {
        const auto d = static_cast<std::int64_t>(in[i]);
        if (stride[i] == 0) fail("a stride is 0");
        // A step as long as the dimension reaches one element, as any longer one does.
        const std::int64_t reach = std::max<std::int64_t>(d, 1);
        const std::int64_t s = std::clamp(stride[i], -reach, reach);
        std::int64_t b = begin[i], e = end[i], length = 0;
        if (squeezeMask(i)) {
            if (b < 0) b += d;
            if (b < 0 || b >= d) fail("index " + std::to_string(begin[i]) + " is out of range for size " + std::to_string(d));
            length = 1;
        } else if (s > 0) {
            b = beginMask(i) ? 0 : std::clamp(b < 0 ? b + d : b, std::int64_t{0}, d);
            e = endMask(i) ? d : std::clamp(e < 0 ? e + d : e, std::int64_t{0}, d);
            length = e > b ? (e - b - 1) / s + 1 : 0;
        } else {
            b = beginMask(i) ? d - 1 : std::clamp(b < 0 ? b + d : b, std::int64_t{-1}, d - 1);
            e = endMask(i) ? -1 : std::clamp(e < 0 ? e + d : e, std::int64_t{-1}, d - 1);
            length = b > e ? (b - e - 1) / -s + 1 : 0;
        }
        window.walk.push_back(static_cast<std::size_t>(length));
        window.strides.push_back(static_cast<std::ptrdiff_t>(strides[i]) * s);
        if (length > 0) window.offset += b * static_cast<std::ptrdiff_t>(strides[i]);
        if (!squeezeMask(i)) window.shape.push_back(static_cast<std::size_t>(length));
    }
    return window;
}

}  // namespace platform::ml::interpreter
