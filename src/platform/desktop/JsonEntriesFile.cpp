#include "platform/desktop/JsonEntriesFile.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/RegularFile.h"
#include "platform/sys/UntrustedFolderError.h"
#include "platform/sys/UntrustedLinkError.h"
#include "platform/text/Unicode.h"

namespace platform::desktop {

namespace {

using nlohmann::json;

// Names tried for the copy of a damaged file within one second before giving up.
constexpr int copyNamesPerSecond = 100;

constexpr const char* untilNextStart = "it is left as it is, and nothing is written to it until the next start";

// An entry named in a log line: its key, cut short, or its place.
std::string entryName(const std::string& key, std::size_t index) {
    if (key.empty()) return "at index " + std::to_string(index);
    constexpr std::size_t longest = 80;
    if (key.size() <= longest) return "\"" + key + "\"";
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + key.substr(0, cut) + "\u2026\"";
}

void logErrorAs(const std::string& category, const std::string& message) {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", category, platform::log::OsLogType::error, message});
}

// What the name leads to, once the folders involved passed checkPrivateFolder: the name's own
// (`folder`, checked already, with its links followed) and, through a link, the one the file lies
// in. Nothing is read from or written into a folder another account could put things in.
std::filesystem::path checkedTarget(const std::filesystem::path& path, const std::filesystem::path& folder,
                                    const platform::sys::MadePrivate& madePrivate) {
    auto target = platform::sys::followLinks(path);
    if (target.parent_path() != folder) platform::sys::checkPrivateFolder(target.parent_path(), madePrivate);
    return target;
}

std::filesystem::path checkedTarget(const std::filesystem::path& path, const platform::sys::MadePrivate& madePrivate) {
    return checkedTarget(path, platform::sys::checkPrivateFolder(path.parent_path(), madePrivate), madePrivate);
}

std::string errorText(const platform::SystemError& error) {
    return std::generic_category().message(static_cast<int>(error.code()));
}

// Keeps the file that was read under a new name beside it: a second link to it, or, where no link can
// be made (another file system, one without links, a file the user may not link), a new file holding
// the bytes that were read, with its permission bits (logged). Answers why neither could be made;
// nothing when one was.
std::optional<std::string> keepCopy(const JsonEntriesFile& file, const platform::sys::RegularFile& read, std::string_view bytes,
                                    const std::string& why, const JsonEntriesFile::UnixClock& clock) {
    const std::string base = file.path().string() + ".corrupt-" + std::to_string(clock());
    std::optional<std::string> noLink;  // why no link can be made, once a link failed
    std::string failure = "every name for it is taken";
    for (int attempt = 1; attempt <= copyNamesPerSecond; ++attempt) {
        const std::filesystem::path name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        try {
            std::string how;
            if (!noLink) {
                try {
                    read.linkAs(name);
                    how = "a hard link";
                } catch (const platform::SystemError& error) {
                    if (error.code() == EEXIST) continue;
                    noLink = errorText(error);
                }
            }
            if (how.empty()) {
                platform::sys::writeNewFile(name, bytes, read.permissions());
                how = "its bytes copied, since no hard link can be made: " + *noLink;
            }
            file.logError(file.path().string() + " " + why + "; kept a copy of it as " + name.string() + " (" + how + ")");
            return std::nullopt;
        } catch (const platform::SystemError& error) {
            if (error.code() == EEXIST) continue;
            failure = errorText(error);
            break;
        }
    }
    return failure;
}

}  // namespace

void JsonEntriesFile::write(const std::filesystem::path& path, std::string_view text, const std::string& logCategory) {
    const platform::sys::MadePrivate madePrivate = [&](const std::string& message) { logErrorAs(logCategory, message); };
    const auto folder = platform::sys::createPrivateFolder(path.parent_path(), madePrivate);
    // A file its user keeps elsewhere through a link (another disk, an encrypted folder, a folder of
    // dotfiles) stays there, as long as no other account could have put the link there
    // (followLinks); a link that leads into a missing folder is not followed by making one.
    const auto target = checkedTarget(path, folder, madePrivate);
    std::error_code error;
    const bool throughLink = std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
    if (throughLink && !std::filesystem::is_directory(target.parent_path(), error))
        throw platform::SystemError::fromErrno(error ? error.value() : ENOENT, "Could not write through the link \"" + path.string() + "\" to",
                                               target);
    platform::sys::writeFileAtomically(target, text, platform::sys::FileMode::ofReplacedOr(0600));
    // The copies of a damaged file are kept beside the name, where the write did not look.
    if (throughLink) platform::sys::removeStaleTemporariesOf(path);
}

JsonEntriesFile::JsonEntriesFile(std::filesystem::path path, Shape shape, Limits limits, std::string logCategory)
    : path_(std::move(path)), shape_(shape), limits_(limits), logCategory_(std::move(logCategory)) {}

void JsonEntriesFile::logError(const std::string& message) const { logErrorAs(logCategory_, message); }

JsonEntriesFile::Loaded JsonEntriesFile::refuse(const std::string& why) {
    logError("Cannot read " + path_.string() + " (" + why + "); " + untilNextStart);
    whyLeft_ = why;
    return Loaded::unreadable;
}

JsonEntriesFile::Loaded JsonEntriesFile::leave(Loaded loaded, const std::string& why) {
    logError(path_.string() + " " + why + "; " + untilNextStart);
    whyLeft_ = "it " + why;
    return loaded;
}

JsonEntriesFile::Loaded JsonEntriesFile::load(const DecodeEntry& decodeEntry, const UnixClock& clock,
                                              const FitsWhenWritten& fitsWhenWritten) {
    whyLeft_.reset();
    std::optional<platform::sys::RegularFile> file;
    std::string bytes;
    try {
        // Nothing is read through a link that another account could have put there, nor from a
        // folder of another account's.
        file.emplace(checkedTarget(path_, [this](const std::string& message) { logError(message); }));
        if (!file->isRegular()) return refuse("it is " + std::string(file->kind()) + ", not a regular file");
        // Put there by someone who could write its folder (one made open by hand or by an earlier
        // version): what it says is theirs, and a voice action in it would run as this user.
        if (const uid_t owner = file->owner(); owner != ::geteuid() && owner != 0)
            return refuse("it belongs to another account, uid " + std::to_string(owner) +
                          ", which could have put it there; remove it, or replace it with a copy of your own");
        const auto tooLarge = [&](std::uintmax_t size) {
            return refuse((size > limits_.maxBytes ? std::to_string(size) : "more than " + std::to_string(limits_.maxBytes)) +
                          " bytes, above the limit of " + std::to_string(limits_.maxBytes) + " for this file");
        };
        if (file->size() > limits_.maxBytes) return tooLarge(file->size());
        auto read = file->read(static_cast<std::size_t>(limits_.maxBytes));
        if (!read) return tooLarge(0);  // it grew since it was opened
        bytes = std::move(*read);
    } catch (const platform::sys::UntrustedLinkError& error) {
        return refuse(error.description());
    } catch (const platform::sys::UntrustedFolderError& error) {
        return refuse(error.description());
    } catch (const platform::SystemError& error) {
        if (!file && error.code() == ENOENT) return Loaded::missing;
        return refuse(errorText(error));
    }
    const std::string_view text = platform::text::withoutByteOrderMark(bytes);

    std::size_t index = 0, kept = 0, skipped = 0;
    std::string firstSkipped;
    const auto scanned = JsonEntryScanner::scan(text, shape_, limits_.maxEntryDepth, [&](const JsonEntryScanner::Entry& entry) {
        std::string key;
        bool readable = !entry.faulty;
        if (!entry.name.empty()) {
            const auto name = json::parse(entry.name, nullptr, false);
            readable = readable && name.is_string();
            if (name.is_string()) key = name.get<std::string>();
        }
        if (readable) {
            const auto value = json::parse(entry.value, nullptr, false);
            readable = !value.is_discarded() && decodeEntry(key, value);
        }
        if (readable) {
            ++kept;
        } else if (skipped++ == 0) {
            firstSkipped = entryName(key, index);
        }
        ++index;
    });
    const auto repair = [&](const std::string& why, Loaded repaired, Loaded left) {
        const auto failure = keepCopy(*this, *file, bytes, why, clock);
        return failure ? leave(left, why + ", and no copy of it can be kept (" + *failure + ")") : repaired;
    };
    if (kept == 0 && (skipped > 0 || !scanned.wellFormed)) return repair("cannot be decoded", Loaded::setAside, Loaded::keptCorrupt);
    if (skipped == 0 && scanned.wellFormed) return Loaded::decoded;

    auto why = skipped == 0 ? "is not well-formed JSON around its entries; kept all " + std::to_string(kept)
                            : "holds " + std::to_string(skipped) + " entr" + (skipped == 1 ? "y" : "ies") +
                                  " that cannot be decoded (the first " + firstSkipped + "); kept the other " + std::to_string(kept);
    if (fitsWhenWritten && !fitsWhenWritten())
        return leave(Loaded::salvagedKeptCorrupt,
                     why + ", which would be larger than " + std::to_string(limits_.maxBytes) + " bytes written back");
    return repair(why, Loaded::salvaged, Loaded::salvagedKeptCorrupt);
}

}  // namespace platform::desktop
