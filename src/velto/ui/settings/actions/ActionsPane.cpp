#include "velto/ui/settings/actions/ActionsPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "velto/core/ActionRegistry.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/actions/ActionsPaneLayout.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/actions/ActionEditor.h"
#include "velto/ui/settings/actions/ActionRow.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"

namespace velto {

using L = ActionsPaneLayout;
using rulepane::stack;
using rulepane::SymbolView;

namespace {

VeltoButton* button(const char* title, const char* symbol, VeltoBtnKind kind, VeltoBtnSize size, const char* name, QWidget* parent) {
    auto* made = new VeltoButton(title, std::string(symbol), kind, size, parent);
    made->setObjectName(name);
    return made;
}

// The column's edge line, painted over its trailing edge.
class ListColumn : public QWidget {
public:
    explicit ListColumn(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRectF(width() - L::columnLineWidth, 0, L::columnLineWidth, height()), kit::color(L::columnLineColor));
    }
};

class EditorColumn : public QWidget {
public:
    explicit EditorColumn(QWidget* parent) : QWidget(parent) { setFixedWidth(int(L::editorWidth)); }
    bool filled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (filled) QPainter(this).fillRect(rect(), kit::color(L::editorBackground));
    }
};

}  // namespace

ActionsPane::ActionsPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ActionsPaneModel>(context.actions, context.services.alerts, context.services.workspace,
                                                context.services.actionExecutor)),
      rowHeight_(ActionRow::rowHeight()) {
    setObjectName("actionsPane");
    auto* outer = stack<QVBoxLayout>(this, 0);
    auto* add = button(L::newActionTitle, L::newActionSymbol, VeltoBtnKind::primary, VeltoBtnSize::md, "newActionButton", nullptr);
    outer->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, add, this));
    connect(add, &QAbstractButton::clicked, this, [this] { model_->addNewAction(); });

    pages_ = new QStackedWidget(this);
    pages_->addWidget(makeEmptyState());
    pages_->addWidget(makeColumns());
    outer->addWidget(pages_, 1);

    connect(&context.actions, &ActionRegistry::actionsChanged, this, &ActionsPane::actionsChanged);
    connect(model_.get(), &ActionsPaneModel::selectionChanged, this, &ActionsPane::showSelection);
    connect(model_.get(), &ActionsPaneModel::changeRefused, this, &ActionsPane::actionsChanged);
    actionsChanged();
}

ActionsPane::~ActionsPane() = default;

QWidget* ActionsPane::makeEmptyState() {
    auto* page = new QWidget(this);
    page->setObjectName("emptyState");
    auto* column = stack<QVBoxLayout>(page, L::emptySpacing);
    column->addStretch(1);
    column->addWidget(
        new SymbolView(L::emptySymbol, TextRole{.size = L::emptySymbolSize, .weight = FontWeight::light}, L::emptySymbolColor, page), 0,
        Qt::AlignHCenter);
    column->addWidget(new kit::Label(L::emptyTitle, L::emptyTitleRole, L::emptyTitleColor, page), 0, Qt::AlignHCenter);
    column->addWidget(new kit::Label(L::emptyHint, L::emptyHintRole, L::emptyHintColor, page), 0, Qt::AlignHCenter);
    auto* restore = button(L::restoreTitle, L::restoreSymbol, VeltoBtnKind::secondary, VeltoBtnSize::md, "restoreDefaultsButton", page);
    column->addWidget(restore, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(restore, &QAbstractButton::clicked, this, [this] { model_->restoreDefaults(); });
    return page;
}

QWidget* ActionsPane::makeColumns() {
    auto* page = new QWidget(this);
    auto* columns = stack<QHBoxLayout>(page, 0);

    auto* column = new ListColumn(page);
    list_ = new kit::LazyList(*this, column);
    list_->setObjectName("actionList");
    // Inside the edge line.
    stack<QVBoxLayout>(column, 0, {0, 0, int(L::columnLineWidth), 0})->addWidget(list_);
    auto* footer = new QWidget;
    footer->setObjectName("resetFooter");
    auto* buttons = new QHBoxLayout(footer);  // the style's spacing
    buttons->setContentsMargins(0, int(L::footerInsetVertical), 0, int(L::footerInsetVertical));
    buttons->addStretch(1);
    auto* reset = button(L::resetTitle, L::resetSymbol, VeltoBtnKind::ghost, VeltoBtnSize::sm, "resetButton", footer);
    auto* reveal = button(L::revealTitle, L::revealSymbol, VeltoBtnKind::ghost, VeltoBtnSize::sm, "revealButton", footer);
    buttons->addWidget(reset);
    buttons->addWidget(reveal);
    buttons->addStretch(1);
    list_->setFooter(footer);
    columns->addWidget(column, 1);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        // Restored under the ids they had, the actions are others all the same.
        const kit::EntryFocus place(*editor_, *editor_);
        if (model_->resetToDefaults()) place.restore(editor_);
    });
    connect(reveal, &QAbstractButton::clicked, this, [this] { model_->revealActionsFile(); });

    auto* editorColumn = new EditorColumn(page);
    editorColumn_ = editorColumn;
    editor_ = new ActionEditor(*model_, editorColumn);
    stack<QVBoxLayout>(editorColumn, 0)->addWidget(editor_);
    columns->addWidget(editorColumn);
    return page;
}

void ActionsPane::showEvent(QShowEvent* event) {
    model_->showStep();
    QWidget::showEvent(event);
}

std::size_t ActionsPane::rowCount() const {
    return model_->registry().actions().size();
}

kit::LazyList::RowId ActionsPane::rowId(std::size_t position) const {
    return model_->registry().actions()[position].id;
}

int ActionsPane::rowHeight(std::size_t, int) const {
    return rowHeight_;
}

QWidget* ActionsPane::makeRow(QWidget* parent) {
    auto* row = new ActionRow(parent);
    connect(row, &QAbstractButton::clicked, this, [this, row] { model_->select(row->actionId()); });
    return row;
}

void ActionsPane::showRow(QWidget& widget, std::size_t position) {
    auto& row = static_cast<ActionRow&>(widget);
    const Action& action = model_->registry().actions()[position];
    row.display(action, model_->selectedID() == action.id);
}

void ActionsPane::actionsChanged() {
    kit::showPage(*pages_, model_->registry().actions().empty() ? 0 : 1);
    showSelection();  // the list reloads when the actions moved
}

void ActionsPane::showSelection() {
    // The built rows take the change or the mark; the others show it when built.
    list_->redisplayRows();
    const bool editing = model_->selectedAction().has_value();
    if (auto* column = static_cast<EditorColumn*>(editorColumn_); column->filled != editing) {
        column->filled = editing;
        column->update();
    }
    editor_->setVisible(editing);
    if (editing) editor_->sync();
}

}  // namespace velto
