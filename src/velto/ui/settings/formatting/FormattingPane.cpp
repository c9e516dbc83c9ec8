#include "velto/ui/settings/formatting/FormattingPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velto/core/FormattingRules.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/formatting/FormattingPaneLayout.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"
#include "velto/ui/settings/formatting/ProfileEditor.h"

namespace velto {

using F = FormattingPaneLayout;
using rulepane::insets;
using rulepane::ShapeBox;
using rulepane::stack;
using rulepane::SymbolView;

// One profile in the list: symbol tile, name, apps line and mode badge.
class FormattingPane::ProfileRow : public rulepane::HoverButton {
public:
    explicit ProfileRow(QWidget* parent) : HoverButton(parent) {
        setObjectName("profileRow");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = stack<QHBoxLayout>(this, F::rowSpacing, insets(F::rowInsetHorizontal, F::rowInsetVertical));
        auto* tile = new rulepane::SymbolTile({.side = F::rowTile,
                                               .radius = F::rowTileRadius,
                                               .fill = F::tileFill,
                                               .border = F::border,
                                               .symbolRole = F::rowSymbolRole,
                                               .symbolColor = F::accent},
                                              this);
        symbol_ = &tile->symbol();
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(int(F::rowTextSpacing));
        name_ = new kit::Label("", F::rowNameRole, F::rowNameColor, this);
        name_->setObjectName("profileRowName");
        apps_ = new kit::Label("", F::rowAppsRole, F::rowAppsColor, this);
        apps_->setObjectName("profileRowApps");
        texts->addWidget(name_);
        texts->addWidget(apps_);
        row->addLayout(texts, 1);
        badge_ = new VeltoBadge("", VeltoBadgeTone::neutral, this);
        row->addWidget(badge_);
    }

    void display(const FormattingProfile& profile, bool selected) {
        symbol_->setSymbol(profile.symbol, F::accent);
        name_->setText(profile.name);
        apps_->setText(FormattingPaneModel::appsLabel(profile));
        const auto badge = FormattingPaneModel::badge(profile.rules);
        badge_->setLabel(std::string(badge.label));
        badge_->setTone(badge.tone);
        selected_ = selected;
        update();
    }
    bool isSelected() const { return selected_; }
    const VeltoBadge& badge() const { return *badge_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Rgba fill = selected_ ? F::rowSelectedFill : isHovered() ? F::rowHoverFill : Rgba::clear();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::roundedRect(rect(), F::rowRadius), kit::color(fill));
    }

private:
    SymbolView* symbol_ = nullptr;
    kit::Label* name_ = nullptr;
    kit::Label* apps_ = nullptr;
    VeltoBadge* badge_ = nullptr;
    bool selected_ = false;
};

namespace {

class ListColumn : public QWidget {
public:
    explicit ListColumn(QWidget* parent) : QWidget(parent) { setFixedWidth(int(F::listWidth)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRectF(width() - F::columnLineWidth, 0, F::columnLineWidth, height()), kit::color(F::columnLineColor));
    }
};

}  // namespace

FormattingPane::FormattingPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<FormattingPaneModel>(context.formatting, context.services.alerts)) {
    setObjectName("formattingPane");
    auto* outer = stack<QVBoxLayout>(this, 0);
    auto* trailing = new QWidget;
    auto* buttons = stack<QHBoxLayout>(trailing, F::headerButtonSpacing);
    auto* reset = new VeltoButton(F::resetTitle, std::string(F::resetSymbol), VeltoBtnKind::ghost, VeltoBtnSize::md, trailing);
    reset->setObjectName("resetButton");
    buttons->addWidget(reset);
    outer->addWidget(new PaneHeader(F::eyebrow, F::title, F::subtitle, trailing, this));
    connect(reset, &QAbstractButton::clicked, this, [this] {
        // Restored under the ids they had, the profiles are others all the same.
        const kit::EntryFocus place(*editor_, *editor_);
        if (model_->resetToDefaults()) place.restore(editor_);
    });

    auto* columns = stack<QHBoxLayout>(nullptr, 0);
    outer->addLayout(columns, 1);
    auto* list = new ListColumn(this);
    // Inside the edge line.
    auto* listBox = new QWidget(list);
    stack<QVBoxLayout>(list, 0, {0, 0, int(F::columnLineWidth), 0})->addWidget(listBox);
    QWidget* content = rulepane::scrollingContent(listBox);
    auto* contentColumn = stack<QVBoxLayout>(content, 0, insets(F::listInsetHorizontal, F::listInsetVertical));
    rows_ = new QVBoxLayout;
    rows_->setSpacing(int(F::listSpacing));
    contentColumn->addLayout(rows_);
    contentColumn->addStretch(1);
    // A row that goes leaves the focus in the list.
    kit::holdFocusInside(*list);
    columns->addWidget(list);

    editor_ = new ProfileEditor(context.animator, this);
    columns->addWidget(editor_, 1);

    connect(&context.formatting, &FormattingRules::profilesChanged, this, &FormattingPane::sync);
    connect(model_.get(), &FormattingPaneModel::selectionChanged, this, &FormattingPane::sync);
    connect(model_.get(), &FormattingPaneModel::changeRefused, this, &FormattingPane::sync);
    sync();
}

FormattingPane::~FormattingPane() = default;

void FormattingPane::showEvent(QShowEvent* event) {
    model_->selectionStart();
    QWidget::showEvent(event);
}

void FormattingPane::sync() {
    const auto& profiles = model_->store().profiles();
    while (rowWidgets_.size() > profiles.size()) {
        rows_->removeWidget(rowWidgets_.back());
        rowWidgets_.back()->hide();
        rowWidgets_.back()->deleteLater();
        rowWidgets_.pop_back();
    }
    while (rowWidgets_.size() < profiles.size()) {
        auto* row = new ProfileRow(rows_->parentWidget());
        const std::size_t index = rowWidgets_.size();
        // Rows stand for positions; the click reads the id listed there now.
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            const auto& listed = model_->store().profiles();
            if (index < listed.size()) model_->select(listed[index].id);
        });
        rows_->addWidget(row);
        row->show();
        rowWidgets_.push_back(row);
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) rowWidgets_[i]->display(profiles[i], profiles[i].id == model_->selectedID());

    const auto binding = model_->selectedBinding();
    editor_->setVisible(binding.has_value());
    if (!binding) return;
    // Another profile in the same fields: the keyboard stays at its place, never in a field of it.
    const std::string shown = binding->read()->id;
    std::optional<kit::EntryFocus> place;
    if (shown != shownProfile_) place.emplace(*editor_, *editor_);
    shownProfile_ = shown;
    editor_->setBinding(*binding);
    if (place) place->restore(editor_);
}

}  // namespace velto
