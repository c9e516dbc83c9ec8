#include "velto/ui/settings/shortcuts/ShortcutsPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "velto/core/SpokenShortcuts.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneLayout.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/RuleEditorParts.h"
#include "velto/ui/settings/shortcuts/ShortcutRow.h"

namespace velto {

namespace {

using L = ShortcutsPaneLayout;

// The toolbar band with its rule along the bottom edge.
class Toolbar : public QWidget {
public:
    explicit Toolbar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRectF(0, height() - PaneMetrics::hairline, width(), PaneMetrics::hairline), kit::color(L::toolbarRule));
    }
};

}  // namespace

ShortcutsPane::ShortcutsPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      animator_(context.animator),
      model_(std::make_unique<ShortcutsPaneModel>(context.shortcuts, context.services.alerts)) {
    setObjectName("shortcutsPane");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, nullptr, this));
    outer->addWidget(makeToolbar());

    {
        // Closed rows are built alike, and so are open ones with a one-line draft.
        SpokenShortcut sample;
        sample.phrases = {"p"};
        ShortcutRow probe(sample, false, animator_);
        closedHeight_ = probe.sizeHint().height();
        probe.display(probe.shortcut(), true);
        openHeight_ = probe.sizeHint().height();
    }
    list_ = new kit::LazyList(*this, this);
    list_->setObjectName("list");
    const int inset = int(L::listInset);
    list_->setContentMargins({inset, inset, inset, int(L::listInset + L::listSpacing + L::listBottomSpacer)});
    list_->setMaximumContentWidth(int(L::listMaxWidth));
    list_->setSeparator(int(L::listSpacing));
    list_->setEmptyState(makeEmptyState());
    outer->addWidget(list_, 1);

    connect(&context.shortcuts, &SpokenShortcuts::shortcutsChanged, this, &ShortcutsPane::refresh);
    connect(model_.get(), &ShortcutsPaneModel::searchTextChanged, this, &ShortcutsPane::refresh);
    connect(model_.get(), &ShortcutsPaneModel::editingChanged, this, &ShortcutsPane::refresh);
    connect(model_.get(), &ShortcutsPaneModel::changeRefused, this, &ShortcutsPane::refresh);
    refresh();
}

ShortcutsPane::~ShortcutsPane() = default;

QWidget* ShortcutsPane::makeToolbar() {
    auto* toolbar = new Toolbar(this);
    auto* row = new QHBoxLayout(toolbar);
    const int h = int(L::toolbarInsetHorizontal), v = int(L::toolbarInsetVertical);
    row->setContentsMargins(h, v, h, v);
    row->setSpacing(int(L::toolbarSpacing));
    auto* search = new rules::SearchField(L::search, toolbar);
    connect(search->field(), &QLineEdit::textEdited, model_.get(),
            [model = model_.get()](const QString& text) { model->setSearchText(text.toStdString()); });
    row->addWidget(search, 1, Qt::AlignVCenter);
    row->addStretch(0);
    auto* add = new VeltoButton(L::addTitle, std::string(L::addSymbol), L::addKind, L::toolbarButtonSize, toolbar);
    add->setObjectName("addButton");
    connect(add, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->add(); });
    row->addWidget(add, 0, Qt::AlignVCenter);
    auto* reset = new VeltoButton(L::resetTitle, std::string(L::resetSymbol), L::resetKind, L::toolbarButtonSize, toolbar);
    reset->setObjectName("resetButton");
    connect(reset, &QAbstractButton::clicked, this, [this] {
        if (model_->reset()) list_->entriesReplaced();
    });
    row->addWidget(reset, 0, Qt::AlignVCenter);
    return toolbar;
}

QWidget* ShortcutsPane::makeEmptyState() {
    auto* emptyState = new QWidget(this);
    emptyState->setObjectName("emptyState");
    auto* stack = new QVBoxLayout(emptyState);
    stack->setContentsMargins(0, int(L::emptyInsetVertical), 0, int(L::emptyInsetVertical));
    stack->setSpacing(int(L::emptySpacing));
    stack->addWidget(new rules::SymbolView(L::emptySymbol, L::emptySymbolSize, L::emptySymbolColor, FontWeight::regular, emptyState), 0,
                     Qt::AlignHCenter);
    emptyTitle_ = new kit::Label({}, L::emptyTitleRole, L::emptyTitleColor, emptyState);
    emptyTitle_->setObjectName("emptyTitle");
    emptyTitle_->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(emptyTitle_);
    emptyHint_ = new kit::Label(ShortcutsPaneModel::emptyHint, L::emptyHintRole, L::emptyHintColor, emptyState);
    emptyHint_->setObjectName("emptyHint");
    emptyHint_->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(emptyHint_);
    return emptyState;
}

std::vector<ShortcutRow*> ShortcutsPane::rows() const {
    std::vector<ShortcutRow*> built;
    for (std::size_t position = 0; position < listed_.size(); ++position)
        if (QWidget* row = list_->rowWidget(position)) built.push_back(static_cast<ShortcutRow*>(row));
    return built;
}

kit::LazyList::RowId ShortcutsPane::rowId(std::size_t position) const {
    return model_->store().shortcuts()[listed_[position]].id;
}

int ShortcutsPane::rowHeight(std::size_t position, int) const {
    return rowKind(position) == 1 ? openHeight_ : closedHeight_;
}

int ShortcutsPane::rowKind(std::size_t position) const {
    return keepsRow(rowId(position)) ? 1 : 0;  // the open row holds the editor's controls too
}

QWidget* ShortcutsPane::makeRow(QWidget* parent) {
    auto* row = new ShortcutRow({}, false, animator_, parent);
    // A row shows one shortcut after another: each call asks for the one it shows now.
    ShortcutsPaneModel* model = model_.get();
    row->onToggleEdit = [model, row] { model->toggleEdit(row->shortcut().id); };
    row->onUpdate = [model](const SpokenShortcut& changed) { return model->update(changed); };
    row->onDelete = [model, row] { model->remove(row->shortcut().id); };
    return row;
}

void ShortcutsPane::showRow(QWidget& row, std::size_t position) {
    const SpokenShortcut& shortcut = model_->store().shortcuts()[listed_[position]];
    static_cast<ShortcutRow&>(row).display(shortcut, keepsRow(shortcut.id));
}

bool ShortcutsPane::keepsRow(const kit::LazyList::RowId& id) const {
    return model_->editingShortcutId() == id;
}

void ShortcutsPane::refresh() {
    // The store says only that something changed: the listed indices tell a
    // change of the list from a change inside a shortcut, which the built
    // rows alone take up (the list reloads itself when shortcuts moved under
    // the same indices: a swap, a reset).
    auto listed = model_->filteredIndices();
    // The open row's place is worked out anew too: it is taller.
    if (listed != listed_ || model_->editingShortcutId() != placedEditing_) {
        listed_ = std::move(listed);
        placedEditing_ = model_->editingShortcutId();
        list_->reload();
    } else {
        list_->redisplayRows();
    }
    emptyTitle_->setText(model_->emptyTitle());
    emptyHint_->setVisible(model_->showsEmptyHint());
}

}  // namespace velto
