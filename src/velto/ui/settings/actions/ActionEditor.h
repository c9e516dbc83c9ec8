#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/Action.h"

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace velto {

class ActionsPaneModel;
class PaneFieldLabel;
namespace kit {
class Label;
}
namespace rulepane {
class SymbolButton;
class SymbolView;
}  // namespace rulepane

// The editor of the selected voice action: its phrases, type and body, each
// edit written through the pane's model at once, and "Test now" and
// "Delete". A phrase's row stays with the phrase wherever it moves, and
// fields only take a stored value that differs, so the focused field keeps
// its caret.
class ActionEditor : public QWidget {
    Q_OBJECT

public:
    ActionEditor(ActionsPaneModel& model, QWidget* parent = nullptr);

    // Shows the selected action as stored now.
    void sync();

private:
    class PhraseRow;
    class TypeTile;

    // `another`: the action shown before was another one.
    void syncPhrases(const Action& action, bool another);
    void removePhrase(std::size_t index);

    ActionsPaneModel& model_;
    rulepane::SymbolView* headerSymbol_ = nullptr;
    kit::Label* headerName_ = nullptr;
    QVBoxLayout* phraseRows_ = nullptr;
    std::vector<PhraseRow*> phrases_;
    QLineEdit* draftField_ = nullptr;
    rulepane::SymbolButton* addButton_ = nullptr;
    std::array<TypeTile*, allActionTypes.size()> tiles_{};
    PaneFieldLabel* bodyCaption_ = nullptr;
    kit::Label* bodyHint_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    std::optional<platform::sys::Uuid> shown_;  // the action shown
    std::optional<std::size_t> removing_;       // the phrase whose row's remove button is acting
};

}  // namespace velto
