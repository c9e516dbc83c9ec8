#include "korvane/shared/FiniteAudioSampleSource.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "korvane/shared/FiniteAudio.h"

namespace korvane {

void FiniteAudioSampleSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
    source_.copySamples(destination, offset, count);
    // Only what the copy wrote from the source: the zeros before sample 0 and anything past
    // the end are not the audio's.
    const std::int64_t total = source_.sampleCount();
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    const std::int64_t skipped = first - offset;
    if (count <= skipped || first >= total) return;
    const std::int64_t copied = std::min(count - skipped, total - first);
    requireFiniteAudio(std::span<const float>(destination + skipped, static_cast<std::size_t>(copied)), static_cast<std::size_t>(first));
}

}  // namespace korvane
