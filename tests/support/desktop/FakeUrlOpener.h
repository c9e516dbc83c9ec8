#pragma once

#include <string>
#include <vector>

#include "platform/desktop/UrlOpener.h"

namespace testsupport {

// Records the URLs it is asked to open and answers with a fixed success flag.
class FakeUrlOpener : public platform::desktop::UrlOpener {
public:
    bool open(const std::string& url) override;

    std::vector<std::string> opened;
    bool succeeds = true;
};

}  // namespace testsupport
