#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/TimerScheduler.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/settings/history/HistoryFilter.h"
#include "velto/ui/kit/KeyboardFocus.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace velto {

class HistoryPaneModel;
class HistoryCalendar;
class HistoryRows;
class VeltoBadge;
struct SettingsPaneContext;
namespace kit {
class Label;
class LazyList;
class TextView;
}  // namespace kit

// One transcript of the history list: initial, name, age, two lines of text,
// engine, duration and speed. The list reuses it for other entries as it
// scrolls. A click selects it on the release, as Space and Return do; the
// press is the row's too, so it never reaches the window beneath.
class HistoryRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit HistoryRow(QWidget* parent = nullptr);

    // Shows the entry (its word count given); what the row shows already is left as it is.
    void display(const TranscriptStore::Entry& entry, std::int64_t words, bool isSelected, const HistoryPaneModel& model);
    const platform::sys::Uuid& id() const { return id_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool isSelected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::sys::Uuid id_;
    bool isSelected_ = false;
    kit::Label* initial_;
    kit::Label* appName_;
    kit::Label* relativeTime_;
    kit::Label* text_;
    VeltoBadge* badge_;
    kit::Label* duration_;
    kit::Label* wpm_;
};

// The detail column's content for one transcript. The transcript's card
// takes the height the column leaves it, at least a few lines, and a longer
// transcript scrolls inside it.
class HistoryDetail : public QWidget {
    Q_OBJECT

public:
    HistoryDetail(const TranscriptStore::Entry& entry, const HistoryPaneModel& model, QWidget* parent = nullptr);

    // Fits the card to a column that shows this much.
    void fit(QSize column);
    kit::TextView& body() const { return *body_; }

signals:
    void copyRequested();
    void deleteRequested();

private:
    kit::TextView* body_;
};

// One chip of the filter row; it takes a click whole, as a row does.
class FilterChip : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    FilterChip(std::string label, bool isActive, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    bool isActive() const { return isActive_; }
    void setActive(bool isActive);
    QSize sizeHint() const override;
    QRectF focusRingRect() const override { return rect(); }
    double focusRingRadius() const override { return height() / 2.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string label_;
    bool isActive_;
    bool hovered_ = false;
};

// The settings pane of the transcript history: filter, search, totals, the
// list and one transcript in detail, with copy, delete and clear all. The
// list builds rows only for what shows; a change redisplays what shows, and
// the detail is built again only for another entry.
class HistoryPane : public QWidget {
    Q_OBJECT

public:
    HistoryPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    // With the calendar of the day filters and dates (tests pin one).
    HistoryPane(const SettingsPaneContext& context, HistoryCalendar calendar, QWidget* parent = nullptr);
    ~HistoryPane() override;

    HistoryPaneModel& model() { return *model_; }
    kit::LazyList& list() const { return *list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What is listed may have changed.
    void sync();
    void selectionChanged();
    // Builds the detail when it is to show another entry, or one that changed.
    void showDetail();
    // Rows were placed by estimate: they are measured a few at a time, from the top, while
    // the event loop is idle.
    void unsettled();
    void scheduleSettling();
    void settleRows();

    platform::desktop::TimerScheduler& timers_;
    std::unique_ptr<HistoryPaneModel> model_;
    std::unique_ptr<HistoryRows> rows_;  // before the list, a child, goes
    std::unique_ptr<platform::desktop::ScheduledTimer> settling_;
    std::size_t settledTo_ = 0;  // the list positions before it are measured
    kit::Label* eyebrow_ = nullptr;
    std::vector<std::pair<HistoryFilter, FilterChip*>> chips_;
    QLineEdit* search_ = nullptr;
    kit::Label* metric_ = nullptr;
    QStackedWidget* content_ = nullptr;
    kit::Label* emptyText_ = nullptr;
    kit::LazyList* list_ = nullptr;
    QScrollArea* detailColumn_ = nullptr;
    std::optional<TranscriptStore::Entry> detailEntry_;  // what the detail shows
    bool listStale_ = false;                             // a change waits for the pane to show
};

}  // namespace velto
