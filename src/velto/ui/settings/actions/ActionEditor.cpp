#include "velto/ui/settings/actions/ActionEditor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velto/core/kit/KeptItems.h"
#include "velto/core/kit/PaneHeaderLayout.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/settings/actions/ActionsPaneLayout.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneFieldLabel.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"

namespace velto {

using E = ActionEditorLayout;
using rulepane::insets;
using rulepane::ShapeBox;
using rulepane::stack;
using rulepane::SymbolButton;
using rulepane::SymbolView;

// One trigger phrase. The row stays with its phrase wherever the phrase moves,
// so the keyboard or the caret in it does too.
class ActionEditor::PhraseRow : public ShapeBox {
public:
    PhraseRow(ActionEditor& editor, QWidget* parent) : ShapeBox(E::phraseRadius, E::phraseFill, ActionsPaneLayout::border, parent) {
        setObjectName("phraseRow");
        auto* row = stack<QHBoxLayout>(this, E::phraseSpacing, insets(E::phraseInsetHorizontal, E::phraseInsetVertical));
        row->addWidget(new SymbolView(E::phraseSymbol, TextRole{.size = E::phraseSymbolSize}, E::phraseSymbolColor, this));
        field = rulepane::plainField(E::fieldRole, E::fieldColor, E::phrasePlaceholder, this);
        field->setObjectName("phraseField");
        row->addWidget(field, 1);
        auto* remove = new SymbolButton(E::removeSymbol, TextRole{.size = E::removeSymbolSize, .weight = FontWeight::medium},
                                        E::removeColor, E::removeHoverColor, E::removeInset, this);
        remove->setObjectName("removePhraseButton");
        row->addWidget(remove);
        // textEdited: the user's typing only, never a stored value put in the field.
        connect(field, &QLineEdit::textEdited, this,
                [this, &editor](const QString& text) { editor.model_.setPhrase(index, text.toStdString()); });
        connect(remove, &QAbstractButton::clicked, this, [this, &editor] { editor.removePhrase(index); });
    }

    QLineEdit* field = nullptr;
    std::size_t index = 0;  // of its phrase in the action's phrases
    std::string phrase;     // as stored when last shown
};

// One selectable action type.
class ActionEditor::TypeTile : public rulepane::HoverButton {
public:
    TypeTile(ActionType kind, QWidget* parent) : HoverButton(parent), kind_(kind) {
        setObjectName(QString("typeTile_") + QString::fromUtf8(rawValue(kind).data(), qsizetype(rawValue(kind).size())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override {
        const auto texts = ActionTypeTexts::of(kind_);
        const double height = std::max(E::tileSymbolRole.size, kit::lineMetrics(E::tileLabelRole).height) + 2 * E::tileInsetVertical;
        const double width =
            E::tileSymbolRole.size + E::tileInnerSpacing + kit::textWidth(texts.label, E::tileLabelRole) + 2 * E::tileInsetHorizontal;
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        const Rgba fill = selected_ ? E::tileSelectedFill : isHovered() ? E::tileHoverFill : E::tileFill;
        painter.fillPath(kit::roundedRect(bounds, E::tileRadius), kit::color(fill));
        kit::strokeBorder(painter, bounds, E::tileRadius, PaneMetrics::hairline,
                          kit::color(selected_ ? E::tileSelectedBorder : ActionsPaneLayout::border));
        const auto texts = ActionTypeTexts::of(kind_);
        const double symbol = E::tileSymbolRole.size;
        kit::drawSymbol(painter, texts.symbol, QRectF(E::tileInsetHorizontal, (height() - symbol) / 2, symbol, symbol),
                        kit::color(selected_ ? E::tileSymbolSelectedColor : E::tileSymbolColor), E::tileSymbolRole.weight);
        const double lineHeight = kit::lineMetrics(E::tileLabelRole).height;
        kit::drawTextLine(painter, {E::tileInsetHorizontal + symbol + E::tileInnerSpacing, (height() - lineHeight) / 2}, texts.label,
                          E::tileLabelRole, kit::color(selected_ ? E::tileLabelSelectedColor : E::tileLabelColor));
    }

private:
    ActionType kind_;
    bool selected_ = false;
};

namespace {

// A captioned field of the column.
QVBoxLayout* field(QVBoxLayout* column) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(E::fieldSpacing));
    column->addLayout(box);
    return box;
}

}  // namespace

ActionEditor::ActionEditor(ActionsPaneModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("actionEditor");
    kit::holdFocusInside(*this);
    QWidget* content = rulepane::scrollingContent(this);
    auto* column = stack<QVBoxLayout>(content, E::spacing, insets(E::inset, E::inset));

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(int(E::headerSpacing));
    auto* tile = new rulepane::SymbolTile({.side = E::headerTile,
                                           .radius = E::headerTileRadius,
                                           .fill = ActionsPaneLayout::tileFill,
                                           .border = ActionsPaneLayout::border,
                                           .symbolRole = E::headerSymbolRole,
                                           .symbolColor = ActionsPaneLayout::accent},
                                          content);
    headerSymbol_ = &tile->symbol();
    header->addWidget(tile);
    headerName_ = new kit::Label("", E::headerNameRole, E::headerNameColor, content);
    headerName_->setObjectName("editorName");
    header->addWidget(headerName_, 1);
    column->addLayout(header);

    // Trigger phrases and the add row.
    auto* phrases = field(column);
    phrases->addWidget(new PaneFieldLabel(E::phrasesCaption, content));
    phraseRows_ = new QVBoxLayout;
    phraseRows_->setContentsMargins(0, 0, 0, 0);
    phraseRows_->setSpacing(int(E::phraseRowsSpacing));
    phrases->addLayout(phraseRows_);
    auto* addRow = new ShapeBox(E::phraseRadius, Rgba::clear(), E::draftOutline, content, E::draftDash);
    auto* addLayout = stack<QHBoxLayout>(addRow, E::commandSpacing, insets(E::phraseInsetHorizontal, E::phraseInsetVertical));
    draftField_ = rulepane::plainField(E::fieldRole, E::fieldColor, E::draftPlaceholder, addRow);
    draftField_->setObjectName("draftPhraseField");
    addLayout->addWidget(draftField_, 1);
    const TextRole addRole{.size = E::addSymbolSize, .weight = FontWeight::medium};
    addButton_ = new SymbolButton(E::addDisabledSymbol, addRole, E::addDisabledColor, E::addDisabledColor, 0, addRow);
    addButton_->setObjectName("addPhraseButton");
    kit::plainToolTip(addButton_, E::addToolTip);
    addLayout->addWidget(addButton_);
    phrases->addWidget(addRow);
    connect(draftField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setDraftPhrase(text.toStdString()); });
    connect(draftField_, &QLineEdit::returnPressed, this, [this] { model_.addPhrase(); });
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_.addPhrase(); });
    connect(&model_, &ActionsPaneModel::draftPhraseChanged, this, &ActionEditor::sync);

    // Type.
    auto* type = field(column);
    type->addWidget(new PaneFieldLabel(E::typeCaption, content));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(int(E::tileSpacing));
    for (std::size_t i = 0; i < allActionTypes.size(); ++i) {
        const ActionType kind = allActionTypes[i];
        tiles_[i] = new TypeTile(kind, content);
        tiles->addWidget(tiles_[i], 1);
        connect(tiles_[i], &QAbstractButton::clicked, this, [this, kind] { model_.setType(kind); });
    }
    type->addLayout(tiles);

    // Body.
    auto* bodyField = field(column);
    auto* bodyHeader = new QHBoxLayout;
    bodyCaption_ = new PaneFieldLabel("", content);
    bodyCaption_->setObjectName("bodyCaption");
    bodyHeader->addWidget(bodyCaption_);
    bodyHeader->addStretch(1);
    bodyHint_ = new kit::Label("", E::hintRole, E::hintColor, content);
    bodyHint_->setObjectName("bodyHint");
    bodyHeader->addWidget(bodyHint_);
    bodyField->addLayout(bodyHeader);
    auto* bodyBox = new ShapeBox(E::bodyRadius, E::bodyFill, ActionsPaneLayout::border, content);
    auto* bodyLayout = stack<QVBoxLayout>(bodyBox, 0, insets(E::bodyInset, E::bodyInset));
    body_ = new QPlainTextEdit(bodyBox);
    body_->setObjectName("bodyEditor");
    body_->setFrameShape(QFrame::NoFrame);
    // Tab moves on, as from every other field; the scripts' forms indent with spaces.
    body_->setTabChangesFocus(true);
    kit::styleScrollBars(*body_);
    body_->setFont(kit::font(E::fieldRole));
    QPalette palette = body_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    body_->setPalette(palette);
    body_->viewport()->setAutoFillBackground(false);
    body_->setMinimumHeight(int(E::bodyMinHeight - 2 * E::bodyInset));
    bodyLayout->addWidget(body_);
    bodyField->addWidget(bodyBox);
    // textChanged also fires for a stored value put in: only a differing text is an edit.
    connect(body_, &QPlainTextEdit::textChanged, this, [this] {
        const auto action = model_.selectedAction();
        const std::string text = body_->toPlainText().toStdString();
        if (action && action->body != text) model_.setBody(text);
    });

    // Commands.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(int(E::commandSpacing));
    auto* test = new VeltoButton(E::testTitle, std::string(E::testSymbol), VeltoBtnKind::primary, VeltoBtnSize::md, content);
    test->setObjectName("testButton");
    commands->addWidget(test);
    commands->addStretch(1);
    auto* remove = new VeltoButton(E::deleteTitle, std::string(E::deleteSymbol), VeltoBtnKind::danger, VeltoBtnSize::md, content);
    remove->setObjectName("deleteButton");
    commands->addWidget(remove);
    column->addLayout(commands);
    column->addStretch(1);
    connect(test, &QAbstractButton::clicked, this, [this] {
        if (auto action = model_.selectedAction()) model_.test(*action);
    });
    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (auto action = model_.selectedAction()) model_.deleteAction(*action);
    });

    sync();
}

void ActionEditor::sync() {
    const auto action = model_.selectedAction();
    if (!action) return;
    // Another action shown in the same fields: the keyboard stays at its place, never in a field of it.
    const bool another = shown_ != action->id;
    std::optional<kit::EntryFocus> place;
    if (another) place.emplace(*this, *this);
    shown_ = action->id;
    const auto texts = ActionTypeTexts::of(action->type);
    headerSymbol_->setSymbol(texts.symbol, ActionsPaneLayout::accent);
    headerName_->setText(ActionsPaneModel::displayName(*action));
    syncPhrases(*action, another);

    rulepane::showText(draftField_, model_.draftPhrase());
    const bool canAdd = model_.canAdd();
    addButton_->setSymbol(canAdd ? E::addSymbol : E::addDisabledSymbol, canAdd ? E::addColor : E::addDisabledColor);
    addButton_->setEnabled(canAdd);

    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelected(allActionTypes[i] == action->type);
    bodyCaption_->setText(PaneCaptionLayout::text(texts.bodyCaption));
    bodyHint_->setText(texts.bodyHint);
    if (body_->toPlainText().toStdString() != action->body) {
        const QSignalBlocker quiet(body_);
        body_->setPlainText(QString::fromStdString(action->body));
    }
    if (place) place->restore(this);
}

void ActionEditor::removePhrase(std::size_t index) {
    const QScopedValueRollback removing(removing_, std::optional(index));
    model_.removePhrase(index);
}

void ActionEditor::syncPhrases(const Action& action, bool another) {
    std::vector<std::string> shown;
    for (const PhraseRow* row : phrases_) shown.push_back(row->phrase);
    if (!another && shown == action.phrases) {
        // A refused edit: each field shows its stored phrase again.
        for (PhraseRow* row : phrases_) rulepane::showText(row->field, row->phrase);
        return;
    }
    // Another action's phrases take the rows by place; the same action's stay with their rows.
    std::vector<std::optional<std::size_t>> kept(action.phrases.size());
    if (another)
        for (std::size_t i = 0; i < kept.size() && i < shown.size(); ++i) kept[i] = i;
    else
        kept = kit::keptItems(shown, action.phrases, removing_);

    const std::vector<PhraseRow*> before = std::exchange(phrases_, {});
    std::vector<bool> stays(before.size());
    for (std::size_t i = 0; i < action.phrases.size(); ++i) {
        PhraseRow* row = nullptr;
        if (kept[i]) {
            row = before[*kept[i]];
            stays[*kept[i]] = true;
        } else {
            row = new PhraseRow(*this, this);
        }
        row->index = i;
        row->phrase = action.phrases[i];
        rulepane::showText(row->field, row->phrase);
        phrases_.push_back(row);
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!stays[i]) phraseRows_->removeWidget(before[i]);
    // Only the rows out of place move, so an edit or a removal costs one pass.
    for (std::size_t i = 0; i < phrases_.size(); ++i) {
        const QLayoutItem* item = phraseRows_->itemAt(int(i));
        if (item && item->widget() == phrases_[i]) continue;
        phraseRows_->removeWidget(phrases_[i]);
        phraseRows_->insertWidget(int(i), phrases_[i]);
        phrases_[i]->show();
    }
    // Made after the fields below them, new phrases would come last in Tab's order.
    std::vector<QWidget*> stops;
    for (PhraseRow* row : phrases_) stops.push_back(row->field);
    stops.push_back(draftField_);
    stops.insert(stops.end(), tiles_.begin(), tiles_.end());
    stops.push_back(body_);
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);

    // The rows placed, so the one taking the focus is scrolled to where it stands.
    if (QLayout* column = phraseRows_->parentWidget()->layout()) column->activate();
    kit::keepFocusAmongItems(*this, {before.begin(), before.end()}, {phrases_.begin(), phrases_.end()});
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!stays[i]) {
            // Later: the row whose button asked for this is still handling its click.
            before[i]->hide();
            before[i]->deleteLater();
        }
}

}  // namespace velto
