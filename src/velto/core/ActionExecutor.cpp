#include "velto/core/ActionExecutor.h"

#include <qcoro/qcorofuture.h>

#include <QByteArrayView>
#include <QFuture>
#include <QPromise>
#include <thread>

#include "platform/desktop/AppleScriptRunner.h"
#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/sys/Error.h"

namespace velto {

namespace {
bool isValidUtf8(const std::string& bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A URL reference as the standard defines it: ASCII only, every character in
// its place, "%" followed by two hex digits, a scheme that is well formed.
bool isValidUrl(const std::string& text) {
    static constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=%";
    if (text.empty()) return false;
    bool inFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (allowed.find(c) == std::string_view::npos) return false;
        if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
            return false;
        if (c == '#') {
            if (inFragment) return false;
            inFragment = true;
        }
    }
    // A colon before the first "/", "?" or "#" ends a scheme, which must start
    // with a letter and hold only letters, digits, "+", "-" and ".".
    auto colon = text.find(':');
    if (colon != std::string::npos && colon < text.find_first_of("/?#")) {
        if (colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
        for (std::size_t i = 1; i < colon; ++i) {
            char c = text[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
        }
    }
    // Brackets only enclose an address in the authority ("http://[::1]/").
    auto authority = text.find("//");
    auto authorityEnd = authority == std::string::npos ? authority : text.find_first_of("/?#", authority + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '[' && text[i] != ']') continue;
        if (authority == std::string::npos || i < authority + 2 || i >= authorityEnd) return false;
    }
    return true;
}

std::optional<std::string> runCommandLine(const std::filesystem::path& shell, const std::string& commandLine) {
    try {
        // The command line is one argument of the shell: nothing of it is parsed here.
        auto result = platform::desktop::ChildProcess::run({shell.string(), "-l", "-c", commandLine});
        if (!isValidUtf8(result.output)) return std::nullopt;
        return std::move(result.output);
    } catch (const platform::Error& error) {
        return "[shell error: " + error.description() + "]";
    }
}
}  // namespace

ActionExecutor::ActionExecutor(std::shared_ptr<platform::desktop::AppleScriptRunner> appleScript,
                               std::shared_ptr<platform::desktop::UrlOpener> urlOpener, std::filesystem::path shell)
    : appleScript_(std::move(appleScript)), urlOpener_(std::move(urlOpener)), shell_(std::move(shell)) {}

std::optional<std::string> ActionExecutor::runAppleScript(const std::string& source) {
    using Status = platform::desktop::AppleScriptResult::Status;
    auto result = appleScript_->execute(source);
    switch (result.status) {
        case Status::notCreated:
            return "[compile error]";
        case Status::failed:
            return "[error: {message = " + quotedText(result.error.message) + "; number = " + std::to_string(result.error.number) + ";}]";
        case Status::succeeded:
            break;
    }
    return result.stringValue;
}

QCoro::Task<std::optional<std::string>> ActionExecutor::runShell(std::string commandLine) {
    QPromise<std::optional<std::string>> promise;
    auto future = promise.future();
    promise.start();
    // The reader thread owns the promise; the future resumes this coroutine on
    // the caller's thread once the command has finished.
    std::thread([promise = std::move(promise), shell = shell_, commandLine = std::move(commandLine)]() mutable {
        promise.addResult(runCommandLine(shell, commandLine));
        promise.finish();
    }).detach();
    co_return co_await future;
}

std::optional<std::string> ActionExecutor::openURL(const std::string& url) {
    if (!isValidUrl(url)) return "[invalid URL]";
    urlOpener_->open(url);  // the opener's success is not part of the result
    return std::nullopt;
}

}  // namespace velto
