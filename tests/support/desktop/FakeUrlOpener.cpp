#include "support/desktop/FakeUrlOpener.h"

namespace testsupport {

bool FakeUrlOpener::open(const std::string& url) {
    opened.push_back(url);
    return succeeds;
}

}  // namespace testsupport
