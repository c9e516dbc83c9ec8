#include "support/Espeak.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace testsupport {

void speakToWav(const std::string& text, const std::filesystem::path& output, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"espeak-ng"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& arg : {std::string("-w"), output.string(), text}) args.push_back(arg);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("espeak-ng is needed");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("espeak-ng failed on: " + text);
}

}  // namespace testsupport
