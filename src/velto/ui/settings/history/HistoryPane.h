#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velto/core/TranscriptStore.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class HistoryPaneModel;
class HistoryCalendar;
struct SettingsPaneContext;
namespace kit {
class Label;
class TextView;
}

// One transcript of the history list: initial, name, age, two lines of text,
// engine, duration and speed. A click selects it on the release; the press is
// the row's too, so it never reaches the window beneath.
class HistoryRow : public QWidget {
    Q_OBJECT

public:
    HistoryRow(const TranscriptStore::Entry& entry, bool isSelected, const HistoryPaneModel& model, QWidget* parent = nullptr);
    const platform::sys::Uuid& id() const { return id_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool isSelected);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    platform::sys::Uuid id_;
    bool isSelected_;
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
class FilterChip : public QWidget {
    Q_OBJECT

public:
    FilterChip(std::string label, bool isActive, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string label_;
    bool isActive_;
    bool hovered_ = false;
};

// The settings pane of the transcript history: filter, search, totals, the
// list and one transcript in detail, with copy, delete and clear all.
class HistoryPane : public QWidget {
    Q_OBJECT

public:
    HistoryPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    // With the calendar of the day filters and dates (tests pin one).
    HistoryPane(const SettingsPaneContext& context, HistoryCalendar calendar, QWidget* parent = nullptr);
    ~HistoryPane() override;

    HistoryPaneModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What is listed may have changed: everything is built again.
    void rebuild();
    void buildList(const std::vector<std::reference_wrapper<const TranscriptStore::Entry>>& listed);
    void buildDetail();
    // Only the rows' selected look and, when it shows another entry, the detail.
    void selectionChanged();

    std::unique_ptr<HistoryPaneModel> model_;
    kit::Label* eyebrow_ = nullptr;
    QWidget* chipsHolder_ = nullptr;
    QLineEdit* search_ = nullptr;
    kit::Label* metric_ = nullptr;
    QStackedWidget* content_ = nullptr;
    kit::Label* emptyText_ = nullptr;
    QWidget* list_ = nullptr;
    QScrollArea* listScroll_ = nullptr;
    QScrollArea* detailColumn_ = nullptr;
    std::vector<HistoryRow*> rows_;                 // those of the list shown
    std::optional<platform::sys::Uuid> detailID_;  // the entry the detail shows
    bool listStale_ = false;                       // the rows and detail wait for the pane to show
};

}  // namespace velto
