#pragma once

#include <filesystem>
#include <string>

#include "support/TemporaryDirectory.h"

namespace magpietests {

// A tokenizer folder holding the JSON files a test writes into it.
class TokenizerFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    TokenizerFolder& write(const std::string& name, const std::string& json) {
        folder_.write(name, json);
        return *this;
    }
    void remove(const std::string& name) { std::filesystem::remove(folder_ / name); }

private:
    testsupport::TemporaryDirectory folder_{"magpie-tokenizer"};
};

}  // namespace magpietests
