#pragma once

#include <QPushButton>
#include <functional>

#include "velto/core/SpokenShortcut.h"
#include "velto/ui/settings/RuleEditorParts.h"

class QMenu;
class QPlainTextEdit;

namespace velto {

class Animator;
class VeltoButton;
class VeltoToggle;
namespace kit {
class Label;
}

// The key stroke pull-down: the shortcut's key stroke name and a chevron; its
// menu offers every preset.
class KeystrokePicker : public QPushButton {
    Q_OBJECT

public:
    explicit KeystrokePicker(QWidget* parent = nullptr);
    void setDisplayName(std::string name);
    const std::string& displayName() const { return name_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
};

// One spoken shortcut of the shortcuts pane, and its editor while the pane
// marks it open. It never writes the store: every change leaves as a whole
// record through onUpdate. The phrases are a draft that only "Done" commits;
// while the store refuses them, the editor stays open with the draft.
// Children: "enabledToggle", "keystrokeBadge", "phraseSummary", "hitsBadge",
// "editButton", "deleteButton", "editor", "phrasesField", "keystrokePicker".
class ShortcutRow : public rules::RoundedBox {
    Q_OBJECT

public:
    ShortcutRow(const SpokenShortcut& shortcut, bool isEditing, const Animator& animator, QWidget* parent = nullptr);

    std::function<void()> onToggleEdit = [] {};
    // False when the store refused the record.
    std::function<bool(const SpokenShortcut&)> onUpdate = [](const SpokenShortcut&) { return true; };
    std::function<void()> onDelete = [] {};

    // The shortcut as the pane's list holds it now. Opening, or another
    // shortcut given to the row, refills the draft from the stored phrases;
    // nothing else touches it.
    void display(const SpokenShortcut& shortcut, bool isEditing);
    const SpokenShortcut& shortcut() const { return shortcut_; }
    bool isEditing() const { return isEditing_; }

    std::string draftPhrasesText() const;
    // Hands the draft's phrases on, also when they did not change; false when
    // they were refused.
    bool commitDraft();
    QMenu* keystrokeMenu() const { return menu_; }

private:
    QWidget* makeEditor();
    void fillDraft();
    void pressEditButton();

    SpokenShortcut shortcut_;
    bool isEditing_;
    VeltoToggle* toggle_;
    rules::TextPill* badge_;
    kit::Label* summary_;
    rules::TextPill* hits_;
    VeltoButton* editButton_;
    QWidget* editor_ = nullptr;
    QPlainTextEdit* phrases_ = nullptr;
    KeystrokePicker* picker_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace velto
