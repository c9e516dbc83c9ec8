#include "velto/ui/settings/engines/EnginesPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "velto/core/EngineState.h"
#include "velto/core/kit/StatGlossary.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/engines/EnginesPaneLayout.h"
#include "velto/core/settings/engines/EnginesPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoCard.h"
#include "velto/ui/settings/SettingsPaneParts.h"
#include "velto/ui/settings/engines/EngineCardView.h"

namespace velto {

namespace {

using L = EnginesPaneLayout;

// The rounded box of the statistics key, the help and the error.
class Box : public QWidget {
public:
    Box(const char* name, Rgba fill, Rgba border, QWidget* parent) : QWidget(parent), fill_(fill), border_(border) {
        setObjectName(name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.fillPath(kit::roundedRect(bounds, L::boxCornerRadius), kit::color(fill_));
        kit::strokeBorder(painter, bounds, L::boxCornerRadius, L::boxBorderWidth, kit::color(border_));
    }

private:
    Rgba fill_, border_;
};

// A symbol filling a square of its size.
class SymbolView : public QWidget {
public:
    SymbolView(std::string symbol, double size, Rgba color, QWidget* parent, FontWeight weight = FontWeight::regular)
        : QWidget(parent), symbol_(std::move(symbol)), color_(color), weight_(weight) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawSymbol(painter, symbol_, rect(), kit::color(color_), weight_);
    }

private:
    std::string symbol_;
    Rgba color_;
    FontWeight weight_;
};

// The banner's square: sparkles on the sonic gradient.
class BannerTile : public QWidget {
public:
    explicit BannerTile(QWidget* parent) : QWidget(parent) { setFixedSize(int(L::bannerTileSize), int(L::bannerTileSize)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.fillPath(kit::roundedRect(bounds, L::bannerTileCornerRadius), kit::gradient(VeltoStyle::sonic, bounds));
        const double size = L::bannerSymbolSize;
        kit::drawSymbol(painter, L::bannerSymbol, QRectF((width() - size) / 2, (height() - size) / 2, size, size),
                        kit::color(L::bannerSymbolColor), L::bannerSymbolWeight);
    }
};

// The error card's close button: the symbol alone.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName("errorCloseButton");
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(int(L::errorCloseSize), int(L::errorCloseSize));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawSymbol(painter, L::errorCloseSymbol, rect(), kit::color(L::errorCloseColor));
    }
};

kit::Label* label(std::string text, const TextRole& role, Rgba color, QWidget* parent, bool wraps = false) {
    auto* label = new kit::Label(std::move(text), role, color, parent);
    if (wraps) label->setLineLimit(0);
    return label;
}

QBoxLayout* stack(QBoxLayout* layout, double spacing, double margin = 0) {
    const int inset = int(margin);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(int(spacing));
    return layout;
}

// A header line of a box: the info symbol and a title.
QHBoxLayout* boxHeader(const char* title, QWidget* parent) {
    auto* header = static_cast<QHBoxLayout*>(stack(new QHBoxLayout, L::boxHeaderSpacing));
    header->addWidget(new SymbolView(L::infoSymbol, L::infoSymbolSize, L::infoSymbolColor, parent));
    header->addWidget(label(title, L::boxTitleRole, L::boxTitleColor, parent));
    return header;
}

QWidget* makeStatKeyCard(QWidget* parent) {
    auto* card = new Box("statKeyCard", L::boxFill, L::boxBorder, parent);
    auto* column = stack(new QVBoxLayout(card), L::statKeySpacing, L::boxInset);
    auto* header = boxHeader(L::statKeyTitle, card);
    header->addWidget(label(L::statKeyHint, L::statKeyHintRole, L::statKeyHintColor, card));
    header->addStretch(1);
    column->addLayout(header);
    auto* rows = stack(new QVBoxLayout, L::statKeyRowsSpacing);
    for (const char* key : L::statKeys) {
        auto* row = stack(new QHBoxLayout, L::statKeyRowSpacing);
        auto* keyLabel = label(key, L::statKeyRole, L::statKeyColor, card);
        keyLabel->setFixedWidth(int(L::statKeyWidth));
        row->addWidget(keyLabel, 0, Qt::AlignTop);
        row->addWidget(label(StatGlossary::definition(key), L::boxTextRole, L::boxTextColor, card, true), 1, Qt::AlignTop);
        rows->addLayout(row);
    }
    column->addLayout(rows);
    return card;
}

QWidget* makeHelpCard(QWidget* parent) {
    auto* card = new Box("helpCard", L::boxFill, L::boxBorder, parent);
    auto* column = stack(new QVBoxLayout(card), L::helpSpacing, L::boxInset);
    auto* header = boxHeader(L::helpTitle, card);
    header->addStretch(1);
    column->addLayout(header);
    // Aligned, so that the wrapped lines decide its height.
    column->addWidget(label(L::helpText, L::boxTextRole, L::boxTextColor, card, true), 0, Qt::AlignTop);
    return card;
}

}  // namespace

EnginesPane::EnginesPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      engineState_(context.engineState),
      model_(std::make_unique<EnginesPaneModel>(context.engineState, context.services.engineDownloads, context.services.alerts)) {
    setObjectName("enginesPane");
    auto* column = stack(new QVBoxLayout(this), 0);
    column->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, nullptr, this));

    const auto [scroll, content] = makePaneScroll(this);
    auto* sections = stack(new QVBoxLayout(content), L::contentSpacing, L::contentInset);
    sections->addWidget(makeBanner(content));
    sections->addWidget(makeStatKeyCard(content));
    sections->addWidget(makeEnginesList(content, context));
    sections->addWidget(makeHelpCard(content));
    sections->addWidget(makeErrorCard(content));
    sections->addStretch(1);
    column->addWidget(scroll, 1);

    connect(model_.get(), &EnginesPaneModel::modelStatusChanged, this, &EnginesPane::syncCards);
    connect(model_.get(), &EnginesPaneModel::downloadErrorChanged, this, &EnginesPane::syncError);
    for (auto signal : {&EngineState::liveChanged, &EngineState::selectedChanged, &EngineState::pendingChanged}) {
        connect(&engineState_, signal, this, &EnginesPane::syncBanner);
        connect(&engineState_, signal, this, &EnginesPane::syncCards);
    }
    syncBanner();
    syncCards();
    syncError();
}

EnginesPane::~EnginesPane() = default;

QWidget* EnginesPane::makeBanner(QWidget* parent) {
    auto* inside = new QWidget;
    auto* row = stack(new QHBoxLayout(inside), L::bannerSpacing);
    row->addWidget(new BannerTile(inside), 0, Qt::AlignVCenter);
    auto* texts = stack(new QVBoxLayout, L::bannerTextSpacing);
    bannerTitle_ = label({}, L::bannerTitleRole, L::bannerTitleColor, inside);
    bannerTitle_->setObjectName("bannerTitle");
    bannerSubtitle_ = label({}, L::bannerSubtitleRole, L::bannerSubtitleColor, inside, true);
    bannerSubtitle_->setObjectName("bannerSubtitle");
    texts->addWidget(bannerTitle_);
    texts->addWidget(bannerSubtitle_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    auto* banner = new VeltoCard(inside, L::bannerPadding, parent);
    banner->setObjectName("activeBanner");
    banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return banner;
}

QWidget* EnginesPane::makeEnginesList(QWidget* parent, const SettingsPaneContext& context) {
    auto* list = new QWidget(parent);
    list->setObjectName("enginesList");
    auto* column = stack(new QVBoxLayout(list), L::listSpacing);
    auto* header = stack(new QHBoxLayout, L::listHeaderSpacing);
    header->addWidget(new PaneSectionLabel(L::listLabel, list));
    header->addWidget(label(L::listSeparator, L::listSeparatorRole, L::listSeparatorColor, list));
    installedSummary_ = label({}, L::summaryRole, L::summaryColor, list);
    installedSummary_->setObjectName("installedSummary");
    header->addWidget(installedSummary_);
    header->addStretch(1);
    column->addLayout(header);
    auto* cards = stack(new QVBoxLayout, L::cardSpacing);
    for (EngineDescriptor& descriptor : engineDescriptors()) {
        const EnginePreference engine = descriptor.id;
        auto* card = new EngineCardView(std::move(descriptor), context.animator, list);
        EnginesPaneModel* model = model_.get();
        card->onSelect = [model, engine] { model->select(engine); };
        card->onDelete = [model, engine] { model->deleteModel(engine); };
        card->onDownloadOnly = [model, engine] { model->downloadSidecar(engine); };
        cards->addWidget(card);
        cards_[engine] = card;
    }
    column->addLayout(cards);
    return list;
}

QWidget* EnginesPane::makeErrorCard(QWidget* parent) {
    errorCard_ = new Box("errorCard", L::errorFill, L::errorBorder, parent);
    auto* row = stack(new QHBoxLayout(errorCard_), L::errorSpacing, L::boxInset);
    row->addWidget(new SymbolView(L::errorSymbol, L::errorSymbolSize, L::errorSymbolColor, errorCard_), 0, Qt::AlignTop);
    auto* texts = stack(new QVBoxLayout, L::errorTextSpacing);
    texts->addWidget(label(L::errorTitle, L::boxTitleRole, L::boxTitleColor, errorCard_));
    // Selectable: the user may copy the error to report it.
    errorMessage_ = makeSelectableMessage(L::boxTextRole, L::boxTextColor, errorCard_);
    errorMessage_->setObjectName("errorMessage");
    texts->addWidget(errorMessage_);
    row->addLayout(texts, 1);
    auto* close = new CloseButton(errorCard_);
    connect(close, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->clearDownloadError(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return errorCard_;
}

void EnginesPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) model_->refreshAll();
}

void EnginesPane::syncBanner() {
    bannerTitle_->setText(model_->bannerTitle());
    bannerSubtitle_->setText(model_->bannerSubtitle());
}

void EnginesPane::syncCards() {
    for (const auto& [engine, card] : cards_) card->setState(model_->cardState(engine), model_->status(engine), engineState_.live());
    installedSummary_->setText(model_->installedSummary());
}

void EnginesPane::syncError() {
    const auto& error = model_->downloadError();
    errorMessage_->setText(error ? QString::fromStdString(*error) : QString());
    errorCard_->setVisible(error.has_value());
}

}  // namespace velto
