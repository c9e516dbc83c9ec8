#include "support/desktop/PrivateSoundServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/PulseAudioServer.h"

namespace testsupport {

bool PrivateSoundServer::installed() {
    return access(program, X_OK) == 0;
}

PrivateSoundServer::PrivateSoundServer() {
    const auto run = directory_.path() / "run";
    std::filesystem::create_directories(run);
    socket_ = (run / "native").string();
    environment_.set("HOME", directory_.path().string())
        .set("XDG_RUNTIME_DIR", run.string())
        .set("XDG_CONFIG_HOME", (directory_.path() / "config").string())
        .set("PULSE_STATE_PATH", (directory_.path() / "state").string())
        .set("PULSE_SERVER", "unix:" + socket_)
        .unset("DBUS_SESSION_BUS_ADDRESS");
    start();
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

void PrivateSoundServer::start() {
    if (pid_ > 0) return;
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    pid_ = fork();
    if (pid_ == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(program, program, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "-L",
              native.c_str(), "-L", "module-null-sink sink_name=quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
}

void PrivateSoundServer::pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PrivateSoundServer::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void PrivateSoundServer::stop() {
    if (pid_ <= 0) return;
    resume();  // a stopped server would not end
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void PrivateSoundServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool PrivateSoundServer::ready() const {
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (platform::desktop::defaultPulseAudioSource(std::chrono::milliseconds(500)).source) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

std::string PrivateSoundServer::pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"/usr/bin/pactl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = platform::desktop::ChildProcess::run(command);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return result.output;
}

int PrivateSoundServer::clientCount() const {
    std::istringstream lines(pactl({"list", "clients", "short"}));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !line.ends_with("pactl")) ++count;
    return count;
}

}  // namespace testsupport
