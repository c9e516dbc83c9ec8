#include "platform/net/NetworkError.h"

namespace platform::net {

namespace {
std::string text(NetworkError::Kind kind, const std::string& detail) {
    using K = NetworkError::Kind;
    switch (kind) {
        case K::timedOut: return "The request timed out.";
        case K::unsupportedURL: return "unsupported URL";
        case K::cannotFindHost: return "A server with the specified hostname could not be found.";
        case K::cannotConnectToHost: return "Could not connect to the server.";
        case K::networkConnectionLost: return "The network connection was lost.";
        case K::httpTooManyRedirects: return "too many HTTP redirects";
        case K::badServerResponse: return detail.empty() ? "bad server response" : "bad server response (" + detail + ")";
        case K::dataLengthExceedsMaximum: return "resource exceeds maximum size";
        case K::secureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made." +
                   (detail.empty() ? std::string() : " (" + detail + ")");
        case K::unknown: break;
    }
    return detail.empty() ? "An unknown error occurred." : "An unknown error occurred. (" + detail + ")";
}
}  // namespace

NetworkError::NetworkError(Kind kind, const std::string& detail)
    : SystemError(domain, static_cast<long>(kind), text(kind, detail)), kind_(kind) {}

}  // namespace platform::net
