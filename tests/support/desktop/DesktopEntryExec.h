#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The arguments a desktop launcher takes from the "Exec" key of an entry's
// "Desktop Entry" group: string escapes undone, "%%" made "%", then split as
// the format's quoting rules say. Nothing when there is no such key or its
// quoting is broken.
std::optional<std::vector<std::string>> desktopEntryExec(std::string_view entry);

}  // namespace testsupport
