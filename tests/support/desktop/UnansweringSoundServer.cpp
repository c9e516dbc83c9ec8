#include "support/desktop/UnansweringSoundServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

UnansweringSoundServer::UnansweringSoundServer() {
    const std::string path = (directory_.path() / "native").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The backlog completes the clients' connections; nobody ever accepts them.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        return;
    }
    environment_.set("PULSE_SERVER", "unix:" + path);
}

UnansweringSoundServer::~UnansweringSoundServer() {
    if (socket_ >= 0) ::close(socket_);
}

}  // namespace testsupport
