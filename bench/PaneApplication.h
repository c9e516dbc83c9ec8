// The QApplication the settings panes' benchmarks run in: offscreen unless
// asked otherwise, with the stores' files in a folder of this process's own
// (XDG_DATA_HOME), so a child measuring memory starts from empty stores.
#pragma once

#include <filesystem>

namespace bench {

// Made once; later calls give the same folder.
const std::filesystem::path& ensurePaneApplication(const char* programName);

}  // namespace bench
