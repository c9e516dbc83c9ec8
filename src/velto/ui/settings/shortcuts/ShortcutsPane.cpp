#include "velto/ui/settings/shortcuts/ShortcutsPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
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

    auto* scroll = rules::paneScrollArea(this);
    auto* content = scroll->widget();
    auto* frame = new QHBoxLayout(content);
    const int inset = int(L::listInset);
    frame->setContentsMargins(inset, inset, inset, inset);
    column_ = new QWidget(content);
    column_->setMaximumWidth(int(L::listMaxWidth));
    frame->addWidget(column_, 1);
    frame->addStretch(0);
    auto* stackLayout = new QVBoxLayout(column_);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(int(L::listSpacing));
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(int(L::listSpacing));
    stackLayout->addLayout(rowsLayout_);
    stackLayout->addWidget(makeEmptyState());
    stackLayout->addSpacing(int(L::listBottomSpacer));
    stackLayout->addStretch(1);
    outer->addWidget(scroll, 1);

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
    connect(reset, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->reset(); });
    row->addWidget(reset, 0, Qt::AlignVCenter);
    return toolbar;
}

QWidget* ShortcutsPane::makeEmptyState() {
    emptyState_ = new QWidget(column_);
    emptyState_->setObjectName("emptyState");
    auto* stack = new QVBoxLayout(emptyState_);
    stack->setContentsMargins(0, int(L::emptyInsetVertical), 0, int(L::emptyInsetVertical));
    stack->setSpacing(int(L::emptySpacing));
    stack->addWidget(new rules::SymbolView(L::emptySymbol, L::emptySymbolSize, L::emptySymbolColor, FontWeight::regular, emptyState_), 0,
                     Qt::AlignHCenter);
    emptyTitle_ = new kit::Label({}, L::emptyTitleRole, L::emptyTitleColor, emptyState_);
    emptyTitle_->setObjectName("emptyTitle");
    emptyTitle_->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(emptyTitle_);
    emptyHint_ = new kit::Label(ShortcutsPaneModel::emptyHint, L::emptyHintRole, L::emptyHintColor, emptyState_);
    emptyHint_->setObjectName("emptyHint");
    emptyHint_->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(emptyHint_);
    return emptyState_;
}

std::vector<ShortcutRow*> ShortcutsPane::rows() const {
    return order_;
}

void ShortcutsPane::refresh() {
    const auto listed = model_->filtered();
    const auto& editing = model_->editingShortcutId();
    std::map<platform::sys::Uuid, ShortcutRow*> kept;
    std::vector<ShortcutRow*> order;
    for (const SpokenShortcut& shortcut : listed) {
        if (kept.contains(shortcut.id)) continue;  // a repeated id shows once
        const bool open = editing == shortcut.id;
        ShortcutRow* row = nullptr;
        if (auto found = rows_.find(shortcut.id); found != rows_.end()) {
            row = found->second;
            row->display(shortcut, open);
        } else {
            row = new ShortcutRow(shortcut, open, animator_, column_);
            ShortcutsPaneModel* model = model_.get();
            const auto id = shortcut.id;
            row->onToggleEdit = [model, id] { model->toggleEdit(id); };
            row->onUpdate = [model](const SpokenShortcut& changed) { return model->update(changed); };
            row->onDelete = [model, id] { model->remove(id); };
        }
        kept.emplace(shortcut.id, row);
        order.push_back(row);
    }
    // A row may be the one whose button is being handled: it goes once the event is over.
    for (auto& [id, row] : rows_) {
        if (kept.contains(id)) continue;
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    if (order != order_) {
        for (ShortcutRow* row : order) rowsLayout_->removeWidget(row);
        for (ShortcutRow* row : order) {
            rowsLayout_->addWidget(row);
            row->setVisible(true);
        }
    }
    rows_ = std::move(kept);
    order_ = std::move(order);

    emptyState_->setVisible(listed.empty());
    emptyTitle_->setText(model_->emptyTitle());
    emptyHint_->setVisible(model_->showsEmptyHint());
}

}  // namespace velto
