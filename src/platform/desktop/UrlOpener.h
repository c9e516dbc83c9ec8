#pragma once

#include <string>

namespace platform::desktop {

// Hands a URL to the handler the desktop assigns to its scheme.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler could be started.
    virtual bool open(const std::string& url) = 0;
};

}  // namespace platform::desktop
