#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "velto/core/kit/Animator.h"

class QVBoxLayout;

namespace velto {

class VocabularyPaneModel;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The vocabulary pane: a table with one editable row per entry of the shared
// store, searched, added to, deleted from and reset. Rows are keyed by store
// index and kept while the pane lives, so typing in a row neither builds nor
// destroys a widget and the focused field keeps its caret. Children:
// "searchField", "resetButton", "newEntryButton", "totals", "tableHeader",
// "emptyState", "vocabRow.<store index>" (with "heardField", "writtenField",
// "wholeWordToggle", "caseSensitiveToggle", "hits", "deleteButton") and
// "divider.<store index>".
class VocabularyPane : public QWidget {
    Q_OBJECT

public:
    VocabularyPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~VocabularyPane() override;

    VocabularyPaneModel& model() { return *model_; }
    // The store indices whose rows are listed now, in order.
    std::vector<std::size_t> listedIndices() const;

private:
    class Row;

    QWidget* makeTableHeader(QWidget* parent);
    QWidget* makeEmptyState(QWidget* parent);
    void refresh();

    Animator animator_;
    std::unique_ptr<VocabularyPaneModel> model_;
    QWidget* card_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row*> rows_;
    std::vector<QWidget*> dividers_;
    QWidget* emptyState_ = nullptr;
    kit::Label* totals_ = nullptr;
};

}  // namespace velto
