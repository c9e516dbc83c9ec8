#pragma once

#include <string>
#include <vector>

namespace platform::desktop {

// Runs a program to its end with its standard output and standard error in
// one pipe, read as they arrive. No shell is involved: the arguments reach the
// program exactly as given.
class ChildProcess {
public:
    struct Result {
        std::string output;  // both streams, interleaved as written
        int exitStatus = 0;  // the exit code, or 128 + the signal that ended it
    };

    ChildProcess() = delete;

    // arguments[0] is the program's path. Standard input, the environment and
    // the working folder are the caller's. Blocks until the pipe is closed by
    // every process holding it and the program has exited. Throws SystemError
    // when the program cannot be started.
    static Result run(const std::vector<std::string>& arguments);
};

}  // namespace platform::desktop
