#include "velto/ui/settings/benchmark/BenchmarkPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velto/core/EnginePreference.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/benchmark/BenchmarkPaneLayout.h"
#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"
#include "velto/core/settings/engines/EngineModelFiles.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoCard.h"
#include "velto/ui/settings/SettingsPaneParts.h"
#include "velto/ui/settings/benchmark/BenchmarkShapes.h"
#include "velto/ui/settings/benchmark/ResultRow.h"

namespace velto {

namespace {

using L = BenchmarkPaneLayout;

template <class Layout>
Layout* stack(Layout* layout, double spacing, double margin = 0) {
    const int inset = int(margin);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(int(spacing));
    return layout;
}

RoundedShape* box(const char* name, Rgba fill, Rgba border, double radius, double borderWidth, QWidget* parent) {
    auto* shape =
        new RoundedShape({.cornerRadius = radius, .fill = fill, .border = border, .borderWidth = borderWidth, .symbol = {}}, parent);
    shape->setObjectName(name);
    shape->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return shape;
}

QWidget* symbol(const char* name, double size, Rgba color, QWidget* parent) {
    auto* shape = new RoundedShape({.symbol = name, .symbolSize = size, .symbolColor = color}, parent);
    shape->setFixedSize(int(size), int(size));
    return shape;
}

QWidget* makeInterpretationCard(QWidget* parent) {
    auto* card = box("interpretationCard", L::noteFill, L::noteBorder, L::noteCornerRadius, L::noteBorderWidth, parent);
    auto* column = stack(new QVBoxLayout(card), L::noteSpacing, L::noteInset);
    auto* header = stack(new QHBoxLayout, L::noteHeaderSpacing);
    header->addWidget(symbol(L::noteSymbol, L::noteSymbolSize, L::noteSymbolColor, card));
    header->addWidget(new kit::Label(L::noteTitle, L::noteTitleRole, L::noteTitleColor, card));
    header->addStretch(1);
    column->addLayout(header);
    auto* text = new kit::Label(L::noteText, L::noteTextRole, L::noteTextColor, card);
    text->setLineLimit(0);
    column->addWidget(text, 0, Qt::AlignTop);
    return card;
}

}  // namespace

BenchmarkPane::BenchmarkPane(const SettingsPaneContext& context, QWidget* parent) : QWidget(parent), animator_(context.animator) {
    setObjectName("benchmarkPane");
    const SettingsServices& services = context.services;
    // The services outlive every run, which may outlive the pane.
    std::shared_ptr<platform::desktop::TimerScheduler> timers(std::shared_ptr<void>(), &services.timers);
    model_ = std::make_unique<BenchmarkPaneModel>(BenchmarkPaneModel::Services{
        .makeRecorder = services.benchmarkRecorder,
        .makeEngine = [](EnginePreference engine) { return makeEngine(engine); },
        .isInstalled = EngineModelFiles::isPresent,
        .timers = timers,
        .clock = services.monotonicClock,
    });

    auto* column = stack(new QVBoxLayout(this), 0);
    column->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, nullptr, this));
    const auto [scroll, content] = makePaneScroll(this);
    auto* sections = stack(new QVBoxLayout(content), L::contentSpacing, L::contentInset);
    sections->addWidget(makeSampleCard(content));

    runRow_ = new QWidget(content);
    runRow_->setObjectName("runRow");
    auto* runLine = stack(new QHBoxLayout(runRow_), 0);
    runButton_ = new VeltoButton({}, std::nullopt, VeltoBtnKind::primary, VeltoBtnSize::md, runRow_);
    runButton_->setObjectName("runButton");
    connect(runButton_, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->runBenchmark(); });
    runLine->addStretch(1);
    runLine->addWidget(runButton_);
    runLine->addStretch(1);
    sections->addWidget(runRow_);

    sections->addWidget(makeErrorBanner(content));
    sections->addWidget(makeResultsList(content));
    sections->addWidget(makeInterpretationCard(content));
    sections->addStretch(1);
    column->addWidget(scroll, 1);

    connect(model_.get(), &BenchmarkPaneModel::changed, this, &BenchmarkPane::sync);
    sync();
}

BenchmarkPane::~BenchmarkPane() = default;

QWidget* BenchmarkPane::makeSampleCard(QWidget* parent) {
    auto* inside = new QWidget;
    auto* row = stack(new QHBoxLayout(inside), L::sampleRowSpacing);
    sampleIcon_ = new RoundedShape({}, inside);
    sampleIcon_->setObjectName("sampleIcon");
    sampleIcon_->setFixedSize(int(L::sampleIconSize), int(L::sampleIconSize));
    row->addWidget(sampleIcon_, 0, Qt::AlignVCenter);
    auto* texts = stack(new QVBoxLayout, L::sampleTextSpacing);
    texts->addWidget(new PaneSectionLabel(L::sampleLabel, inside));
    sampleStatus_ = new kit::Label({}, L::sampleStatusRole, VeltoStyle::fg2, inside);
    sampleStatus_->setObjectName("sampleStatus");
    texts->addWidget(sampleStatus_);
    row->addLayout(texts, 1);
    sampleButton_ = new VeltoButton({}, std::nullopt, VeltoBtnKind::primary, VeltoBtnSize::sm, inside);
    sampleButton_->setObjectName("sampleButton");
    connect(sampleButton_, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->recordSample(); });
    row->addWidget(sampleButton_, 0, Qt::AlignVCenter);
    auto* card = new VeltoCard(inside, L::sampleCardPadding, parent);
    card->setObjectName("sampleCard");
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

QWidget* BenchmarkPane::makeErrorBanner(QWidget* parent) {
    errorBanner_ = box("errorBanner", L::errorFill, L::errorBorder, L::errorCornerRadius, L::errorBorderWidth, parent);
    auto* row = stack(new QHBoxLayout(errorBanner_), L::errorSpacing, L::errorPadding);
    row->addWidget(symbol(L::errorSymbol, L::errorSymbolSize, L::errorSymbolColor, errorBanner_), 0, Qt::AlignTop);
    auto* texts = stack(new QVBoxLayout, L::errorTextSpacing);
    texts->addWidget(new kit::Label(L::errorTitle, L::errorTitleRole, L::errorTitleColor, errorBanner_));
    // Selectable: the user may copy the error to report it.
    errorMessage_ = makeSelectableMessage(L::errorMessageRole, L::errorMessageColor, errorBanner_);
    errorMessage_->setObjectName("errorMessage");
    texts->addWidget(errorMessage_);
    row->addLayout(texts, 1);
    auto* close = new SymbolButton(L::errorCloseSymbol, L::errorCloseSize, L::errorCloseColor, errorBanner_);
    close->setObjectName("errorCloseButton");
    connect(close, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->clearError(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return errorBanner_;
}

QWidget* BenchmarkPane::makeResultsList(QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName("resultsList");
    auto* column = stack(new QVBoxLayout(list), L::resultsSpacing);
    column->addWidget(new PaneSectionLabel(L::resultsLabel, list));
    auto* rows = stack(new QVBoxLayout, L::resultRowsSpacing);
    for (const BenchmarkPaneModel::Row& row : model_->rows()) {
        rows_.push_back(new ResultRow(row, model_->sampleDuration(), animator_, list));
        rows->addWidget(rows_.back());
    }
    column->addLayout(rows);
    return list;
}

void BenchmarkPane::sync() {
    const BenchmarkPaneModel& model = *model_;
    const bool hasSample = model.sampleURL().has_value();
    const bool recording = model.phase().isRecording();
    sampleIcon_->setLook({.cornerRadius = L::sampleIconCornerRadius,
                          .fill = hasSample ? Fill(VeltoStyle::sonic) : Fill(L::sampleIconFill),
                          .border = L::sampleIconBorder,
                          .borderWidth = L::sampleIconBorderWidth,
                          .symbol = recording ? L::recordingSymbol : L::idleSymbol,
                          .symbolSize = L::sampleSymbolSize,
                          .symbolColor = hasSample ? L::sampleSymbolColorWithSample : L::sampleSymbolColor,
                          .symbolWeight = L::sampleSymbolWeight});
    sampleStatus_->setText(model.sampleStatusText());
    sampleStatus_->setColor(L::sampleStatusColor(model));

    sampleButton_->setKind(model.sampleButtonIsPrimary() ? VeltoBtnKind::primary : VeltoBtnKind::secondary);
    sampleButton_->setTitle(model.sampleButtonTitle());
    sampleButton_->setSystemImage(recording ? std::nullopt : std::optional<std::string>(L::sampleButtonSymbol));
    sampleButton_->setEnabled(model.buttonsEnabled());

    runRow_->setVisible(hasSample);
    runButton_->setTitle(model.runButtonTitle());
    const bool benchmarking = model.phase().kind == BenchmarkPaneModel::Phase::Kind::benchmarking;
    runButton_->setSystemImage(benchmarking ? std::nullopt : std::optional<std::string>(L::runButtonSymbol));
    runButton_->setEnabled(model.buttonsEnabled());

    const auto& error = model.errorMessage();
    errorMessage_->setText(error ? QString::fromStdString(*error) : QString());
    errorBanner_->setVisible(error.has_value());

    for (std::size_t index = 0; index < rows_.size(); ++index) rows_[index]->setRow(model.rows()[index], model.sampleDuration());
}

}  // namespace velto
