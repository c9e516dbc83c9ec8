#include "support/desktop/FakeApplicationLauncher.h"

namespace testsupport {

bool FakeApplicationLauncher::activateApplication(const std::string& name) {
    launches.push_back({Launch::Kind::activate, {name}});
    return succeeds;
}

bool FakeApplicationLauncher::runInTerminal(const std::vector<std::string>& arguments) {
    launches.push_back({Launch::Kind::terminal, arguments});
    return succeeds;
}

}  // namespace testsupport
