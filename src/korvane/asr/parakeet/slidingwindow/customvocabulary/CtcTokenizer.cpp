#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcTokenizer.h"

#include <system_error>

#include "korvane/Repo.h"
#include "platform/sys/StandardPaths.h"

namespace korvane {

namespace fs = std::filesystem;

CtcTokenizer::Error CtcTokenizer::Error::initializationFailed(std::exception_ptr underlying) {
    Error error(Kind::initializationFailed, "Failed to initialize HuggingFace tokenizer: " + platform::describe(underlying), {});
    error.underlying_ = std::move(underlying);
    return error;
}

CtcTokenizer CtcTokenizer::load(const fs::path& directory) {
    std::error_code ec;
    if (fs::symlink_status(directory / "tokenizer.json", ec).type() == fs::file_type::not_found || ec) {
        throw Error::tokenizerNotFound(directory);
    }
    try {
        return CtcTokenizer(std::make_shared<const BpeTokenizer>(BpeTokenizer::load(directory)));
    } catch (const std::exception&) {
        throw Error::initializationFailed(std::current_exception());
    }
}

CtcTokenizer CtcTokenizer::load() {
    const fs::path applicationSupport = platform::sys::dataHome();
    if (applicationSupport.empty()) throw Error::applicationSupportNotFound();
    return load(applicationSupport / "Korvane" / "Models" / folderName(Repo::parakeetCtc110m));
}

}  // namespace korvane
