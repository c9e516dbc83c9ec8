#include "velto/ui/kit/LazyList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <map>

#include "velto/core/kit/FocusRingLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/ScrollBars.h"

namespace velto::kit {

namespace {

// Rows built past each edge of the view, so a small scroll shows rows
// already laid out.
constexpr std::size_t spareRows = 2;
// One arrow key or wheel notch, as the panes' scroll views had it.
constexpr int singleStep = 20;

// As a layout would size it: its height for the width or its hint, within its limits. Its
// layout is brought up to date first: a layout nested in it answers with what it measured
// before the widget was given another entry until it is laid out again, which a hidden row
// never is.
int heightAt(QWidget& widget, int width) {
    if (QLayout* layout = widget.layout()) layout->activate();
    const int wanted = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    return std::clamp(wanted, widget.minimumHeight(), widget.maximumHeight());
}

// A part its pane has hidden takes no room.
int partHeight(QWidget* part, int width) {
    return part && !part->isHidden() ? heightAt(*part, width) : 0;
}

bool holds(const QWidget* row, const QWidget* widget) {
    return widget && (row == widget || row->isAncestorOf(widget));
}

bool showing(const QWidget* part) {
    return part && !part->isHidden();
}

}  // namespace

LazyList::Source::~Source() {
    if (list_) list_->source_ = nullptr;
}

LazyList::LazyList(Source& source, QWidget* parent) : QAbstractScrollArea(parent), source_(&source) {
    Q_ASSERT(!source.list_);
    source.list_ = this;
    // A stop for the keyboard only: a click in the list acts on what it hits,
    // and the focus stays where it was rather than ringing the whole list.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollBars(*this);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(singleStep);
    // A row kept only for the focus goes once the focus has left it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && viewport()->isAncestorOf(old)) relayout();
    });
}

LazyList::~LazyList() {
    disconnect(focusWatch_);
    if (source_) source_->list_ = nullptr;
}

void LazyList::setPart(QWidget*& part, QWidget* widget) {
    if (part == widget) return;
    delete part;
    part = widget;
    if (part) {
        part->setParent(viewport());
        part->show();
    }
    measureParts();
    relayout();
}

void LazyList::setHeader(QWidget* header) {
    setPart(header_, header);
}

void LazyList::setFooter(QWidget* footer) {
    setPart(footer_, footer);
}

void LazyList::setEmptyState(QWidget* emptyState) {
    setPart(emptyState_, emptyState);
}

void LazyList::setContentMargins(const QMargins& margins) {
    margins_ = margins;
    relayout();
}

void LazyList::setMaximumContentWidth(int width) {
    maximumContentWidth_ = width;
    relayout();
}

void LazyList::setSeparator(int thickness, std::optional<Rgba> color) {
    separator_ = thickness;
    separatorColor_ = color;
    heightsWidth_ = -1;  // the gaps are part of every row's place
    relayout();
}

void LazyList::setBackdrop(std::function<void(QPainter&, const QRectF&)> paint) {
    backdrop_ = std::move(paint);
    viewport()->update();
}

int LazyList::contentWidth() const {
    return std::max(0, std::min(viewport()->width() - margins_.left() - margins_.right(), maximumContentWidth_));
}

int LazyList::rowsTop() const {
    return margins_.top() + headerHeight_;
}

std::int64_t LazyList::contentHeight() const {
    const std::int64_t rows = offsets_.count() > 0 ? offsets_.total() : (emptyState_ ? emptyHeight_ : 0);
    return rowsTop() + rows + footerHeight_ + margins_.bottom();
}

QRect LazyList::rowRect(std::size_t position) const {
    const std::int64_t top = rowsTop() + offsets_.top(position) - verticalScrollBar()->value();
    // Far out of view a kept row only needs to stay out of sight.
    const int y = int(std::clamp<std::int64_t>(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    return {margins_.left(), y, contentWidth(), offsets_.height(position)};
}

QWidget* LazyList::focused() const {
    // The window's, active or not: it gets it back on activation.
    return window()->focusWidget();
}

bool LazyList::isKept(const Built& row) const {
    return holds(row.widget, focused()) || (source_ && source_->keepsRow(row.id));
}

LazyList::Built* LazyList::builtAt(std::size_t position) {
    auto found = std::ranges::find(built_, position, &Built::position);
    return found == built_.end() ? nullptr : &*found;
}

LazyList::Built* LazyList::builtHolding(const QWidget* widget) {
    auto found = std::ranges::find_if(built_, [widget](const Built& row) { return holds(row.widget, widget); });
    return found == built_.end() ? nullptr : &*found;
}

QWidget* LazyList::rowWidget(std::size_t position) const {
    auto found = std::ranges::find(built_, position, &Built::position);
    return found == built_.end() ? nullptr : found->widget;
}

std::vector<QWidget*> LazyList::builtRows() const {
    std::vector<QWidget*> rows;
    for (const Built& row : built_) rows.push_back(row.widget);
    return rows;
}

RowOffsets::Range LazyList::visibleRows() const {
    const std::int64_t top = std::int64_t(verticalScrollBar()->value()) - rowsTop();
    return offsets_.rowsBetween(top, top + viewport()->height());
}

RowOffsets::Range LazyList::wantedRows() const {
    const RowOffsets::Range shown = visibleRows();
    if (shown.empty()) return {};
    return {shown.first - std::min(shown.first, spareRows), std::min(offsets_.count(), shown.last + spareRows)};
}

void LazyList::measureParts() {
    const int width = contentWidth();
    headerHeight_ = partHeight(header_, width);
    footerHeight_ = partHeight(footer_, width);
    emptyHeight_ = emptyState_ ? heightAt(*emptyState_, width) : 0;
}

bool LazyList::measureRow(const Built& row) {
    const int height = heightAt(*row.widget, contentWidth());
    if (height == offsets_.height(row.position)) return false;
    offsets_.setHeight(row.position, height);
    return true;
}

void LazyList::assignHeights() {
    const int width = contentWidth();
    const std::size_t count = source_ ? source_->rowCount() : 0;
    if (const auto uniform = source_ ? source_->uniformRowHeight(width) : std::nullopt) {
        offsets_.assign(count, *uniform, separator_);
    } else {
        std::vector<int> heights(count);
        for (std::size_t position = 0; position < count; ++position) heights[position] = source_->rowHeight(position, width);
        offsets_.assign(heights, separator_);
    }
    heightsWidth_ = width;
    for (const Built& row : built_) measureRow(row);
}

void LazyList::release(std::size_t index) {
    QWidget* widget = built_[index].widget;
    // Hidden with the focus, a row would pass it to the next widget along,
    // maybe another entry's field: the list takes it.
    if (holds(widget, focused())) setFocus(Qt::OtherFocusReason);
    widget->hide();
    spare_.push_back(widget);
    built_[index] = built_.back();
    built_.pop_back();
}

void LazyList::bindRows() {
    const RowOffsets::Range wanted = wantedRows();
    for (std::size_t i = built_.size(); i-- > 0;)
        if (!wanted.contains(built_[i].position) && !isKept(built_[i])) release(i);
    for (std::size_t position = wanted.first; position < wanted.last; ++position) {
        if (builtAt(position)) continue;
        QWidget* widget = nullptr;
        if (spare_.empty()) {
            widget = source_->makeRow(viewport());
        } else {
            widget = spare_.back();
            spare_.pop_back();
        }
        built_.push_back({widget, source_->rowId(position), position});
        source_->showRow(*widget, position);
        measureRow(built_.back());
    }
}

void LazyList::place() {
    const int left = margins_.left(), width = contentWidth(), scrolled = verticalScrollBar()->value();
    if (header_) header_->setGeometry(left, margins_.top() - scrolled, width, headerHeight_);
    if (emptyState_) {
        emptyState_->setGeometry(left, rowsTop() - scrolled, width, emptyHeight_);
        if (emptyState_->isHidden() == (offsets_.count() == 0)) emptyState_->setVisible(offsets_.count() == 0);
    }
    if (footer_) footer_->setGeometry(left, int(contentHeight() - margins_.bottom() - footerHeight_ - scrolled), width, footerHeight_);
    for (const Built& row : built_) {
        row.widget->setGeometry(rowRect(row.position));
        if (row.widget->isHidden()) row.widget->show();
    }
}

void LazyList::relayout() {
    if (laying_ || !source_) return;
    laying_ = true;
    if (contentWidth() != heightsWidth_) {
        measureParts();
        assignHeights();
    }
    // Rows built now may measure other than the source said, which moves
    // the rows after them: bind again until the view's rows stand still.
    for (int pass = 0; pass < 3; ++pass) {
        const std::int64_t height = contentHeight();
        QScrollBar& bar = *verticalScrollBar();
        bar.setPageStep(viewport()->height());
        bar.setRange(0, int(std::clamp<std::int64_t>(height - viewport()->height(), 0, INT_MAX)));
        const RowOffsets::Range before = wantedRows();
        bindRows();
        if (contentHeight() == height && wantedRows() == before) break;
    }
    place();
    laying_ = false;
    viewport()->update();
}

void LazyList::reload() {
    if (!source_) return;
    std::vector<Built> old = std::move(built_);
    built_.clear();
    heightsWidth_ = contentWidth();
    measureParts();
    assignHeights();
    // Nothing lays out while the widgets change hands (a released row's
    // focus moves); a clamped position is taken up at the end.
    laying_ = true;
    verticalScrollBar()->setRange(0, int(std::clamp<std::int64_t>(contentHeight() - viewport()->height(), 0, INT_MAX)));

    // The rows in view keep their widgets by id, so a field being typed in
    // is never handed another entry.
    auto claim = [&](std::size_t position, const RowId& id) {
        auto found = std::ranges::find(old, id, &Built::id);
        if (found == old.end()) return;
        built_.push_back({found->widget, id, position});
        old.erase(found);
    };
    const RowOffsets::Range wanted = wantedRows();
    for (std::size_t position = wanted.first; position < wanted.last; ++position) claim(position, source_->rowId(position));
    // A kept row out of view is looked for once in the whole list.
    const bool keptOutOfView = std::ranges::any_of(old, [this](const Built& row) { return isKept(row); });
    for (std::size_t position = 0; keptOutOfView && position < offsets_.count() && !old.empty(); ++position) {
        if (wanted.contains(position)) continue;
        const RowId id = source_->rowId(position);
        if (auto found = std::ranges::find(old, id, &Built::id); found != old.end() && isKept(*found)) claim(position, id);
    }
    std::optional<Handover> handover;
    for (const Built& gone : old) {
        if (!handover) handover = handoverFrom(gone);
        built_.push_back(gone);
        release(built_.size() - 1);
    }
    for (const Built& row : built_) {
        source_->showRow(*row.widget, row.position);
        measureRow(row);
    }
    laying_ = false;
    relayout();
    if (handover) handOver(*handover);
}

std::optional<LazyList::Handover> LazyList::handoverFrom(const Built& gone) {
    QWidget* focus = focused();
    // A caret is never handed to another entry: what is typed next would change it.
    if (!holds(gone.widget, focus) || showsCaret(*focus)) return std::nullopt;
    const auto place = placeOf(*gone.widget, *focus);
    if (!place) return std::nullopt;
    return Handover{*place, gone.position};
}

void LazyList::handOver(const Handover& handover) {
    // The row now in the gone row's place, else the one before it.
    for (const std::size_t position : {handover.position, handover.position - 1}) {
        if (position >= offsets_.count()) continue;
        ensureVisible(position);
        relayout();
        if (QWidget* row = rowWidget(position); QWidget* stop = row ? controlAt(*row, handover.place) : nullptr) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool LazyList::rowsInPlace() const {
    if (source_->rowCount() != offsets_.count()) return false;
    return std::ranges::all_of(built_, [this](const Built& row) { return source_->rowId(row.position) == row.id; });
}

void LazyList::reloadRow(std::size_t position) {
    if (!source_) return;
    if (!rowsInPlace()) {
        reload();
        return;
    }
    if (position >= offsets_.count()) return;
    bool moved = false;
    if (Built* row = builtAt(position)) {
        source_->showRow(*row->widget, position);
        moved = measureRow(*row);
    } else {
        const int height = source_->rowHeight(position, contentWidth());
        moved = height != offsets_.height(position);
        offsets_.setHeight(position, height);
    }
    if (moved) relayout();
}

void LazyList::redisplayRows() {
    if (!source_) return;
    if (!rowsInPlace()) {
        reload();
        return;
    }
    bool moved = false;
    for (const Built& row : built_) {
        source_->showRow(*row.widget, row.position);
        moved = measureRow(row) || moved;
    }
    if (moved) relayout();
}

void LazyList::entriesReplaced() {
    if (QWidget* focus = focused(); builtHolding(focus) && showsCaret(*focus)) setFocus(Qt::OtherFocusReason);
}

void LazyList::ensureVisible(std::size_t position) {
    if (position >= offsets_.count()) return;
    const std::int64_t top = rowsTop() + offsets_.top(position);
    showContent(top, top + offsets_.height(position));
}

void LazyList::showContent(std::int64_t top, std::int64_t bottom) {
    const int scrolled = verticalScrollBar()->value(), height = viewport()->height();
    if (top < scrolled)
        verticalScrollBar()->setValue(int(top));
    else if (bottom > scrolled + height)
        verticalScrollBar()->setValue(int(std::min(top, bottom - height)));
}

bool LazyList::viewportEvent(QEvent* event) {
    // A part or a row whose content changed asks for another height.
    if (event->type() == QEvent::LayoutRequest) {
        const int header = headerHeight_, footer = footerHeight_, empty = emptyHeight_;
        measureParts();
        bool moved = header != headerHeight_ || footer != footerHeight_ || empty != emptyHeight_;
        for (const Built& row : built_) moved = measureRow(row) || moved;
        if (moved) relayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int scrolled = verticalScrollBar()->value();
    const double left = margins_.left(), width = contentWidth();
    if (backdrop_) {
        const double top = margins_.top() - scrolled;
        backdrop_(painter, QRectF(left, top, width, double(contentHeight() - margins_.bottom() - footerHeight_ - margins_.top())));
    }
    if (!separatorColor_ || separator_ <= 0) return;
    const QColor color = kit::color(*separatorColor_);
    const RowOffsets::Range shown = visibleRows();
    for (std::size_t position = shown.first; position < shown.last && position + 1 < offsets_.count(); ++position) {
        const std::int64_t below = rowsTop() + offsets_.top(position) + offsets_.height(position) - scrolled;
        painter.fillRect(QRectF(left, double(below), width, separator_), color);
    }
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Polished on their first show, the parts may measure otherwise.
    heightsWidth_ = -1;
    relayout();
}

void LazyList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                       key == Qt::Key_PageDown;
    QWidget* focus = focused();
    if (moves && !(event->modifiers() & ~Qt::KeypadModifier) && focus != this) {
        if (Built* row = builtHolding(focus)) {
            // The same control of another row, the view going with it; never
            // from a field, where the next keystroke would change another
            // entry (the keys it leaves scroll the view alone).
            if (!showsCaret(*focus)) {
                moveInRows(*row, *focus, key);
                event->accept();
                return;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                event->accept();
                return;
            }
        }
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        verticalScrollBar()->triggerAction(key == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LazyList::moveInRows(const Built& row, QWidget& control, int key) {
    const auto place = placeOf(*row.widget, control);
    const std::size_t from = row.position, count = offsets_.count();
    if (!place || !source_) return;
    const std::int64_t page = viewport()->height();
    std::size_t to = from;
    switch (key) {
        case Qt::Key_Up:
            to = from == 0 ? 0 : from - 1;
            break;
        case Qt::Key_Down:
            to = std::min(from + 1, count - 1);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = count - 1;
            break;
        case Qt::Key_PageUp:
            to = offsets_.rowAt(offsets_.top(from) - page);
            break;
        default:
            to = offsets_.rowAt(offsets_.top(from) + page);
            break;
    }
    QScrollBar& bar = *verticalScrollBar();
    const int scrolled = bar.value();
    // Where the row stands in the view: a page away, the row taking the focus stands there.
    const std::int64_t shownAt = rowsTop() + offsets_.top(from) - scrolled;
    auto showRowAt = [&](std::size_t at) {
        if (key == Qt::Key_Home || key == Qt::Key_End)
            bar.triggerAction(key == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
            bar.setValue(int(std::clamp<std::int64_t>(rowsTop() + offsets_.top(at) - shownAt, bar.minimum(), bar.maximum())));
        ensureVisible(at);
        relayout();
    };
    // Whether the rows of a kind hold the control, from the rows built now;
    // a kind none of them shows is learnt from the first row of it that is
    // tried. So a key builds rows for a few kinds at most, however many rows
    // it passes over.
    std::map<int, bool> holding{{source_->rowKind(from), true}};
    for (const Built& shown : built_)
        if (const int kind = source_->rowKind(shown.position); !holding.contains(kind))
            holding.emplace(kind, controlAt(*shown.widget, *place) != nullptr);
    // The nearest row to that one that has the control, at worst the row the focus is in.
    for (std::size_t at = to;; at = at < from ? at + 1 : at - 1) {
        const int kind = source_->rowKind(at);
        if (const auto known = holding.find(kind); at == from || known == holding.end() || known->second) {
            showRowAt(at);
            if (QWidget* shown = rowWidget(at); QWidget* stop = shown ? controlAt(*shown, *place) : nullptr) {
                stop->setFocus(Qt::OtherFocusReason);
                return;
            }
            holding[kind] = false;
        }
        if (at == from) break;
    }
    bar.setValue(scrolled);  // gone meanwhile: nothing moves
}

void LazyList::scrollContentsBy(int, int) {
    relayout();
}

QWidget* LazyList::slotWidget(std::size_t slot) {
    const std::size_t rows = offsets_.count();
    if (slot == 0) return showing(header_) ? header_ : nullptr;
    if (slot <= rows) {
        ensureVisible(slot - 1);
        relayout();
        return rowWidget(slot - 1);
    }
    if (slot == rows + 1) return rows == 0 && showing(emptyState_) ? emptyState_ : nullptr;
    return showing(footer_) ? footer_ : nullptr;
}

std::size_t LazyList::slotHolding(const QWidget* widget) const {
    if (header_ && holds(header_, widget)) return 0;
    if (emptyState_ && holds(emptyState_, widget)) return offsets_.count() + 1;
    if (footer_ && holds(footer_, widget)) return offsets_.count() + 2;
    for (const Built& row : built_)
        if (holds(row.widget, widget)) return row.position + 1;
    return slotCount();
}

bool LazyList::focusSlot(std::size_t slot, bool first) {
    QWidget* part = slotWidget(slot);
    const std::vector<QWidget*> stops = part ? tabStops(*part) : std::vector<QWidget*>{};
    if (stops.empty()) return false;
    (first ? stops.front() : stops.back())->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool LazyList::stepFocus(QWidget& from, bool next) {
    // Holding the focus itself, the list goes on to what shows, or lets it go.
    if (&from == this) return next && enterInView(true);
    const std::size_t slot = slotHolding(&from);
    if (slot == slotCount()) return false;
    if (QWidget* part = slotWidget(slot)) {
        const std::vector<QWidget*> stops = tabStops(*part);
        const auto at = std::ranges::find(stops, &from);
        if (at != stops.end() && (next ? at + 1 != stops.end() : at != stops.begin())) {
            (*(next ? at + 1 : at - 1))->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // The next part, or row, that takes the focus; rows are built as Tab reaches them.
    for (std::size_t to = slot; next ? ++to < slotCount() : to-- > 0;)
        if (focusSlot(to, next)) return true;
    return false;
}

bool LazyList::enterInView(bool first) {
    // The header, the rows, the empty state and the footer as far as they show.
    std::vector<std::size_t> shownSlots;
    auto inView = [this](const QWidget* part) { return showing(part) && part->geometry().intersects(viewport()->rect()); };
    if (inView(header_)) shownSlots.push_back(0);
    const RowOffsets::Range shown = visibleRows();
    for (std::size_t position = shown.first; position < shown.last; ++position) shownSlots.push_back(position + 1);
    if (offsets_.count() == 0 && inView(emptyState_)) shownSlots.push_back(offsets_.count() + 1);
    if (inView(footer_)) shownSlots.push_back(offsets_.count() + 2);
    if (!first) std::ranges::reverse(shownSlots);
    return std::ranges::any_of(shownSlots, [&](std::size_t slot) { return focusSlot(slot, first); });
}

void LazyList::enterFocus(bool next) {
    // With nothing to stop at in view, the list takes the focus and rings its view.
    if (!enterInView(next)) setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void LazyList::reveal(QWidget& inside) {
    if (Built* row = builtHolding(&inside)) {
        ensureVisible(row->position);
        return;
    }
    const int margin = int(FocusRingLayout::revealMargin), scrolled = verticalScrollBar()->value();
    const QRect shown(inside.mapTo(viewport(), QPoint(0, 0)), inside.size());
    showContent(std::int64_t(shown.top()) + scrolled - margin, std::int64_t(shown.bottom()) + 1 + scrolled + margin);
}

bool LazyList::focusNextPrevChild(bool next) {
    // Hidden itself, it has nothing to keep the focus in.
    if (!isVisible()) return QAbstractScrollArea::focusNextPrevChild(next);
    // A control in the list was hidden or disabled with the focus: the list
    // keeps it rather than hand it to a control the user did not choose.
    setFocus(Qt::OtherFocusReason);
    return true;
}

}  // namespace velto::kit
