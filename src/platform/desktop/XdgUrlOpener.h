#pragma once

#include "platform/desktop/UrlOpener.h"

namespace platform::desktop {

// Opens URLs with xdg-open, started directly (no shell) and not waited for.
class XdgUrlOpener : public UrlOpener {
public:
    bool open(const std::string& url) override;
};

}  // namespace platform::desktop
