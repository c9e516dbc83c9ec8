#include "velto/ui/settings/vocabulary/VocabularyPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

#include "velto/core/Vocabulary.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/vocabulary/VocabularyPaneLayout.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/RuleEditorParts.h"

namespace velto {

namespace {

using L = VocabularyPaneLayout;

QHBoxLayout* columnsLayout(QWidget* owner, double insetVertical) {
    auto* columns = new QHBoxLayout(owner);
    const int h = int(L::rowInsetHorizontal), v = int(insetVertical);
    columns->setContentsMargins(h, v, h, v);
    columns->setSpacing(int(L::columnSpacing));
    return columns;
}

// A fixed-width cell holding one widget at an alignment.
QWidget* cell(QWidget* content, double width, Qt::Alignment alignment, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setFixedWidth(int(width));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(holder);
    layout->addWidget(content, 0, alignment | Qt::AlignVCenter);
    return holder;
}

// Only a real change of visibility costs a relayout.
void setShown(QWidget* widget, bool shown) {
    if (widget->isHidden() == shown) widget->setVisible(shown);
}

// The column titles' band with its rule along the bottom edge.
class TableHeader : public QWidget {
public:
    explicit TableHeader(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kit::color(L::headerFill));
        painter.fillRect(QRectF(0, height() - L::dividerHeight, width(), L::dividerHeight), kit::color(L::dividerColor));
    }
};

// The row's delete button: a cross, red while the pointer is over it.
class DeleteButton : public QAbstractButton {
public:
    explicit DeleteButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(int(L::deleteColumnWidth), int(L::deleteColumnWidth));
        setCursor(Qt::PointingHandCursor);
    }
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double size = L::deleteSymbolSize;
        kit::drawSymbol(painter, L::deleteSymbol, QRectF((width() - size) / 2, (height() - size) / 2, size, size),
                        kit::color(L::deleteColor(hovered_)), L::deleteSymbolWeight);
    }
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }

private:
    void setHovered(bool hovered) {
        hovered_ = hovered;
        update();
    }
    bool hovered_ = false;
};

}  // namespace

// One entry's row, bound to a store index: every edit reads and writes the
// store through the model at that index.
class VocabularyPane::Row : public QWidget {
public:
    Row(VocabularyPaneModel& model, std::size_t index, const Animator& animator, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("vocabRow.%1").arg(index));
        auto* columns = columnsLayout(this, L::rowInsetVertical);
        heard_ = rules::plainField(L::heardPlaceholder, L::fieldRole, L::heardColor, this);
        heard_->setObjectName("heardField");
        connect(heard_, &QLineEdit::textEdited, this, [&model, index](const QString& text) { model.setFrom(index, text.toStdString()); });
        columns->addWidget(heard_, 1);
        written_ = rules::plainField(L::writtenPlaceholder, L::fieldRole, L::writtenColor, this);
        written_->setObjectName("writtenField");
        connect(written_, &QLineEdit::textEdited, this, [&model, index](const QString& text) { model.setTo(index, text.toStdString()); });
        columns->addWidget(written_, 1);
        wholeWord_ = new VeltoToggle(animator);
        wholeWord_->setObjectName("wholeWordToggle");
        connect(wholeWord_, &QAbstractButton::clicked, this, [&model, index](bool on) { model.setWholeWord(index, on); });
        columns->addWidget(cell(wholeWord_, L::switchColumnWidth, Qt::AlignHCenter, this));
        caseSensitive_ = new VeltoToggle(animator);
        caseSensitive_->setObjectName("caseSensitiveToggle");
        connect(caseSensitive_, &QAbstractButton::clicked, this, [&model, index](bool on) { model.setCaseSensitive(index, on); });
        columns->addWidget(cell(caseSensitive_, L::switchColumnWidth, Qt::AlignHCenter, this));
        hits_ = new kit::Label({}, L::hitsRole, L::hitsColor(0));
        hits_->setObjectName("hits");
        hits_->setHorizontalAlignment(Qt::AlignRight);
        hits_->setFixedWidth(int(L::hitsColumnWidth));
        columns->addWidget(cell(hits_, L::hitsColumnWidth, Qt::AlignRight, this));
        auto* remove = new DeleteButton(this);
        remove->setObjectName("deleteButton");
        connect(remove, &QAbstractButton::clicked, this, [&model, index] { model.deleteAt(index); });
        columns->addWidget(remove);
    }

    // Puts the stored values in; a field that already holds its value is
    // left alone, so typing there keeps its caret.
    void display(const VocabularyEntry& entry) {
        // Most refreshes change one entry of many: the others are left untouched.
        if (entry == shown_) return;
        redisplay(entry);
    }
    // Puts the stored values in also when they are the ones shown last: an edit
    // the store refused left the row showing it.
    void redisplay(const VocabularyEntry& entry) {
        shown_ = entry;
        rules::showText(heard_, entry.from);
        rules::showText(written_, entry.to);
        wholeWord_->setChecked(entry.wholeWord);
        caseSensitive_->setChecked(entry.caseSensitive);
        hits_->setText(std::to_string(entry.hits));
        hits_->setColor(L::hitsColor(entry.hits));
    }

private:
    std::optional<VocabularyEntry> shown_;
    QLineEdit* heard_;
    QLineEdit* written_;
    VeltoToggle* wholeWord_;
    VeltoToggle* caseSensitive_;
    kit::Label* hits_;
};

VocabularyPane::VocabularyPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      animator_(context.animator),
      model_(std::make_unique<VocabularyPaneModel>(context.vocabulary, context.services.alerts)) {
    setObjectName("vocabularyPane");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(int(L::headerButtonSpacing));
    auto* reset = new VeltoButton(L::resetTitle, std::string(L::resetSymbol), L::resetKind, L::headerButtonSize, buttons);
    reset->setObjectName("resetButton");
    connect(reset, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->resetToDefaults(); });
    buttonRow->addWidget(reset);
    auto* add = new VeltoButton(L::newTitle, std::string(L::newSymbol), L::newKind, L::headerButtonSize, buttons);
    add->setObjectName("newEntryButton");
    connect(add, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->addNew(); });
    buttonRow->addWidget(add);
    outer->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, buttons, this));

    auto* stats = new QWidget(this);
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(int(L::statsInsetHorizontal), int(L::statsInsetTop), int(L::statsInsetHorizontal),
                                 int(L::statsInsetBottom));
    statsRow->setSpacing(int(L::statsSpacing));
    auto* search = new rules::SearchField(L::search, stats);
    connect(search->field(), &QLineEdit::textEdited, model_.get(),
            [model = model_.get()](const QString& text) { model->setSearch(text.toStdString()); });
    statsRow->addWidget(search, 0, Qt::AlignVCenter);
    statsRow->addStretch(1);
    totals_ = new kit::Label({}, L::totalsRole, L::totalsColor, stats);
    totals_->setObjectName("totals");
    statsRow->addWidget(totals_, 0, Qt::AlignVCenter);
    outer->addWidget(stats);

    auto* scroll = rules::paneScrollArea(this);
    auto* content = scroll->widget();
    auto* frame = new QVBoxLayout(content);
    frame->setContentsMargins(int(L::cardInset), 0, int(L::cardInset), int(L::cardInset));
    card_ = new rules::RoundedBox(L::cardCornerRadius, L::cardFill, L::cardBorder, 1, content);
    card_->setObjectName("tableCard");
    auto* table = new QVBoxLayout(card_);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);
    table->addWidget(makeTableHeader(card_));
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    table->addLayout(rowsLayout_);
    table->addWidget(makeEmptyState(card_));
    frame->addWidget(card_);
    frame->addStretch(1);
    outer->addWidget(scroll, 1);

    connect(&context.vocabulary, &Vocabulary::entriesChanged, this, &VocabularyPane::refresh);
    connect(model_.get(), &VocabularyPaneModel::searchChanged, this, &VocabularyPane::refresh);
    connect(model_.get(), &VocabularyPaneModel::changeRefused, this, [this] {
        const auto& entries = model_->store().entries();
        for (std::size_t i = 0; i < rows_.size() && i < entries.size(); ++i) rows_[i]->redisplay(entries[i]);
    });
    refresh();
}

VocabularyPane::~VocabularyPane() = default;

QWidget* VocabularyPane::makeTableHeader(QWidget* parent) {
    auto* header = new TableHeader(parent);
    header->setObjectName("tableHeader");
    auto* columns = columnsLayout(header, L::headerInsetVertical);
    auto title = [&](const char* text, Qt::Alignment alignment) {
        auto* label = new kit::Label(text, L::headerRole, L::headerColor, header);
        label->setHorizontalAlignment(alignment);
        return label;
    };
    const auto& t = L::columnTitles;
    columns->addWidget(title(t[0], Qt::AlignLeft), 1);
    columns->addWidget(title(t[1], Qt::AlignLeft), 1);
    for (auto [text, width, alignment] :
         {std::tuple{t[2], L::switchColumnWidth, Qt::AlignHCenter}, std::tuple{t[3], L::switchColumnWidth, Qt::AlignHCenter},
          std::tuple{t[4], L::hitsColumnWidth, Qt::AlignRight}, std::tuple{t[5], L::deleteColumnWidth, Qt::AlignHCenter}}) {
        auto* label = title(text, alignment);
        label->setFixedWidth(int(width));
        columns->addWidget(label);
    }
    return header;
}

QWidget* VocabularyPane::makeEmptyState(QWidget* parent) {
    emptyState_ = new QWidget(parent);
    emptyState_->setObjectName("emptyState");
    auto* stack = new QVBoxLayout(emptyState_);
    const int inset = int(L::emptyInset);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(int(L::emptySpacing));
    stack->addWidget(new rules::SymbolView(L::emptySymbol, L::emptySymbolSize, L::emptySymbolColor, L::emptySymbolWeight, emptyState_), 0,
                     Qt::AlignHCenter);
    auto* text = new kit::Label(L::emptyText, L::emptyTextRole, L::emptyTextColor, emptyState_);
    text->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(text);
    return emptyState_;
}

std::vector<std::size_t> VocabularyPane::listedIndices() const {
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i]->isHidden()) listed.push_back(i);
    return listed;
}

void VocabularyPane::refresh() {
    const auto& entries = model_->store().entries();
    // Rows only ever grow in number: a row past the end of the store stays hidden.
    while (rows_.size() < entries.size()) {
        const std::size_t index = rows_.size();
        auto* row = new Row(*model_, index, animator_, card_);
        auto* divider = new rules::Hairline(L::dividerColor, L::dividerHeight, card_);
        divider->setObjectName(QStringLiteral("divider.%1").arg(index));
        rowsLayout_->addWidget(row);
        rowsLayout_->addWidget(divider);
        rows_.push_back(row);
        dividers_.push_back(divider);
    }
    const auto listed = model_->filteredIndices();
    std::vector<bool> shown(rows_.size(), false);
    for (std::size_t index : listed) shown[index] = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (shown[i]) rows_[i]->display(entries[i]);
        setShown(rows_[i], shown[i]);
        setShown(dividers_[i], shown[i] && i != listed.back());
    }
    emptyState_->setVisible(listed.empty());
    totals_->setText(model_->totalsText());
}

}  // namespace velto
