#include "support/desktop/UnansweringSoundServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace testsupport {

UnansweringSoundServer::UnansweringSoundServer(Socket socket) : path_((directory_.path() / "native").string()) {
    environment_.set("PULSE_SERVER", "unix:" + path_);
    if (socket == Socket::missing) {
        ready_ = true;
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    ready_ = socket == Socket::refusing || listen();
}

// The backlog completes the clients' connections; nobody ever accepts them.
bool UnansweringSoundServer::listen() {
    return socket_ >= 0 && ::listen(socket_, 16) == 0;
}

// A client that has asked is past connecting: only a cut connection can end
// its wait.
bool UnansweringSoundServer::hangUp() {
    pollfd caller{socket_, POLLIN, 0};
    if (socket_ < 0 || ::poll(&caller, 1, 10000) != 1) return false;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    pollfd question{connection, POLLIN, 0};
    const bool asked = ::poll(&question, 1, 10000) == 1;
    ::close(connection);
    ::close(std::exchange(socket_, -1));
    return asked;
}

UnansweringSoundServer::~UnansweringSoundServer() {
    if (socket_ >= 0) ::close(socket_);
}

void withoutSoundServer(const std::function<void()>& body) {
    for (auto socket : {UnansweringSoundServer::Socket::refusing, UnansweringSoundServer::Socket::missing}) {
        SCOPED_TRACE(socket == UnansweringSoundServer::Socket::refusing ? "a socket that refuses" : "no socket");
        UnansweringSoundServer server(socket);
        ASSERT_TRUE(server.ready());
        body();
    }
}

}  // namespace testsupport
