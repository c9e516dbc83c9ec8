#include "velto/core/ActionExecutor.h"

#include <qcoro/qcorofuture.h>

#include <QByteArrayView>
#include <QFuture>
#include <QPromise>
#include <thread>

#include "platform/desktop/AppleScriptRunner.h"
#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/net/Url.h"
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
    // Parsed strictly, as given: nothing is trimmed, escaped or repaired.
    if (url.empty() || !platform::net::Url::parse(url)) return "[invalid URL]";
    urlOpener_->open(url);  // the opener's success is not part of the result
    return std::nullopt;
}

}  // namespace velto
