#include "velto/ui/settings/history/HistoryPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/kit/PaneHeaderLayout.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/TextView.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/RoundedBox.h"
#include "velto/ui/settings/history/HistoryRows.h"

namespace velto {

namespace {

using L = HistoryPaneLayout;

// Asks for the search's width and takes less in a narrow window.
class SearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override { return {int(L::searchWidth), QLineEdit::sizeHint().height()}; }
};

QHBoxLayout* row(QWidget* owner, double spacing, QMargins margins = {}) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(int(spacing));
    return layout;
}

QVBoxLayout* column(QWidget* owner, double spacing, QMargins margins = {}) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(int(spacing));
    return layout;
}

// The detail column: fits the shown transcript's card to the height it has.
class DetailColumn : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    void fitDetail() {
        if (auto* detail = qobject_cast<HistoryDetail*>(widget())) detail->fit(viewport()->size());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fitDetail();
    }
};

QMargins insets(double all) {
    return {int(all), int(all), int(all), int(all)};
}

kit::Label* textLabel(const std::string& content, const TextRole& role, Rgba color, QWidget* parent, const char* name = nullptr) {
    auto* label = new kit::Label(content, role, color, parent);
    if (name) label->setObjectName(name);
    return label;
}

}  // namespace

HistoryRow::HistoryRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("historyRow");
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* line = row(this, L::rowSpacing, {int(L::rowInsetX), int(L::rowInsetY), int(L::rowInsetX), int(L::rowInsetY)});

    auto* icon = new RoundedBox(L::iconRadius, VeltoStyle::bg3, VeltoStyle::line1, this);
    icon->setFixedSize(int(L::iconSize), int(L::iconSize));
    initial_ = textLabel("", L::initialRole, VeltoStyle::fg1, icon, "initial");
    row(icon, 0)->addWidget(initial_, 0, Qt::AlignCenter);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(int(L::rowColumnSpacing));
    auto* headline = new QHBoxLayout;
    headline->setSpacing(int(L::headlineSpacing));
    appName_ = textLabel("", L::appNameRole, VeltoStyle::fg0, this, "appName");
    headline->addWidget(appName_);
    headline->addStretch();
    relativeTime_ = textLabel("", L::timeRole, VeltoStyle::fg3, this, "relativeTime");
    headline->addWidget(relativeTime_);
    stack->addLayout(headline);
    text_ = textLabel("", L::rowTextRole, VeltoStyle::fg1, this, "text");
    text_->setLineLimit(std::size_t(L::rowTextLines));
    stack->addWidget(text_);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, int(L::footerTop), 0, 0);
    footer->setSpacing(int(L::footerSpacing));
    badge_ = new VeltoBadge("", VeltoBadgeTone::sonic, this);
    badge_->setObjectName("engineBadge");
    footer->addWidget(badge_);
    duration_ = textLabel("", L::footerRole, VeltoStyle::fg2, this, "duration");
    footer->addWidget(duration_);
    wpm_ = textLabel("", L::footerRole, VeltoStyle::fg3, this, "wpm");
    footer->addWidget(wpm_);
    footer->addStretch();
    stack->addLayout(footer);
    line->addLayout(stack, 1);
}

void HistoryRow::display(const TranscriptStore::Entry& entry, std::int64_t words, bool isSelected, const HistoryPaneModel& model) {
    id_ = entry.id;
    setSelected(isSelected);
    // Labels given their own text again change nothing; the times and the
    // engine are read afresh, as at every showing of the list.
    initial_->setText(HistoryTexts::appInitial(entry.appName));
    appName_->setText(entry.appName ? *entry.appName : L::noAppName);
    relativeTime_->setText(model.relativeTime(entry));
    text_->setText(entry.text.size() <= L::rowTextBytes ? entry.text : kit::leadingText(entry.text, L::rowTextBytes));
    badge_->setLabel(model.engineLabel());
    duration_->setText(HistoryTexts::durationLabel(entry.duration));
    const auto wpm = HistoryTexts::wpm(words, entry.duration);
    if (wpm >= 1) wpm_->setText(std::string(L::separator) + " " + L::wpmText(wpm));
    wpm_->setVisible(wpm >= 1);
}

void HistoryRow::setSelected(bool isSelected) {
    if (isSelected == isSelected_) return;
    isSelected_ = isSelected;
    update();
}

void HistoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isSelected_) {
        painter.fillRect(rect(), kit::color(L::selectedFill));
        painter.fillRect(QRectF(0, 0, L::selectionBarWidth, height()), kit::color(VeltoStyle::sonicAccent));
    }
    painter.fillRect(QRectF(0, height() - PaneMetrics::hairline, width(), PaneMetrics::hairline), kit::color(VeltoStyle::line1));
}

HistoryDetail::HistoryDetail(const TranscriptStore::Entry& entry, const HistoryPaneModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName("historyDetail");
    auto* stack = column(this, L::detailSpacing, insets(L::detailInset));

    auto* metadata = new QHBoxLayout;
    metadata->setSpacing(int(L::metadataSpacing));
    metadata->addWidget(textLabel(model.dateTimeText(entry), L::metadataDateRole, VeltoStyle::fg2, this, "dateTime"));
    metadata->addWidget(textLabel(L::separator, L::separatorRole, VeltoStyle::fg3, this));
    metadata->addWidget(textLabel(entry.appName ? *entry.appName : L::unknownApp, L::metadataAppRole, VeltoStyle::fg2, this, "appName"));
    metadata->addStretch();
    stack->addLayout(metadata);

    auto* card = new RoundedBox(L::cardRadius, VeltoStyle::bg2, VeltoStyle::line1, this);
    body_ = new kit::TextView(L::bodyRole, VeltoStyle::fg0, card);
    body_->setObjectName("bodyText");
    body_->setHeightLimit(0);  // until fitted: nothing is measured for a layout before then
    body_->setText(entry.text);
    column(card, 0, insets(L::bodyInset))->addWidget(body_);
    stack->addWidget(card);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(int(L::statsRowSpacing));
    const auto wpm = HistoryTexts::wpm(entry.text, entry.duration);
    const std::pair<const char*, std::string> stats[] = {
        {L::engineStat, model.engineLabel()},
        {L::durationStat, HistoryTexts::durationLabel(entry.duration)},
        {L::wordsStat, std::to_string(HistoryTexts::wordCount(entry.text))},
        {L::speedStat, wpm >= 1 ? L::wpmText(wpm) : L::noSpeed},
    };
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(int(L::statCellSpacing));
        cell->addWidget(textLabel(PaneHeaderLayout::eyebrowText(stats[i].first), L::statLabelRole, VeltoStyle::fg3, this));
        cell->addWidget(textLabel(stats[i].second, L::statValueRole, VeltoStyle::fg0, this, stats[i].first));
        grid->addLayout(cell, i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(int(L::buttonSpacing));
    auto* copy = new VeltoButton(L::copyTitle, std::string(L::copySymbol), VeltoBtnKind::secondary, VeltoBtnSize::md, this);
    copy->setObjectName("copyButton");
    connect(copy, &QAbstractButton::clicked, this, &HistoryDetail::copyRequested);
    auto* remove = new VeltoButton(L::deleteTitle, std::string(L::deleteSymbol), VeltoBtnKind::danger, VeltoBtnSize::md, this);
    remove->setObjectName("deleteButton");
    connect(remove, &QAbstractButton::clicked, this, &HistoryDetail::deleteRequested);
    buttons->addWidget(copy);
    buttons->addWidget(remove);
    buttons->addStretch();
    stack->addLayout(buttons);

    auto* post = new RoundedBox(L::cardRadius, L::postFill, VeltoStyle::line1, this);
    post->setObjectName("postProcessingCard");
    auto* postColumn = column(post, L::postSpacing, insets(L::postInset));
    postColumn->addWidget(textLabel(L::postTitle, L::statLabelRole, VeltoStyle::fg3, post));
    auto* postText = textLabel(L::postText, L::postTextRole, VeltoStyle::fg1, post);
    postText->setLineLimit(0);
    postColumn->addWidget(postText);
    stack->addWidget(post);
    stack->addStretch();
}

void HistoryDetail::fit(QSize column) {
    const int bodyWidth = column.width() - int(2 * (L::detailInset + L::bodyInset));
    const int others = layout()->totalHeightForWidth(column.width()) - body_->heightForWidth(bodyWidth);
    body_->setHeightLimit(std::max(body_->lineHeight(L::bodyMinimumLines), column.height() - others));
}

FilterChip::FilterChip(std::string label, bool isActive, QWidget* parent)
    : QAbstractButton(parent), label_(std::move(label)), isActive_(isActive) {
    setText(QString::fromStdString(label_));  // for accessibility and lookups
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterChip::sizeHint() const {
    return {int(std::ceil(kit::textWidth(label_, L::chipRole) + 2 * L::chipInsetX)),
            int(std::ceil(kit::lineMetrics(L::chipRole).height + 2 * L::chipInsetY))};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Rgba fill = isActive_ ? L::chipActiveFill : hovered_ ? L::chipHoverFill : Rgba::clear();
    painter.fillPath(kit::capsule(rect()), kit::color(fill));
    kit::strokeBorder(painter, rect(), height() / 2.0, PaneMetrics::hairline, kit::color(VeltoStyle::line1));
    kit::drawTextLine(painter, {L::chipInsetX, L::chipInsetY}, label_, L::chipRole,
                      kit::color(isActive_ ? VeltoStyle::fg0 : VeltoStyle::fg2));
}

void FilterChip::setActive(bool isActive) {
    if (isActive == isActive_) return;
    isActive_ = isActive;
    update();
}

void FilterChip::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterChip::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

HistoryPane::HistoryPane(const SettingsPaneContext& context, QWidget* parent) : HistoryPane(context, HistoryCalendar(), parent) {}

HistoryPane::HistoryPane(const SettingsPaneContext& context, HistoryCalendar calendar, QWidget* parent)
    : QWidget(parent),
      timers_(context.services.timers),
      model_(std::make_unique<HistoryPaneModel>(context.transcripts, context.services, std::move(calendar))) {
    setObjectName("historyPane");
    auto* stack = column(this, 0);

    auto* trailing = new QWidget;
    auto* clear = new VeltoButton(L::clearAllTitle, std::string(L::clearAllSymbol), VeltoBtnKind::ghost, VeltoBtnSize::md, trailing);
    clear->setObjectName("clearAllButton");
    row(trailing, L::headerButtonSpacing)->addWidget(clear);
    connect(clear, &QAbstractButton::clicked, this, [this] { model_->clearAll(); });
    auto* header = new PaneHeader(model_->eyebrow(), L::title, std::string(L::subtitle), trailing, this);
    eyebrow_ = header->findChild<kit::Label*>("eyebrow");
    stack->addWidget(header);

    auto* filterRow = new QWidget(this);
    auto* filters = row(filterRow, L::filterRowSpacing,
                        {int(L::filterRowInsetX), int(L::filterRowTop), int(L::filterRowInsetX), int(L::filterRowBottom)});
    for (HistoryFilter filter : allHistoryFilters) {
        auto* chip = new FilterChip(std::string(chipLabel(filter)), model_->filter() == filter, filterRow);
        chip->setObjectName(QString::fromUtf8(rawValue(filter).data(), qsizetype(rawValue(filter).size())));
        connect(chip, &FilterChip::clicked, this, [this, filter] { model_->setFilter(filter); });
        filters->addWidget(chip);
        chips_.emplace_back(filter, chip);
    }
    filters->addStretch();
    auto* searchBox = new RoundedBox(L::searchRadius, L::searchFill, VeltoStyle::line1, filterRow);
    searchBox->setFixedHeight(int(L::searchHeight));
    auto* searchRow = row(searchBox, L::searchSpacing, {int(L::searchInsetX), 0, int(L::searchInsetX), 0});
    searchRow->addWidget(new SymbolView(L::searchSymbol, L::searchSymbolSize, VeltoStyle::fg3, FontWeight::regular, searchBox));
    search_ = new SearchField(searchBox);
    search_->setObjectName("searchField");
    search_->setPlaceholderText(L::searchPlaceholder);
    search_->setFrame(false);
    search_->setFont(kit::font(L::searchRole));
    search_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    search_->setMinimumWidth(int(L::searchMinimumWidth));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = search_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, kit::color(VeltoStyle::fg0));
    search_->setPalette(palette);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& typed) { model_->setSearch(typed.toStdString()); });
    searchRow->addWidget(search_);
    filters->addWidget(searchBox);
    metric_ = textLabel("", L::metricRole, VeltoStyle::fg3, filterRow, "metric");
    metric_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // a count cut short says nothing
    filters->addWidget(metric_);
    stack->addWidget(filterRow);

    content_ = new QStackedWidget(this);
    auto* empty = new QWidget(content_);
    auto* emptyColumn = column(empty, L::emptySpacing);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new SymbolView(L::emptySymbol, L::emptySymbolSize, VeltoStyle::fg3, FontWeight::light, empty), 0,
                           Qt::AlignHCenter);
    emptyText_ = textLabel("", L::emptyRole, VeltoStyle::fg2, empty, "emptyText");
    emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    content_->addWidget(empty);

    auto* columns = new QWidget(content_);
    auto* columnsRow = row(columns, 0);
    rows_ = std::make_unique<HistoryRows>(
        *model_, [this](const platform::sys::Uuid& id) { model_->select(id); }, [this] { unsettled(); });
    list_ = new kit::LazyList(*rows_, columns);
    list_->setObjectName("listColumn");
    columnsRow->addWidget(list_, 1);
    auto* rule = new RoundedBox(0, VeltoStyle::line1, std::nullopt, columns);
    rule->setFixedWidth(int(PaneMetrics::hairline));
    columnsRow->addWidget(rule);
    auto* detailScroll = new DetailColumn(columns);
    detailScroll->setObjectName("detailColumn");
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    kit::styleScrollBars(*detailScroll);
    detailScroll->setFixedWidth(int(L::detailWidth));
    QPalette detailPalette = detailScroll->palette();
    detailPalette.setColor(QPalette::Window, kit::color(L::detailBackground));
    detailScroll->setPalette(detailPalette);
    detailScroll->setAutoFillBackground(true);
    detailColumn_ = detailScroll;
    // The detail built again for another transcript leaves the focus in its column meanwhile.
    kit::holdFocusInside(*detailColumn_);
    columnsRow->addWidget(detailScroll);
    content_->addWidget(columns);
    stack->addWidget(content_, 1);

    connect(model_.get(), &HistoryPaneModel::changed, this, &HistoryPane::sync);
    connect(model_.get(), &HistoryPaneModel::selectedIDChanged, this, &HistoryPane::selectionChanged);
    sync();
}

HistoryPane::~HistoryPane() = default;

void HistoryPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (listStale_) list_->reload();
    listStale_ = false;
    if (content_->currentIndex() != 1) return;
    model_->listShown();
    showDetail();
}

void HistoryPane::sync() {
    if (eyebrow_) eyebrow_->setText(PaneHeaderLayout::eyebrowText(model_->eyebrow()));
    for (auto [filter, chip] : chips_) chip->setActive(model_->filter() == filter);
    metric_->setText(model_->metricLabel());
    const bool listing = !model_->listed().empty(), wasListing = content_->currentIndex() == 1;
    if (!listing) emptyText_->setText(model_->emptyText());
    kit::showPage(*content_, listing ? 1 : 0);
    // The list, the show step and the detail wait for the pane to show, when
    // the list knows its width: every row is placed once.
    listStale_ = !isVisible();
    if (listStale_) return;
    // The rows in view keep their widgets by id and are shown again; none is made for the rest.
    list_->reload();
    if (listing && !wasListing) model_->listShown();
    showDetail();
}

void HistoryPane::unsettled() {
    settledTo_ = 0;  // the positions may have changed
    scheduleSettling();
}

void HistoryPane::scheduleSettling() {
    if (settling_) return;
    QPointer<HistoryPane> self(this);
    settling_ = timers_.schedule(std::chrono::milliseconds(0), [self] {
        if (self) self->settleRows();
    });
}

void HistoryPane::settleRows() {
    settling_.reset();
    // A few at a time: each costs what laying out a row's text does.
    constexpr std::size_t measuredAtOnce = 16;
    for (std::size_t position : rows_->settle(settledTo_, measuredAtOnce)) list_->reloadRow(position);
    if (settledTo_ < rows_->rowCount()) scheduleSettling();
}

void HistoryPane::selectionChanged() {
    list_->redisplayRows();
    if (isVisible()) showDetail();
}

void HistoryPane::showDetail() {
    const TranscriptStore::Entry* shown = model_->shownEntry();
    if (shown ? detailEntry_ == *shown : !detailEntry_) return;
    // The keyboard goes to the same control of the next transcript's detail.
    std::optional<kit::EntryFocus> place;
    if (QWidget* old = detailColumn_->widget()) place.emplace(*old, *detailColumn_);
    // The detail whose button got here may go: later.
    if (QWidget* old = detailColumn_->takeWidget()) old->deleteLater();
    detailEntry_.reset();
    if (!shown) {
        if (place) place->restore(nullptr);
        return;
    }
    detailEntry_ = *shown;
    auto* detail = new HistoryDetail(*detailEntry_, *model_);
    connect(detail, &HistoryDetail::copyRequested, this, [this] {
        if (detailEntry_) model_->copy(*detailEntry_);
    });
    connect(detail, &HistoryDetail::deleteRequested, this, [this] {
        if (detailEntry_) model_->remove(*detailEntry_);
    });
    detail->fit(detailColumn_->viewport()->size());  // before its first layout, which measures the text up to the limit
    detailColumn_->setWidget(detail);
    if (place) place->restore(detail);
}

}  // namespace velto
