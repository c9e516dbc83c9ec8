#include "korvane/tts/kokoro/g2p/mandarin/MandarinAssetFile.h"

#include <cerrno>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Unicode.h"

namespace korvane::MandarinAssetFile {

std::string readText(const std::filesystem::path& file) {
    auto contents = platform::sys::readFile(file, maximumTextFileSize);
    if (!contents) throw platform::SystemError::fromErrno(EFBIG, "Refusing to read a file larger than 16 MiB", file);
    if (!platform::text::isValidUtf8(*contents)) {
        throw platform::SystemError(
            "NSCocoaErrorDomain", 261,
            "The file \u201c" + file.filename().string() + "\u201d couldn\u2019t be opened using text encoding Unicode (UTF-8).", file);
    }
    return std::move(*contents);
}

}  // namespace korvane::MandarinAssetFile
