#include "velto/ui/settings/actions/ActionsPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "velto/core/ActionRegistry.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/actions/ActionsPaneLayout.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/ui/kit/FlowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/actions/ActionEditor.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"

namespace velto {

using L = ActionsPaneLayout;
using rulepane::insets;
using rulepane::ShapeBox;
using rulepane::stack;
using rulepane::SymbolView;

namespace {

VeltoButton* button(const char* title, const char* symbol, VeltoBtnKind kind, VeltoBtnSize size, const char* name, QWidget* parent) {
    auto* made = new VeltoButton(title, std::string(symbol), kind, size, parent);
    made->setObjectName(name);
    return made;
}

// A phrase between straight double quotes on a small rounded chip.
QWidget* phraseChip(const std::string& phrase, QWidget* parent) {
    auto* chip = new ShapeBox(L::chipRadius, L::chipFill, L::border, parent);
    chip->setObjectName("phraseChip");
    auto* layout = stack<QHBoxLayout>(chip, 0, insets(L::chipInsetHorizontal, L::chipInsetVertical));
    layout->addWidget(new kit::Label("\"" + phrase + "\"", L::chipRole, L::chipTextColor, chip));
    return chip;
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

// One action in the list: type tile, name, phrase chips and type badge.
class ActionsPane::ActionRow : public QAbstractButton {
public:
    explicit ActionRow(QWidget* parent) : QAbstractButton(parent) {
        setObjectName("actionRow");
        // As high as its wrapped chips need; the list's stretch takes the rest.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = stack<QHBoxLayout>(this, L::rowSpacing, insets(L::rowInsetHorizontal, L::rowInsetVertical));
        auto* tile = new rulepane::SymbolTile({.side = L::rowIconTile,
                                               .radius = L::rowIconRadius,
                                               .fill = L::tileFill,
                                               .border = L::border,
                                               .symbolRole = L::rowIconRole,
                                               .symbolColor = L::accent},
                                              this);
        symbol_ = &tile->symbol();
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(int(L::rowTextSpacing));
        name_ = new kit::Label("", L::rowNameRole, L::rowNameColor, this);
        name_->setObjectName("actionName");
        texts->addWidget(name_);
        // Chips and the count of the rest keep their whole text and wrap
        // to another line in a narrow list.
        chips_ = new FlowLayout(L::chipSpacing);
        texts->addLayout(chips_);
        row->addLayout(texts);
        row->addStretch(1);
        badge_ = new VeltoBadge("", VeltoBadgeTone::neutral, this);
        row->addWidget(badge_);
    }

    void display(const Action& action, bool selected) {
        const auto texts = ActionTypeTexts::of(action.type);
        symbol_->setSymbol(texts.symbol, L::accent);
        name_->setText(ActionsPaneModel::displayName(action));
        badge_->setLabel(texts.label);
        badge_->setTone(texts.badgeTone);
        selected_ = selected;
        if (action.phrases != phrases_) {
            phrases_ = action.phrases;
            while (QLayoutItem* item = chips_->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (std::size_t i = 0; i < std::min(L::chipsShown, phrases_.size()); ++i) {
                QWidget* chip = phraseChip(phrases_[i], this);
                chips_->addWidget(chip);
                chip->show();
            }
            if (phrases_.size() > L::chipsShown) {
                auto* more = new kit::Label("+" + std::to_string(phrases_.size() - L::chipsShown), L::moreRole, L::moreColor, this);
                more->setObjectName("morePhrases");
                chips_->addWidget(more);
                more->show();
            }
        }
        update();
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (selected_) {
            painter.fillRect(rect(), kit::color(L::selectedRowFill));
            painter.fillRect(QRectF(0, 0, L::selectionBarWidth, height()), kit::color(L::selectionBarColor));
        }
        painter.fillRect(QRectF(0, height() - L::borderWidth, width(), L::borderWidth), kit::color(L::border));
    }

private:
    SymbolView* symbol_ = nullptr;
    kit::Label* name_ = nullptr;
    FlowLayout* chips_ = nullptr;
    VeltoBadge* badge_ = nullptr;
    std::vector<std::string> phrases_{"\x01"};  // matches no action: the first show builds the chips
    bool selected_ = false;
};

ActionsPane::ActionsPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ActionsPaneModel>(context.actions, context.services.alerts, context.services.workspace,
                                                context.services.actionExecutor)) {
    setObjectName("actionsPane");
    auto* outer = stack<QVBoxLayout>(this, 0);
    auto* add = button(L::newActionTitle, L::newActionSymbol, VeltoBtnKind::primary, VeltoBtnSize::md, "newActionButton", nullptr);
    outer->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, add, this));
    connect(add, &QAbstractButton::clicked, this, [this] { model_->addNewAction(); });

    pages_ = new QStackedWidget(this);
    pages_->addWidget(makeEmptyState());
    pages_->addWidget(makeColumns());
    outer->addWidget(pages_, 1);

    connect(&context.actions, &ActionRegistry::actionsChanged, this, &ActionsPane::sync);
    connect(model_.get(), &ActionsPaneModel::selectionChanged, this, &ActionsPane::sync);
    connect(model_.get(), &ActionsPaneModel::changeRefused, this, &ActionsPane::sync);
    sync();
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

    auto* list = new ListColumn(page);
    // Inside the edge line.
    auto* listBox = new QWidget(list);
    stack<QVBoxLayout>(list, 0, {0, 0, int(L::columnLineWidth), 0})->addWidget(listBox);
    QWidget* content = rulepane::scrollingContent(listBox);
    auto* column = stack<QVBoxLayout>(content, 0);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, int(L::footerInsetVertical), 0, int(L::footerInsetVertical));
    footer->addStretch(1);
    auto* reset = button(L::resetTitle, L::resetSymbol, VeltoBtnKind::ghost, VeltoBtnSize::sm, "resetButton", content);
    auto* reveal = button(L::revealTitle, L::revealSymbol, VeltoBtnKind::ghost, VeltoBtnSize::sm, "revealButton", content);
    footer->addWidget(reset);
    footer->addWidget(reveal);
    footer->addStretch(1);
    column->addLayout(footer);
    column->addStretch(1);
    columns->addWidget(list, 1);
    connect(reset, &QAbstractButton::clicked, this, [this] { model_->resetToDefaults(); });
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

void ActionsPane::sync() {
    const auto& actions = model_->registry().actions();
    pages_->setCurrentIndex(actions.empty() ? 0 : 1);

    // Rows follow the stored order and are kept by id while the id is listed.
    while (rows_->count() > 0) delete rows_->takeAt(0);
    std::unordered_map<platform::sys::Uuid, std::size_t> seen;
    for (const Action& action : actions) {
        auto& rows = rowsById_[action.id];
        const std::size_t occurrence = seen[action.id]++;
        if (occurrence == rows.size()) {
            auto* row = new ActionRow(rows_->parentWidget());
            const auto id = action.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { model_->select(id); });
            rows.push_back(row);
        }
        ActionRow* row = rows[occurrence];
        row->display(action, model_->selectedID() == action.id);
        rows_->addWidget(row);
        row->show();
    }
    for (auto it = rowsById_.begin(); it != rowsById_.end();) {
        auto& rows = it->second;
        const std::size_t kept = seen.contains(it->first) ? seen[it->first] : 0;
        for (std::size_t i = kept; i < rows.size(); ++i) {
            rows[i]->hide();
            rows[i]->deleteLater();
        }
        rows.resize(kept);
        it = rows.empty() ? rowsById_.erase(it) : std::next(it);
    }

    const bool editing = model_->selectedAction().has_value();
    static_cast<EditorColumn*>(editorColumn_)->filled = editing;
    editorColumn_->update();
    editor_->setVisible(editing);
    if (editing) editor_->sync();
}

}  // namespace velto
