#include "PaneApplication.h"

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

namespace bench {

namespace {

// Leaked, so that it outlives the exit handler that removes its folder.
const std::filesystem::path* folder = nullptr;

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
}

}  // namespace

const std::filesystem::path& ensurePaneApplication(const char* programName) {
    if (folder) return *folder;
    folder =
        new std::filesystem::path(std::filesystem::temp_directory_path() / (std::string(programName) + "." + std::to_string(::getpid())));
    std::filesystem::create_directories(*folder);
    std::atexit(removeFolder);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder->string()));
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    // Never destroyed: tearing Qt down at exit after key events crashes in its input devices.
    new QApplication(argc, argv);
    return *folder;
}

}  // namespace bench
