#include "velto/ui/settings/shortcuts/ShortcutRow.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/KeystrokePreset.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/settings/shortcuts/ShortcutRowModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"

namespace velto {

namespace {

using R = ShortcutRowLayout;

// The phrases field: as tall as its text, Return breaks the line, Tab moves
// on as from every other field.
class GrowingTextEdit : public QPlainTextEdit {
public:
    explicit GrowingTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fit);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        const double lines = std::max(1.0, document()->documentLayout()->documentSize().height());
        const int wanted = int(std::ceil(lines * fontMetrics().lineSpacing())) + 2;
        if (height() != wanted) setFixedHeight(wanted);
    }
};

kit::Label* fieldLabel(const char* text, QWidget* parent) {
    return new kit::Label(text, R::fieldLabelRole, R::fieldLabelColor, parent);
}

}  // namespace

KeystrokePicker::KeystrokePicker(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeystrokePicker::setDisplayName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    updateGeometry();
    update();
}

QSize KeystrokePicker::sizeHint() const {
    const double content = kit::textWidth(name_, R::pickerRole) + R::pickerSpacing + R::pickerSymbolSize;
    const double height = std::max(kit::lineMetrics(R::pickerRole).height, R::pickerSymbolSize) + 2 * R::pickerInsetVertical;
    return {int(std::ceil(content + 2 * R::pickerInsetHorizontal)), int(std::ceil(height))};
}

void KeystrokePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::roundedRect(rect(), R::fieldCornerRadius), kit::color(R::fieldFill));
    kit::strokeBorder(painter, rect(), R::fieldCornerRadius, PaneMetrics::hairline, kit::color(R::fieldBorder));
    const double lineHeight = kit::lineMetrics(R::pickerRole).height;
    kit::drawTextLine(painter, QPointF(R::pickerInsetHorizontal, (height() - lineHeight) / 2), name_, R::pickerRole,
                      kit::color(R::pickerText));
    const double symbolX = R::pickerInsetHorizontal + kit::textWidth(name_, R::pickerRole) + R::pickerSpacing;
    kit::drawSymbol(painter, R::pickerSymbol,
                    QRectF(symbolX, (height() - R::pickerSymbolSize) / 2, R::pickerSymbolSize, R::pickerSymbolSize),
                    kit::color(R::pickerSymbolColor), FontWeight::medium);
}

ShortcutRow::ShortcutRow(const SpokenShortcut& shortcut, bool isEditing, const Animator& animator, QWidget* parent)
    : RoundedBox(R::cornerRadius, R::fill, R::border(isEditing), R::borderWidth, parent), shortcut_(shortcut), isEditing_(isEditing) {
    setObjectName("shortcutRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(R::insetHorizontal), int(R::insetVertical), int(R::insetHorizontal), int(R::insetVertical));

    auto* header = new QHBoxLayout;
    header->setSpacing(int(R::headerSpacing));
    toggle_ = new VeltoToggle(animator, this);
    toggle_->setObjectName("enabledToggle");
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) {
        SpokenShortcut changed = shortcut_;
        changed.enabled = on;
        onUpdate(changed);
    });
    header->addWidget(toggle_, 0, Qt::AlignVCenter);
    badge_ = new rules::TextPill(R::badgeRole, R::badgeText,
                                 {.insetHorizontal = R::badgeInsetHorizontal,
                                  .insetVertical = R::badgeInsetVertical,
                                  .cornerRadius = R::badgeCornerRadius,
                                  .borderWidth = R::badgeBorderWidth,
                                  .minWidth = R::badgeMinWidth},
                                 this);
    badge_->setObjectName("keystrokeBadge");
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    summary_ = new kit::Label({}, R::summaryRole, R::summaryColor(true), this);
    summary_->setObjectName("phraseSummary");
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(summary_, 1, Qt::AlignVCenter);  // takes the spacer's room and cuts its tail
    hits_ = new rules::TextPill(
        R::hitsRole, R::hitsText,
        {.insetHorizontal = R::hitsInsetHorizontal, .insetVertical = R::hitsInsetVertical, .cornerRadius = R::hitsCornerRadius}, this);
    hits_->setObjectName("hitsBadge");
    hits_->setLook({.fill = R::hitsFill});
    header->addWidget(hits_, 0, Qt::AlignVCenter);
    editButton_ = new VeltoButton(R::editTitle, std::string(R::editSymbol), R::buttonKind, R::buttonSize, this);
    editButton_->setObjectName("editButton");
    connect(editButton_, &QAbstractButton::clicked, this, &ShortcutRow::pressEditButton);
    header->addWidget(editButton_, 0, Qt::AlignVCenter);
    auto* remove = new VeltoButton(R::deleteTitle, std::string(R::deleteSymbol), R::buttonKind, R::buttonSize, this);
    remove->setObjectName("deleteButton");
    connect(remove, &QAbstractButton::clicked, this, [this] { onDelete(); });
    header->addWidget(remove, 0, Qt::AlignVCenter);
    column->addLayout(header);

    editor_ = makeEditor();
    column->addWidget(editor_);
    fillDraft();
    isEditing_ = !isEditing;  // so that display() applies every open-dependent part
    display(shortcut, isEditing);
}

QWidget* ShortcutRow::makeEditor() {
    auto* editor = new QWidget(this);
    editor->setObjectName("editor");
    auto* rows = new QVBoxLayout(editor);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(R::editorSpacing));
    rows->addWidget(new rules::Hairline(R::rule, R::ruleHeight, editor));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(int(R::editorColumnsSpacing));

    auto* phrasesColumn = new QVBoxLayout;
    phrasesColumn->setSpacing(int(R::columnSpacing));
    phrasesColumn->addWidget(fieldLabel(R::phrasesLabel, editor));
    auto* box = new rules::RoundedBox(R::fieldCornerRadius, R::fieldFill, R::fieldBorder, 1, editor);
    auto* boxLayout = new QVBoxLayout(box);
    const int inset = int(R::fieldInset);
    boxLayout->setContentsMargins(inset, inset, inset, inset);
    phrases_ = new GrowingTextEdit(box);
    phrases_->setObjectName("phrasesField");
    phrases_->setPlaceholderText(R::phrasesPlaceholder);
    phrases_->setFont(kit::font(R::phrasesRole));
    QPalette palette = phrases_->palette();
    palette.setColor(QPalette::Text, kit::color(R::phrasesText));
    palette.setColor(QPalette::Base, Qt::transparent);
    phrases_->setPalette(palette);
    phrases_->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(phrases_);
    phrasesColumn->addWidget(box);
    columns->addLayout(phrasesColumn, 1);

    auto* keystrokeColumn = new QVBoxLayout;
    keystrokeColumn->setSpacing(int(R::columnSpacing));
    keystrokeColumn->addWidget(fieldLabel(R::keystrokeLabel, editor));
    picker_ = new KeystrokePicker(editor);
    picker_->setObjectName("keystrokePicker");
    menu_ = new QMenu(picker_);
    menu_->setObjectName("keystrokeMenu");
    for (const KeystrokePreset& preset : KeystrokePreset::all()) {
        QAction* item = menu_->addAction(QString::fromStdString(preset.label()));
        connect(item, &QAction::triggered, this, [this, preset] { onUpdate(ShortcutRowModel::withPreset(shortcut_, preset)); });
    }
    picker_->setMenu(menu_);
    keystrokeColumn->addWidget(picker_, 0, Qt::AlignLeft);
    keystrokeColumn->addStretch(1);
    columns->addLayout(keystrokeColumn, 0);
    rows->addLayout(columns);
    return editor;
}

void ShortcutRow::display(const SpokenShortcut& shortcut, bool isEditing) {
    // Given another shortcut, the row is that shortcut's, as if new.
    const bool another = shortcut.id != shortcut_.id;
    shortcut_ = shortcut;
    if (another) fillDraft();
    const bool enabled = shortcut.enabled;
    toggle_->setChecked(enabled);
    badge_->setText(shortcut.label());
    badge_->setLook({.fill = R::badgeFill(enabled), .border = R::badgeBorder(enabled), .opacity = R::badgeOpacity(enabled)});
    summary_->setText(ShortcutRowModel::phraseSummary(shortcut.phrases));
    summary_->setColor(R::summaryColor(enabled));
    const auto hitsText = ShortcutRowModel::hitsBadgeText(shortcut.hits);
    hits_->setVisible(hitsText.has_value());
    if (hitsText) hits_->setText(*hitsText);
    picker_->setDisplayName(shortcut.label());

    if (isEditing == isEditing_) return;
    isEditing_ = isEditing;
    if (isEditing) fillDraft();
    editButton_->setTitle(isEditing ? R::doneTitle : R::editTitle);
    editButton_->setSystemImage(std::string(isEditing ? R::doneSymbol : R::editSymbol));
    editor_->setVisible(isEditing);
    layout()->setSpacing(isEditing ? int(R::openSpacing) : 0);
    setColors(R::fill, R::border(isEditing));
}

std::string ShortcutRow::draftPhrasesText() const {
    return phrases_->toPlainText().toStdString();
}

void ShortcutRow::fillDraft() {
    phrases_->setPlainText(QString::fromStdString(ShortcutRowModel::draftText(shortcut_.phrases)));
}

bool ShortcutRow::commitDraft() {
    SpokenShortcut changed = shortcut_;
    changed.phrases = ShortcutRowModel::committedPhrases(draftPhrasesText(), shortcut_.phrases);
    return onUpdate(changed);
}

void ShortcutRow::pressEditButton() {
    if (isEditing_ && !commitDraft()) return;
    onToggleEdit();
}

}  // namespace velto
