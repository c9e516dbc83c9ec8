#include "velto/ui/settings/formatting/ProfileEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velto/core/kit/Animator.h"
#include "velto/core/kit/KeptItems.h"
#include "velto/core/kit/PaneHeaderLayout.h"
#include "velto/core/settings/formatting/FormattingPaneLayout.h"
#include "velto/ui/kit/FlowLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneFieldLabel.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"

namespace velto {

using E = ProfileEditorLayout;
using F = FormattingPaneLayout;
using rulepane::insets;
using rulepane::ShapeBox;
using rulepane::stack;
using rulepane::SymbolButton;
using rulepane::SymbolView;

namespace {

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(int(E::dotSize), int(E::dotSize)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::color(F::accent));
        painter.drawEllipse(rect());
    }
};

// A removable bundle identifier, shown as typed.
QWidget* bundleChip(const std::string& label, ProfileEditorModel& model, QWidget* parent) {
    auto* chip = new ShapeBox(E::chipRadius, E::chipFill, F::border, parent);
    chip->setObjectName("bundleChip");
    auto* row = stack<QHBoxLayout>(chip, E::chipSpacing, insets(E::chipInsetHorizontal, E::chipInsetVertical));
    row->addWidget(new Dot(chip));
    auto* text = new kit::Label(label, E::chipRole, E::chipTextColor, chip);
    text->setObjectName("bundleChipLabel");
    row->addWidget(text);
    auto* remove = new SymbolButton(E::chipRemoveSymbol, TextRole{.size = E::chipRemoveSize, .weight = FontWeight::semibold},
                                    E::chipRemoveColor, E::chipRemoveHoverColor, 0, chip);
    remove->setObjectName("removeBundleButton");
    row->addWidget(remove);
    QObject::connect(remove, &QAbstractButton::clicked, chip, [&model, label] { model.removeBundle(label); });
    return chip;
}

QVBoxLayout* field(QVBoxLayout* column, const char* caption, QWidget* owner) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(E::fieldSpacing));
    box->addWidget(new PaneFieldLabel(caption, owner));
    column->addLayout(box);
    return box;
}

QLabel* previewText(const TextRole& role, Rgba color, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(kit::font(role));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::color(color));
    label->setPalette(palette);
    return label;
}

}  // namespace

ProfileEditor::ProfileEditor(const Animator& animator, QWidget* parent) : QWidget(parent), model_(std::make_unique<ProfileEditorModel>()) {
    setObjectName("profileEditor");
    kit::holdFocusInside(*this);
    QWidget* content = rulepane::scrollingContent(this);
    auto* column = stack<QVBoxLayout>(content, E::spacing, insets(E::inset, E::inset));

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(int(E::headerSpacing));
    auto* tile = new rulepane::SymbolTile({.side = E::headerTile,
                                           .radius = E::headerTileRadius,
                                           .fill = F::tileFill,
                                           .border = F::border,
                                           .symbolRole = E::headerSymbolRole,
                                           .symbolColor = F::accent},
                                          content);
    symbol_ = &tile->symbol();
    header->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(int(E::headerTextSpacing));
    name_ = new kit::Label("", E::nameRole, E::nameColor, content);
    name_->setObjectName("profileName");
    subtitle_ = new kit::Label("", E::subtitleRole, E::subtitleColor, content);
    subtitle_->setObjectName("profileSubtitle");
    subtitle_->setLineLimit(0);  // what it says matters most at its end
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    header->addLayout(texts, 1);
    column->addLayout(header);

    // Bundle ids.
    auto* apps = field(column, E::appsCaption, content);
    auto* note = new ShapeBox(E::noteRadius, E::noteFill, F::border, content);
    note->setObjectName("fallbackNote");
    auto* noteText = new kit::Label(ProfileEditorModel::fallbackNote, E::subtitleRole, E::subtitleColor, note);
    noteText->setLineLimit(0);
    stack<QVBoxLayout>(note, 0, insets(E::noteInset, E::noteInset))->addWidget(noteText);
    note_ = note;
    apps->addWidget(note_);
    flow_ = new QWidget(content);
    flow_->setObjectName("bundleFlow");
    auto* flowLayout = new FlowLayout(E::flowSpacing, flow_);
    flowLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = new ShapeBox(E::chipRadius, Rgba::clear(), E::addOutline, flow_, E::addDash);
    auto* addRow = stack<QHBoxLayout>(add, E::addSpacing, insets(E::chipInsetHorizontal, E::chipInsetVertical));
    addRow->addWidget(new SymbolView(E::addSymbol, TextRole{.size = E::addSymbolSize}, E::addSymbolColor, add));
    bundleField_ = rulepane::plainField(E::chipRole, E::chipTextColor, E::addPlaceholder, add);
    bundleField_->setObjectName("bundleField");
    bundleField_->setFixedWidth(int(E::addFieldWidth));
    addRow->addWidget(bundleField_);
    addField_ = add;
    flowLayout->addWidget(addField_);
    apps->addWidget(flow_);
    linuxMatches_ = new kit::Label("", E::subtitleRole, E::subtitleColor, content);
    linuxMatches_->setObjectName("linuxMatches");
    linuxMatches_->setLineLimit(0);
    apps->addWidget(linuxMatches_);
    connect(bundleField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setNewBundleID(text.toStdString()); });
    connect(bundleField_, &QLineEdit::returnPressed, this, [this] { model_->addBundle(); });
    connect(model_.get(), &ProfileEditorModel::newBundleIDChanged, this,
            [this] { rulepane::showText(bundleField_, model_->newBundleID()); });

    // Rules.
    auto* rulesField = field(column, E::rulesCaption, content);
    auto* card = new ShapeBox(E::cardRadius, E::cardFill, F::border, content);
    auto* cardColumn = stack<QVBoxLayout>(card, 0);
    for (std::size_t i = 0; i < ProfileEditorModel::ruleRows.size(); ++i) {
        const auto& spec = ProfileEditorModel::ruleRows[i];
        if (i > 0) cardColumn->addWidget(new rulepane::Strip(E::dividerColor, Qt::Horizontal, E::dividerHeight, card));
        auto* line = new QWidget(card);
        line->setObjectName("ruleRow");
        auto* row = stack<QHBoxLayout>(line, E::ruleSpacing, insets(E::ruleInsetHorizontal, E::ruleInsetVertical));
        auto* words = new QVBoxLayout;
        words->setSpacing(int(E::ruleTextSpacing));
        RuleRowWidgets& widgets = rules_[i];
        widgets.title = new kit::Label(spec.title, E::ruleTitleRole, E::ruleTitleColor, line);
        widgets.description = new kit::Label(spec.description, E::ruleDescriptionRole, E::ruleDescriptionColor, line);
        widgets.description->setLineLimit(0);
        words->addWidget(widgets.title);
        words->addWidget(widgets.description, 0, Qt::AlignTop);
        row->addLayout(words, 1);
        widgets.toggle = new VeltoToggle(animator, line);
        widgets.toggle->setObjectName("ruleToggle");
        row->addWidget(widgets.toggle, 0, Qt::AlignVCenter);
        cardColumn->addWidget(line);
        const auto member = spec.field;
        // clicked: the user's flips only, never a stored value shown.
        connect(widgets.toggle, &QAbstractButton::clicked, this, [this, member](bool on) { model_->setRule(member, on); });
    }
    rulesField->addWidget(card);

    // Preview.
    auto* previewField = field(column, E::previewCaption, content);
    auto* previewCard = new ShapeBox(E::cardRadius, E::cardFill, F::border, content);
    auto* blocks = stack<QVBoxLayout>(previewCard, E::previewSpacing, insets(E::previewInset, E::previewInset));
    auto block = [&](const char* caption, Rgba captionColor, QLabel* text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(int(E::blockSpacing));
        box->addWidget(new kit::Label(PaneCaptionLayout::text(caption), E::blockCaptionRole, captionColor, previewCard));
        box->addWidget(text);
        blocks->addLayout(box);
    };
    heard_ = previewText(E::monoBlockRole, E::heardColor, "heardText", previewCard);
    heard_->setText(QString::fromUtf8(ProfileEditorModel::previewSample));
    written_ = previewText(E::plainBlockRole, E::writtenColor, "writtenText", previewCard);
    block(E::heardCaption, E::heardCaptionColor, heard_);
    block(E::writtenCaption, E::writtenCaptionColor, written_);
    previewField->addWidget(previewCard);
    column->addStretch(1);
}

ProfileEditor::~ProfileEditor() = default;

void ProfileEditor::setBinding(ProfileBinding binding) {
    model_->setBinding(binding);
    sync();
}

void ProfileEditor::sync() {
    const auto profile = model_->profile();
    if (!profile) return;
    symbol_->setSymbol(profile->symbol, F::accent);
    name_->setText(profile->name);
    subtitle_->setText(ProfileEditorModel::subtitle(*profile));
    const bool fallback = ProfileEditorModel::isFallback(*profile);
    note_->setVisible(fallback);
    flow_->setVisible(!fallback);
    const std::string matches = ProfileEditorModel::linuxMatches(*profile);
    linuxMatches_->setText(matches);
    linuxMatches_->setVisible(!matches.empty());
    syncChips(profile->bundleIds);

    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const auto& spec = ProfileEditorModel::ruleRows[i];
        const bool dimmed = ProfileEditorModel::dimmed(spec, profile->rules);
        RuleRowWidgets& widgets = rules_[i];
        widgets.toggle->setChecked(profile->rules.*spec.field);
        widgets.toggle->setEnabled(!dimmed);
        rulepane::setOpacity(widgets.toggle, dimmed ? E::dimmedToggleOpacity : 1);
        widgets.title->setColor(dimmed ? E::ruleTitleDimmedColor : E::ruleTitleColor);
        widgets.description->setColor(dimmed ? E::ruleDescriptionDimmedColor : E::ruleDescriptionColor);
    }

    written_->setText(QString::fromStdString(ProfileEditorModel::preview(profile->rules)));
    written_->setFont(kit::font(profile->rules.preserveTokens ? E::monoBlockRole : E::plainBlockRole));
}

void ProfileEditor::syncChips(const std::vector<std::string>& bundleIds) {
    if (bundleIds == chipIds_) return;
    // A chip stays with its id, and the keyboard on it, wherever the id now stands.
    const auto kept = kit::keptItems(chipIds_, bundleIds);
    const std::vector<QWidget*> old = std::move(chips_);
    std::vector<bool> stays(old.size());
    auto* layout = static_cast<FlowLayout*>(flow_->layout());
    for (QWidget* chip : old) layout->removeWidget(chip);
    layout->removeWidget(addField_);
    chips_.clear();
    for (std::size_t i = 0; i < bundleIds.size(); ++i) {
        if (const auto was = kept[i]; was && *was < old.size() && chipIds_[*was] == bundleIds[i]) {
            stays[*was] = true;
            chips_.push_back(old[*was]);
        } else {
            chips_.push_back(bundleChip(bundleIds[i], *model_, flow_));
            chips_.back()->show();
        }
        layout->addWidget(chips_.back());
    }
    layout->addWidget(addField_);
    chipIds_ = bundleIds;
    // The new chips placed, so the one taking the focus is scrolled to where it stands.
    layout->activate();
    kit::keepFocusAmongItems(*this, old, chips_);
    // Later: the chip whose button asked for this is still handling its click.
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!stays[i]) {
            old[i]->hide();
            old[i]->deleteLater();
        }
}

}  // namespace velto
