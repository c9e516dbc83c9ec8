#include "support/desktop/DesktopEntryExec.h"

#include <utility>

namespace testsupport {

namespace {

std::optional<std::string> execValue(std::string_view entry) {
    bool inMainGroup = false;
    std::optional<std::string> value;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        if (line.starts_with('[')) inMainGroup = line == "[Desktop Entry]";
        if (inMainGroup && line.starts_with("Exec=")) value = std::string(line.substr(5));
    }
    return value;
}

std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> desktopEntryExec(std::string_view entry) {
    const auto value = execValue(entry);
    if (!value) return std::nullopt;
    auto line = unescaped(*value);
    if (!line) return std::nullopt;
    std::string expanded;
    for (std::size_t i = 0; i < line->size(); ++i) {
        if ((*line)[i] == '%') {
            if (i + 1 == line->size() || (*line)[i + 1] != '%') return std::nullopt;  // only literal percent signs here
            ++i;
        }
        expanded += (*line)[i];
    }
    std::vector<std::string> arguments;
    std::optional<std::string> current;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        const char c = expanded[i];
        if (c == ' ') {
            if (current) arguments.push_back(*std::exchange(current, std::nullopt));
            continue;
        }
        if (c != '"') {
            current = current.value_or("") + c;
            continue;
        }
        std::string quoted;
        for (++i;; ++i) {
            if (i == expanded.size()) return std::nullopt;
            if (expanded[i] == '"') break;
            if (expanded[i] == '\\') {
                if (++i == expanded.size()) return std::nullopt;
                const char escaped = expanded[i];
                if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') return std::nullopt;
            }
            quoted += expanded[i];
        }
        current = current.value_or("") + quoted;
    }
    if (current) arguments.push_back(*current);
    return arguments;
}

}  // namespace testsupport
