#include "platform/desktop/DesktopAppleScriptRunner.h"

#include <QByteArrayView>
#include <algorithm>
#include <cctype>

#include "platform/desktop/ApplicationLauncher.h"

namespace platform::desktop {

namespace {
struct Token {
    bool isString = false;
    std::string text;  // keywords lower-cased, strings unescaped
};

// The tokens of one line; nothing when a string is unterminated or a
// character belongs to no token.
std::optional<std::vector<Token>> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            Token word;
            while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])))
                word.text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(line[i++]))));
            tokens.push_back(std::move(word));
        } else if (c == '"') {
            Token string{true, {}};
            ++i;
            for (;;) {
                if (i >= line.size()) return std::nullopt;
                char s = line[i++];
                if (s == '"') break;
                if (s != '\\') {
                    string.text.push_back(s);
                    continue;
                }
                if (i >= line.size()) return std::nullopt;
                char e = line[i++];
                switch (e) {
                    case '"':
                        string.text.push_back('"');
                        break;
                    case '\\':
                        string.text.push_back('\\');
                        break;
                    case 'n':
                        string.text.push_back('\n');
                        break;
                    case 't':
                        string.text.push_back('\t');
                        break;
                    case 'r':
                        string.text.push_back('\r');
                        break;
                    default:
                        return std::nullopt;
                }
            }
            tokens.push_back(std::move(string));
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool isKeywords(const std::vector<Token>& tokens, std::size_t from, std::initializer_list<const char*> words) {
    if (tokens.size() < from + words.size()) return false;
    std::size_t i = from;
    for (const char* word : words) {
        if (tokens[i].isString || tokens[i].text != word) return false;
        ++i;
    }
    return true;
}

// "tell application <string>", the start of both forms.
std::optional<std::string> tellTarget(const std::vector<Token>& tokens) {
    if (!isKeywords(tokens, 0, {"tell", "application"}) || tokens.size() < 3 || !tokens[2].isString) return std::nullopt;
    return tokens[2].text;
}

std::vector<std::string_view> lines(std::string_view source) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= source.size()) {
        auto end = source.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = source.size();
        out.push_back(source.substr(start, end - start));
        if (end < source.size() && source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return out;
}
}  // namespace

DesktopAppleScriptRunner::DesktopAppleScriptRunner(std::shared_ptr<ApplicationLauncher> launcher) : launcher_(std::move(launcher)) {}

std::optional<std::vector<DesktopAppleScriptRunner::Step>> DesktopAppleScriptRunner::compile(const std::string& source) {
    std::vector<Step> steps;
    std::optional<std::string> block;  // the application of an open tell block
    std::vector<Step> blockSteps;
    for (auto line : lines(source)) {
        auto tokens = tokenize(line);
        if (!tokens) return std::nullopt;
        if (tokens->empty()) continue;
        if (!block) {
            auto target = tellTarget(*tokens);
            if (!target) return std::nullopt;
            if (tokens->size() == 3) {
                block = *target;
            } else if (tokens->size() == 5 && isKeywords(*tokens, 3, {"to", "activate"})) {
                steps.push_back({Step::Kind::activate, *target});
            } else {
                return std::nullopt;
            }
        } else if (tokens->size() == 1 && isKeywords(*tokens, 0, {"activate"})) {
            blockSteps.push_back({Step::Kind::activate, *block});
        } else if (tokens->size() == 3 && isKeywords(*tokens, 0, {"do", "script"}) && (*tokens)[2].isString && *block == "Terminal") {
            blockSteps.push_back({Step::Kind::runInTerminal, (*tokens)[2].text});
        } else if ((tokens->size() == 1 && isKeywords(*tokens, 0, {"end"})) ||
                   (tokens->size() == 2 && isKeywords(*tokens, 0, {"end", "tell"}))) {
            // The terminal window that runs the command comes to the front by
            // itself; activating as well would open a second, empty one.
            bool runsCommand =
                std::any_of(blockSteps.begin(), blockSteps.end(), [](const Step& s) { return s.kind == Step::Kind::runInTerminal; });
            for (auto& step : blockSteps)
                if (!runsCommand || step.kind != Step::Kind::activate) steps.push_back(std::move(step));
            blockSteps.clear();
            block.reset();
        } else {
            return std::nullopt;
        }
    }
    if (block) return std::nullopt;  // "end tell" missing
    return steps;
}

AppleScriptResult DesktopAppleScriptRunner::execute(const std::string& source) {
    if (!QByteArrayView(source.data(), static_cast<qsizetype>(source.size())).isValidUtf8()) return AppleScriptResult::notCreated();
    auto steps = compile(source);
    if (!steps)
        return AppleScriptResult::failed(
            "This script cannot be compiled here: only \u201Ctell application \u2026 to activate\u201D and Terminal\u2019s \u201Cdo "
            "script\u201D "
            "are supported.",
            syntaxErrorNumber);
    for (const auto& step : *steps) {
        if (step.kind == Step::Kind::activate) {
            if (!launcher_->activateApplication(step.argument))
                return AppleScriptResult::failed("Application \u201C" + step.argument + "\u201D could not be opened.",
                                                 applicationErrorNumber);
        } else if (!launcher_->runInTerminal({"/bin/zsh", "-l", "-c", step.argument})) {
            return AppleScriptResult::failed("Terminal could not run the command.", applicationErrorNumber);
        }
    }
    return AppleScriptResult::succeeded();
}

}  // namespace platform::desktop
