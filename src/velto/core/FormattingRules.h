#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/FormattingProfile.h"
#include "velto/core/StoreFile.h"
#include "velto/core/WallClock.h"

namespace velto {

// The user's formatting profiles, kept in formatting.json, and the text
// pipeline that applies a profile's rules. Lives on the main thread.
class FormattingRules : public QObject {
    Q_OBJECT

public:
    // The identifier of the frontmost application, if any.
    using FrontmostBundleId = std::function<std::optional<std::string>()>;

    // A larger formatting.json is refused unread: the built-in profiles take
    // 3 KB, and a thousand profiles listing dozens of applications each stay
    // under 2 MB.
    static constexpr std::uintmax_t maxFileBytes = 4 << 20;
    static constexpr const char* fileName = "formatting.json";

    explicit FormattingRules(FrontmostBundleId frontmostBundleId = {}, WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<FormattingProfile>& profiles() const { return profiles_; }
    // Replaces the list; the caller saves.
    void setProfiles(std::vector<FormattingProfile> profiles);

    // Writes the list, unless its file would be larger than maxFileBytes.
    void save();
    // Replaces the first profile with the same id and saves; an unknown id
    // changes nothing. A change that would make the file larger than
    // maxFileBytes, which could not be read back, is refused: false, and the
    // list and the file stay as they were (said in the log).
    bool update(const FormattingProfile& profile);
    // The built-in profiles in place of the list, saved.
    void restoreDefaults();

    FormattingProfile profileForFrontmostApp() const;
    // The first non-default profile listing the identifier, else the first
    // "default" profile, else the built-in fallback.
    FormattingProfile profile(const std::optional<std::string>& bundleId) const;

    static std::string apply(const FormattingProfile::Rules& rules, std::string_view text);

    static const std::vector<FormattingProfile>& defaults();
    static const FormattingProfile& defaultFallback();
    // Why its file is not written in this run, the first time this is asked for (StoreFile).
    std::optional<StoreFile::Refusal> refusalToTell() { return file_.refusalToTell(); }

signals:
    void profilesChanged();

private:
    void load(const WallClock& clock);

    StoreFile file_;
    FrontmostBundleId frontmostBundleId_;
    std::vector<FormattingProfile> profiles_;
};

}  // namespace velto
