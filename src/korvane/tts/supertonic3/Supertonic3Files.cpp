#include "korvane/tts/supertonic3/Supertonic3Files.h"

#include <cerrno>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"

namespace korvane::Supertonic3Files {

std::string read(const std::filesystem::path& file) {
    auto contents = platform::sys::readFile(file, maximumFileSize);
    if (!contents) throw platform::SystemError::fromErrno(EFBIG, "Refusing to read a file larger than 256 MiB", file);
    return std::move(*contents);
}

}  // namespace korvane::Supertonic3Files
