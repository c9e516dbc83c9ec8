#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace platform::net {

// A failed transfer: no answer, or an answer cut short. Domain and codes follow the URL-loading
// errors the package was written against, so callers can tell a timeout from a lost connection.
class NetworkError : public SystemError {
public:
    enum class Kind {
        unknown = -1,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        httpTooManyRedirects = -1007,
        badServerResponse = -1011,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
    };

    // `detail` (the transport's own words) is appended for the kinds whose text alone says little.
    NetworkError(Kind kind, const std::string& detail = {});

    Kind kind() const { return kind_; }

    static constexpr const char* domain = "NSURLErrorDomain";

private:
    Kind kind_;
};

}  // namespace platform::net
