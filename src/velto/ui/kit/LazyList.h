#pragma once

#include <QAbstractScrollArea>
#include <QMargins>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/RowOffsets.h"
#include "velto/ui/kit/KeyboardFocus.h"

class QPainter;
class QRectF;

namespace velto::kit {

// A vertical list of any length that builds row widgets only for the rows in
// view, plus a few on either side, and reuses them as it scrolls. The scroll
// bar, the wheel and the keys (arrows, Page Up and Down, Home, End) cover the
// whole list. A row is known by its entry's id: across a change of the list
// the widget showing an id keeps showing it, and the row holding the focus,
// or one its source keeps (an open editor), stays built out of view, so its
// caret and typed text live on. Rows may differ in height: the source gives
// each row's height without a widget, and a built row's own height takes its
// place. Content, top to bottom, inside the margins: the header, the rows
// (each followed by the separator, but the last) or the empty state, the
// footer. For the keyboard the list is one stop of its window: Tab into it
// goes on to the first control in view (Shift+Tab: the last), Tab walks the
// controls of the header, the rows in list order and the footer, building
// rows as it reaches them, and Up and Down go to the same control of the row
// above or below, Home and End to that of the first or last row, and the
// page keys to that of the row a page away, the view going with it; where
// that row lacks the control, to that of the nearest row on the way back
// that has it. With nothing to stop at in view, or when the control
// holding the focus goes, the list holds the focus itself (the ring frames
// its view); a row's control whose entry is gone hands the focus to the same
// control of the row now in its place, else of the one before (a field's
// caret goes to the list instead: typing on would change another entry).
// Main thread only.
class LazyList : public QAbstractScrollArea, public FocusRegion {
    Q_OBJECT

public:
    using RowId = platform::sys::Uuid;

    // What the list shows; asked for no more than it needs.
    class Source {
    public:
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        // A list still showing it stops asking (a pane's members go before
        // its child widgets).
        virtual ~Source();
        virtual std::size_t rowCount() const = 0;
        virtual RowId rowId(std::size_t position) const = 0;
        // The row's height at that width, worked out without a widget: it
        // places the rows not built. It should be what the built row measures.
        virtual int rowHeight(std::size_t position, int width) const = 0;
        // The one height of every row at that width, when they share one: the
        // list then asks no row's height and keeps nothing per row (a built
        // row measuring otherwise still takes its own).
        virtual std::optional<int> uniformRowHeight(int /*width*/) const { return std::nullopt; }
        // A row widget with nothing in it yet; the list owns it.
        virtual QWidget* makeRow(QWidget* parent) = 0;
        // Puts the entry now at that position into a row, which may have
        // shown another entry before; called again whenever it may have
        // changed, so a row showing its entry already should leave its
        // fields alone.
        virtual void showRow(QWidget& row, std::size_t position) = 0;
        // Whether a built row stays built out of view (the one open editor).
        virtual bool keepsRow(const RowId&) const { return false; }
        // Rows of one kind hold the same controls; a row holding others (an
        // open editor) is of a kind of its own. The keys that move the focus
        // to the same control of another row pass over the rows without it
        // by their kind alone, building none of them on the way.
        virtual int rowKind(std::size_t /*position*/) const { return 0; }

    private:
        friend class LazyList;
        LazyList* list_ = nullptr;
    };

    // One list per source.
    explicit LazyList(Source& source, QWidget* parent = nullptr);
    ~LazyList() override;

    // Content above and below the rows, and what shows when there is no row;
    // the list takes each widget and gives it the content's width.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    void setEmptyState(QWidget* emptyState);
    void setContentMargins(const QMargins& margins);
    // Content narrower than the view keeps to the leading edge.
    void setMaximumContentWidth(int width);
    // The space after each row but the last, filled with the colour if there is one.
    void setSeparator(int thickness, std::optional<Rgba> color = std::nullopt);
    // Painted behind the header, the rows and the empty state, given their
    // rectangle in the view (a table's card).
    void setBackdrop(std::function<void(QPainter&, const QRectF&)> paint);

    // The rows changed in number, order or membership (a filter, an
    // insertion, a removal): one pass over the source's heights and ids, then
    // only the rows in view are shown again. The scroll position stays.
    void reload();
    // The entry at that position changed: its row alone is shown again.
    void reloadRow(std::size_t position);
    // Every built row shown again (a selection moved, a shared look changed,
    // entries changed inside).
    void redisplayRows();
    // Neither of the two above hands a row another entry: when the number of
    // rows changed or a built row's id is no longer at its position (entries
    // swapped or replaced), they reload instead.
    // Every entry was replaced, some under the ids they had (a reset): the
    // caret of a row's field leaves for the list, as it does when its entry
    // goes. Call after the source shows the new entries.
    void entriesReplaced();
    // Scrolls the least that shows the whole row (its top, if taller than the view).
    void ensureVisible(std::size_t position);

    std::size_t rowCount() const { return offsets_.count(); }
    // The widget showing that position, if one is built.
    QWidget* rowWidget(std::size_t position) const;
    // The built rows, in no order; at most the rows in view, a few more on
    // either side and the kept ones.
    std::vector<QWidget*> builtRows() const;
    // The positions any part of which is in view.
    RowOffsets::Range visibleRows() const;

    bool stepFocus(QWidget& from, bool next) override;
    void enterFocus(bool next) override;
    void reveal(QWidget& inside) override;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Built {
        QWidget* widget;
        RowId id;
        std::size_t position;
    };
    // A control of a row whose entry went, and where the row stood.
    struct Handover {
        ControlPlace place;
        std::size_t position;
    };

    int contentWidth() const;
    int rowsTop() const;
    std::int64_t contentHeight() const;
    QRect rowRect(std::size_t position) const;
    QWidget* focused() const;
    bool isKept(const Built& row) const;
    Built* builtAt(std::size_t position);
    Built* builtHolding(const QWidget* widget);
    bool rowsInPlace() const;
    RowOffsets::Range wantedRows() const;

    void setPart(QWidget*& part, QWidget* widget);
    void measureParts();
    bool measureRow(const Built& row);
    void assignHeights();
    void bindRows();
    void release(std::size_t index);
    void place();
    void relayout();
    // Scrolls the least that shows these content coordinates.
    void showContent(std::int64_t top, std::int64_t bottom);
    // The content in Tab order is a row of slots: the header, one per row,
    // the empty state, the footer.
    std::size_t slotCount() const { return offsets_.count() + 3; }
    std::size_t slotHolding(const QWidget* widget) const;
    // The widget of the slot, built and in view for a row; null if none shows.
    QWidget* slotWidget(std::size_t slot);
    bool focusSlot(std::size_t slot, bool first);
    bool enterInView(bool first);
    // Up, Down, Home, End and the page keys on a row's control.
    void moveInRows(const Built& row, QWidget& control, int key);
    std::optional<Handover> handoverFrom(const Built& gone);
    void handOver(const Handover& handover);

    Source* source_;
    // Cut when the list goes: the application reports the focus leaving its rows
    // while they are destroyed, after this class is gone.
    QMetaObject::Connection focusWatch_;
    RowOffsets offsets_;
    std::vector<Built> built_;
    std::vector<QWidget*> spare_;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* emptyState_ = nullptr;
    int headerHeight_ = 0, footerHeight_ = 0, emptyHeight_ = 0;
    QMargins margins_;
    int maximumContentWidth_ = QWIDGETSIZE_MAX;
    int separator_ = 0;
    std::optional<Rgba> separatorColor_;
    std::function<void(QPainter&, const QRectF&)> backdrop_;
    int heightsWidth_ = -1;  // the width the source's heights were asked for
    bool laying_ = false;
};

}  // namespace velto::kit
