#include "platform/desktop/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/Error.h"

extern char** environ;

namespace platform::desktop {

namespace {
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}
}  // namespace

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) throw SystemError::fromErrno(EINVAL, "Could not launch a program without a path");
    const std::string& program = arguments.front();

    // Close-on-exec, so actions started at the same time never inherit each
    // other's pipes (a reader would then wait for the wrong process).
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw SystemError::fromErrno(errno, "Could not create a pipe for", program);
    int readEnd = pipeEnds[0], writeEnd = pipeEnds[1];

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, STDERR_FILENO);
    // The child starts with default signal handling and nothing blocked,
    // whatever this process has set up for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    closeQuietly(writeEnd);
    if (spawnError != 0) {
        closeQuietly(readEnd);
        throw SystemError::fromErrno(spawnError, "Could not launch", program);
    }

    Result result;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    closeQuietly(readEnd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    return result;
}

}  // namespace platform::desktop
