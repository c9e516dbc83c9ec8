// The scaffolding of the settings panes' benchmarks: one description of a
// pane (its store filled with N entries, the pane, an editor field, the search
// field, the list) gives, at N = 50, 2,000 and the largest N its store takes:
//   <pane>_open/N       making the pane until it is drawn;
//   <pane>_edit/N       one keystroke in the editor field, with what follows it
//                       drawn; the time is the pane's (the main thread's CPU
//                       time), the store's update and file write are the
//                       "store_us" counter (apart);
//   <pane>_search/N     one keystroke in the search field (a character, then
//                       Backspace), drawn;
//   <pane>_page/N       one page of scrolling (Page Down, then Page Up), drawn;
//   <pane>_memory/N     in a process of its own: the store's resident growth
//                       ("store_kib") and the pane's peak growth past it
//                       ("pane_kib") over opening, scrolling and searching;
//   <pane>_end/N, <pane>_home/N   for a pane whose rows differ (an open
//                       editor), at N = 20, 2,000, 17,000 and the largest: End on a
//                       control the first row alone has, Home on one the last
//                       row alone has, drawn; the key passes over every other
//                       row on its way back to the one it started from.
// A pane is added with bench::addPane(...) before bench::main runs.
#pragma once

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "PaneContext.h"

namespace bench {

struct PaneUnderTest {
    std::string name;
    // The store's file limit, and its file size with n entries as `fill` makes them.
    std::uintmax_t maxFileBytes;
    std::function<std::uintmax_t(PaneContext&, std::size_t n)> fileBytes;
    // Puts n entries in the store (in memory; the store writes at the first edit).
    std::function<void(PaneContext&, std::size_t n)> fill;
    std::function<std::unique_ptr<QWidget>(PaneContext&)> open;
    // The field a keystroke edits, made ready (its row opened, the caret at its end).
    std::function<QWidget*(QWidget& pane)> editorField;
    // Calls `written` each time the store has written a change, before it tells anyone else.
    std::function<QMetaObject::Connection(PaneContext&, std::function<void()> written)> onStoreChanged;
    std::function<QWidget*(QWidget& pane)> searchField;
    // A character that narrows the list to some of its entries.
    char searchKey;
    std::function<QAbstractScrollArea*(QWidget& pane)> list;
    // A control only the first row (`last`: the last row) has, made so and
    // given the focus; none where every row has the same controls.
    std::function<QWidget*(QWidget& pane, bool last)> rowOnlyControl = {};
};

void addPane(PaneUnderTest pane);
// Runs the benchmarks, or one memory measurement when asked by a parent.
int main(int argc, char** argv);

}  // namespace bench
