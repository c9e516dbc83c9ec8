#include "velto/core/settings/formatting/FormattingPaneModel.h"

#include <algorithm>

#include "velto/core/FormattingRules.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/RefusedStore.h"

namespace velto {

std::optional<FormattingProfile> ProfileBinding::read() const {
    if (!pane_ || index_ >= pane_->store().profiles().size()) return std::nullopt;
    return pane_->store().profiles()[index_];
}

bool ProfileBinding::write(const FormattingProfile& profile, TooLargeToSave::Change change) const {
    if (!pane_ || index_ >= pane_->store().profiles().size()) return true;
    return pane_->update(profile, change);
}

FormattingPaneModel::FormattingPaneModel(FormattingRules& store, AlertPresenting& alerts, QObject* parent)
    : QObject(parent), store_(store), alerts_(alerts) {}

std::string FormattingPaneModel::appsLabel(const FormattingProfile& profile) {
    if (profile.id == fallbackId) return "Fallback for everything else";
    if (profile.bundleIds.empty()) return "no apps configured";
    return std::to_string(profile.bundleIds.size()) + " apps";
}

FormattingPaneModel::Badge FormattingPaneModel::badge(const FormattingProfile::Rules& rules) {
    if (rules.preserveTokens) return {"raw", VeltoBadgeTone::warn};
    if (rules.capitalizeSentences && rules.addTrailingPunctuation) return {"full", VeltoBadgeTone::sonic};
    return {"casual", VeltoBadgeTone::neutral};
}

void FormattingPaneModel::select(const std::string& id) {
    if (id == selectedID_) return;
    selectedID_ = id;
    emit selectionChanged();
}

void FormattingPaneModel::selectionStart() {
    if (selectedIndex()) return;
    const auto& profiles = store_.profiles();
    select(profiles.empty() ? std::string(initialSelection) : profiles.front().id);
}

std::optional<std::size_t> FormattingPaneModel::selectedIndex() const {
    const auto& profiles = store_.profiles();
    auto found = std::ranges::find(profiles, selectedID_, &FormattingProfile::id);
    if (found == profiles.end()) return std::nullopt;
    return std::size_t(found - profiles.begin());
}

std::optional<ProfileBinding> FormattingPaneModel::selectedBinding() {
    auto index = selectedIndex();
    if (!index) return std::nullopt;
    return ProfileBinding(*this, *index);
}

bool FormattingPaneModel::update(const FormattingProfile& profile, TooLargeToSave::Change change) {
    if (store_.update(profile)) {
        changeMade();
        return true;
    }
    emit changeRefused();
    alerts_.runModal(TooLargeToSave::alert(storeSubject, FormattingRules::fileName, FormattingRules::maxFileBytes, tooLargeAdvice, change));
    return false;
}

void FormattingPaneModel::changeMade() {
    RefusedStore::tell(alerts_, storeSubject, store_.refusalToTell());
}

bool FormattingPaneModel::resetToDefaults() {
    const Alert alert{.style = Alert::Style::warning,
                      .messageText = resetMessage,
                      .informativeText = resetInformative,
                      .buttons = {resetButton, Alert::cancelTitle}};
    if (alerts_.runModal(alert) != 0) return false;
    store_.restoreDefaults();
    select(initialSelection);
    changeMade();
    return true;
}

}  // namespace velto
