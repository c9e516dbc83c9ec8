#include "velto/ui/settings/vocabulary/VocabularyPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "velto/core/Vocabulary.h"
#include "velto/core/kit/PaneMetrics.h"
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

// The row's delete button: a cross, red while the pointer is over it (Space
// deletes at once).
class DeleteButton : public QAbstractButton {
public:
    explicit DeleteButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(int(L::deleteColumnWidth), int(L::deleteColumnWidth));
        setFocusPolicy(Qt::TabFocus);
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

// One entry's row. It shows whichever entry the table gives it, and every
// edit reads and writes the store through the model at that entry's index.
class VocabularyPane::Row : public QWidget {
public:
    Row(VocabularyPaneModel& model, const Animator& animator, QWidget* parent) : QWidget(parent) {
        auto* columns = columnsLayout(this, L::rowInsetVertical);
        heard_ = rules::plainField(L::heardPlaceholder, L::fieldRole, L::heardColor, this);
        heard_->setObjectName("heardField");
        connect(heard_, &QLineEdit::textEdited, this, [this, &model](const QString& text) { model.setFrom(index_, text.toStdString()); });
        columns->addWidget(heard_, 1);
        written_ = rules::plainField(L::writtenPlaceholder, L::fieldRole, L::writtenColor, this);
        written_->setObjectName("writtenField");
        connect(written_, &QLineEdit::textEdited, this, [this, &model](const QString& text) { model.setTo(index_, text.toStdString()); });
        columns->addWidget(written_, 1);
        wholeWord_ = new VeltoToggle(animator);
        wholeWord_->setObjectName("wholeWordToggle");
        connect(wholeWord_, &QAbstractButton::clicked, this, [this, &model](bool on) { model.setWholeWord(index_, on); });
        columns->addWidget(cell(wholeWord_, L::switchColumnWidth, Qt::AlignHCenter, this));
        caseSensitive_ = new VeltoToggle(animator);
        caseSensitive_->setObjectName("caseSensitiveToggle");
        connect(caseSensitive_, &QAbstractButton::clicked, this, [this, &model](bool on) { model.setCaseSensitive(index_, on); });
        columns->addWidget(cell(caseSensitive_, L::switchColumnWidth, Qt::AlignHCenter, this));
        hits_ = new kit::Label({}, L::hitsRole, L::hitsColor(0));
        hits_->setObjectName("hits");
        hits_->setHorizontalAlignment(Qt::AlignRight);
        hits_->setFixedWidth(int(L::hitsColumnWidth));
        columns->addWidget(cell(hits_, L::hitsColumnWidth, Qt::AlignRight, this));
        auto* remove = new DeleteButton(this);
        remove->setObjectName("deleteButton");
        connect(remove, &QAbstractButton::clicked, this, [this, &model] { model.deleteAt(index_); });
        columns->addWidget(remove);
    }

    // Puts the entry now at that store index in; a field that already holds
    // its value is left alone, so typing there keeps its caret.
    void display(std::size_t index, const VocabularyEntry& entry) {
        if (index != index_ || objectName().isEmpty()) {
            index_ = index;
            setObjectName(QStringLiteral("vocabRow.%1").arg(index));
        }
        // Most changes are to one entry of many: the other rows stay as they are.
        if (entry == shown_) return;
        shown_ = entry;
        rules::showText(heard_, entry.from);
        rules::showText(written_, entry.to);
        wholeWord_->setChecked(entry.wholeWord);
        caseSensitive_->setChecked(entry.caseSensitive);
        hits_->setText(std::to_string(entry.hits));
        hits_->setColor(L::hitsColor(entry.hits));
    }
    // The next display puts every value in: an edit the store refused left
    // the row showing it.
    void forget() { shown_.reset(); }

private:
    std::size_t index_ = 0;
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
    connect(reset, &QAbstractButton::clicked, this, [this] {
        if (model_->resetToDefaults()) table_->entriesReplaced();
    });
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

    {
        // Every row is built alike: one measured stands for them all.
        Row probe(*model_, animator_, nullptr);
        rowHeight_ = probe.sizeHint().height();
    }
    table_ = new kit::LazyList(*this, this);
    table_->setObjectName("table");
    const int inset = int(L::cardInset);
    table_->setContentMargins({inset, 0, inset, inset});
    table_->setSeparator(int(L::dividerHeight), L::dividerColor);
    table_->setBackdrop([](QPainter& painter, const QRectF& card) {
        painter.fillPath(kit::roundedRect(card, L::cardCornerRadius), kit::color(L::cardFill));
        kit::strokeBorder(painter, card, L::cardCornerRadius, PaneMetrics::hairline, kit::color(L::cardBorder));
    });
    table_->setHeader(makeTableHeader());
    table_->setEmptyState(makeEmptyState());
    outer->addWidget(table_, 1);

    connect(model_.get(), &VocabularyPaneModel::entriesChanged, this, &VocabularyPane::refresh);
    connect(model_.get(), &VocabularyPaneModel::entryEdited, this, &VocabularyPane::refreshEntry);
    connect(model_.get(), &VocabularyPaneModel::searchChanged, this, &VocabularyPane::refresh);
    connect(model_.get(), &VocabularyPaneModel::changeRefused, this, [this] {
        for (QWidget* row : table_->builtRows()) static_cast<Row*>(row)->forget();
        table_->redisplayRows();
    });
    refresh();
}

VocabularyPane::~VocabularyPane() = default;

QWidget* VocabularyPane::makeTableHeader() {
    auto* header = new TableHeader(this);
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

QWidget* VocabularyPane::makeEmptyState() {
    auto* emptyState = new QWidget(this);
    emptyState->setObjectName("emptyState");
    auto* stack = new QVBoxLayout(emptyState);
    const int inset = int(L::emptyInset);
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(int(L::emptySpacing));
    stack->addWidget(new rules::SymbolView(L::emptySymbol, L::emptySymbolSize, L::emptySymbolColor, L::emptySymbolWeight, emptyState), 0,
                     Qt::AlignHCenter);
    auto* text = new kit::Label(L::emptyText, L::emptyTextRole, L::emptyTextColor, emptyState);
    text->setHorizontalAlignment(Qt::AlignHCenter);
    stack->addWidget(text);
    return emptyState;
}

std::vector<std::size_t> VocabularyPane::listedIndices() const {
    std::vector<std::size_t> listed(listedCount_);
    for (std::size_t position = 0; position < listedCount_; ++position) listed[position] = indexAt(position);
    return listed;
}

kit::LazyList::RowId VocabularyPane::rowId(std::size_t position) const {
    return model_->store().entries()[indexAt(position)].id;
}

QWidget* VocabularyPane::makeRow(QWidget* parent) {
    return new Row(*model_, animator_, parent);
}

void VocabularyPane::showRow(QWidget& row, std::size_t position) {
    const std::size_t index = indexAt(position);
    static_cast<Row&>(row).display(index, model_->store().entries()[index]);
}

void VocabularyPane::refresh() {
    // The listed indices tell a change of the list from changes inside
    // entries, which the built rows alone take up (the table reloads itself
    // when entries moved under the same indices: a swap, a reset).
    bool changed = false;
    if (model_->search().empty()) {
        const std::size_t count = model_->store().entries().size();
        changed = !listsAll_ || count != listedCount_;
        listsAll_ = true;
        found_ = {};
        listedCount_ = count;
    } else {
        auto found = model_->filteredIndices();
        changed = listsAll_ || found != found_;
        listsAll_ = false;
        found_ = std::move(found);
        listedCount_ = found_.size();
    }
    if (changed)
        table_->reload();
    else
        table_->redisplayRows();
    totals_->setText(model_->totalsText());
}

void VocabularyPane::refreshEntry(std::size_t index) {
    // One entry's fields changed: its row alone shows them, unless the change
    // takes it into or out of the search.
    if (listsAll_) {
        table_->reloadRow(index);
        return;
    }
    const auto at = std::ranges::lower_bound(found_, index);
    const bool listed = at != found_.end() && *at == index;
    if (listed != model_->matches(index))
        refresh();
    else if (listed)
        table_->reloadRow(std::size_t(at - found_.begin()));
}

}  // namespace velto
