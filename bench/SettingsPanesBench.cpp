// The vocabulary and shortcuts panes at 50 entries, 2,000 and the largest
// count their store takes (its file a kilobyte under the limit, entries as
// short as the application writes them): opening, a keystroke in an editor
// field (a row's heard form; the open shortcut's phrase draft), a keystroke
// in the search, a page of scrolling and the peak memory; see PaneBench.h.
// The search's character is in every third entry alone, so at every count it
// lists the same share of entries and fills the view: a keystroke shows as
// many rows at 50 entries as at the largest count.
// The shortcuts pane also times End and Home on its open editor's key picker,
// which no other row has, at 20, 2,000, 17,000 and the largest count.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdio>
#include <filesystem>

#include "PaneBench.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/Vocabulary.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/settings/shortcuts/ShortcutRow.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using namespace velto;

namespace {

std::string numbered(const char* prefix, std::size_t i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05zu", i);
    return prefix + std::string(digits);
}

std::uintmax_t savedBytes(const char* fileName) {
    return std::filesystem::file_size(std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Velto" / fileName);
}

bench::PaneUnderTest vocabularyPane() {
    return {
        .name = "vocabulary",
        .maxFileBytes = Vocabulary::maxFileBytes,
        .fileBytes =
            [](bench::PaneContext& c, std::size_t n) {
                vocabularyPane().fill(c, n);
                c.vocabulary.save();
                return savedBytes(Vocabulary::fileName);
            },
        .fill =
            [](bench::PaneContext& c, std::size_t n) {
                std::vector<VocabularyEntry> entries;
                entries.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    entries.push_back({platform::sys::Uuid::random(), numbered(i % 3 == 0 ? "quoted phrase " : "heard phrase ", i),
                                       numbered("Written Form ", i),
                                       i % 3 == 0, i % 2 == 0, std::int64_t(i % 7)});
                c.vocabulary.setEntries(std::move(entries));
            },
        .open = [](bench::PaneContext& c) -> std::unique_ptr<QWidget> { return std::make_unique<VocabularyPane>(c.context); },
        .editorField = [](QWidget& pane) -> QWidget* {
            auto* field = static_cast<VocabularyPane&>(pane).table().rowWidget(5)->findChild<QLineEdit*>("heardField");
            field->setFocus();
            field->end(false);
            return field;
        },
        .onStoreChanged =
            [](bench::PaneContext& c, std::function<void()> written) {
                return QObject::connect(&c.vocabulary, &Vocabulary::entriesChanged, written);
            },
        .searchField = [](QWidget& pane) -> QWidget* { return pane.findChild<QLineEdit*>("searchField"); },
        .searchKey = 'q',
        .list = [](QWidget& pane) -> QAbstractScrollArea* { return &static_cast<VocabularyPane&>(pane).table(); },
    };
}

bench::PaneUnderTest shortcutsPane() {
    return {
        .name = "shortcuts",
        .maxFileBytes = SpokenShortcuts::maxFileBytes,
        .fileBytes =
            [](bench::PaneContext& c, std::size_t n) {
                shortcutsPane().fill(c, n);
                c.shortcuts.save();
                return savedBytes(SpokenShortcuts::fileName);
            },
        .fill =
            [](bench::PaneContext& c, std::size_t n) {
                std::vector<SpokenShortcut> shortcuts;
                shortcuts.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    shortcuts.push_back(
                        {platform::sys::Uuid::random(), {numbered(i % 3 == 0 ? "quick phrase " : "phrase ", i)}, 48, 0, "Tab", i % 5 != 0,
                         std::int64_t(i % 7)});
                c.shortcuts.setShortcuts(std::move(shortcuts));
            },
        .open = [](bench::PaneContext& c) -> std::unique_ptr<QWidget> { return std::make_unique<ShortcutsPane>(c.context); },
        .editorField = [](QWidget& pane) -> QWidget* {
            auto& shortcuts = static_cast<ShortcutsPane&>(pane);
            auto* row = static_cast<ShortcutRow*>(shortcuts.list().rowWidget(2));
            shortcuts.model().toggleEdit(row->shortcut().id);
            auto* field = row->findChild<QPlainTextEdit*>("phrasesField");
            field->setFocus();
            field->moveCursor(QTextCursor::End);
            return field;
        },
        .onStoreChanged =
            [](bench::PaneContext& c, std::function<void()> written) {
                return QObject::connect(&c.shortcuts, &SpokenShortcuts::shortcutsChanged, written);
            },
        .searchField = [](QWidget& pane) -> QWidget* { return pane.findChild<QLineEdit*>("searchField"); },
        .searchKey = 'q',
        .list = [](QWidget& pane) -> QAbstractScrollArea* { return &static_cast<ShortcutsPane&>(pane).list(); },
        .rowOnlyControl = [](QWidget& pane, bool last) -> QWidget* {
            auto& shortcuts = static_cast<ShortcutsPane&>(pane);
            const std::size_t position = last ? shortcuts.list().rowCount() - 1 : 0;
            shortcuts.model().toggleEdit(shortcuts.model().store().shortcuts()[shortcuts.listedIndices()[position]].id);
            shortcuts.list().ensureVisible(position);
            auto* picker = shortcuts.list().rowWidget(position)->findChild<QWidget*>("keystrokePicker");
            picker->setFocus();
            return picker;
        },
    };
}

}  // namespace

int main(int argc, char** argv) {
    bench::addPane(vocabularyPane());
    bench::addPane(shortcutsPane());
    return bench::main(argc, argv);
}
