#pragma once

#include <stdexcept>

namespace testsupport {

// The error of type E that the call throws, for checks on its kind and text. Any other outcome
// escapes as an exception and fails the test.
template <typename E, typename Call>
E thrownError(Call&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    throw std::logic_error("the call did not throw the expected error");
}

}  // namespace testsupport
