#include "velto/core/settings/formatting/ProfileEditorModel.h"

#include <algorithm>

#include "platform/desktop/ApplicationIdentities.h"
#include "velto/core/CharacterClasses.h"
#include "velto/core/FormattingRules.h"

namespace velto {

std::string ProfileEditorModel::linuxMatches(const FormattingProfile& profile) {
    std::string names;
    for (const std::string& stored : profile.bundleIds)
        for (std::string_view linux : platform::desktop::linuxIdentifiers(stored)) {
            if (linux == stored) continue;
            names += names.empty() ? "Also matches here: " : ", ";
            names += linux;
        }
    return names;
}

void ProfileEditorModel::setBinding(ProfileBinding binding) {
    binding_ = binding;
}

std::string ProfileEditorModel::preview(const FormattingProfile::Rules& rules) {
    return FormattingRules::apply(rules, previewSample);
}

void ProfileEditorModel::setNewBundleID(std::string text) {
    if (text == newBundleID_) return;
    newBundleID_ = std::move(text);
    emit newBundleIDChanged();
}

void ProfileEditorModel::addBundle() {
    auto bundleId = CharacterClasses::trimmed(newBundleID_, CharacterClasses::isWhitespaceOrNewline);
    auto profile = binding_.read();
    if (bundleId.empty() || !profile || std::ranges::find(profile->bundleIds, bundleId) != profile->bundleIds.end()) return;
    profile->bundleIds.push_back(std::move(bundleId));
    if (binding_.write(*profile)) setNewBundleID("");
}

void ProfileEditorModel::removeBundle(const std::string& bundleId) {
    auto profile = binding_.read();
    if (!profile) return;
    std::erase(profile->bundleIds, bundleId);
    binding_.write(*profile, TooLargeToSave::Change::removal);
}

void ProfileEditorModel::setRule(bool FormattingProfile::Rules::*field, bool on) {
    auto profile = binding_.read();
    if (!profile) return;
    profile->rules.*field = on;
    binding_.write(*profile);
}

}  // namespace velto
