#include "velto/ui/settings/hotkeys/HotkeysPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velto/core/ActionKindDefaults.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/hotkeys/HotkeysPaneLayout.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneFieldLabel.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/ScrollBars.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoCard.h"
#include "velto/ui/settings/RoundedBox.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/KeycapDisplay.h"

namespace velto {

namespace {

using L = HotkeysPaneLayout;
using Target = HotkeysPaneModel::CaptureTarget;

// A tile or button whose rounded background follows its state.
class BoxButton : public PlainButton {
public:
    BoxButton(double radius, QWidget* parent) : PlainButton(parent), radius_(radius) {}
    std::function<Rgba()> fill;
    std::function<Rgba()> border;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::roundedRect(rect(), radius_), kit::color(fill()));
        if (border) kit::strokeBorder(painter, rect(), radius_, PaneMetrics::hairline, kit::color(border()));
    }

private:
    double radius_;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(int(PaneMetrics::hairline)); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::color(VeltoStyle::line1)); }
};

}  // namespace

HotkeysPane::HotkeysPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<HotkeysPaneModel>(context.services.defaults, context.onHotkeyChange, context.onActionHotkeyChange,
                                                context.onHotkeyCapture)) {
    setObjectName("hotkeysPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaneHeader(std::string(L::eyebrow), L::title, std::string(L::subtitle), nullptr, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::styleScrollBars(*scroll);
    auto* content = new QWidget(scroll);
    auto* sections = new QVBoxLayout(content);
    const int inset = int(L::contentInset);
    sections->setContentsMargins(inset, inset, inset, inset);
    sections->setSpacing(int(L::sectionSpacing));
    sections->addWidget(makeDictationSection());
    sections->addWidget(makeActionsSection());
    sections->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(model_.get(), &HotkeysPaneModel::bindingsChanged, this, &HotkeysPane::sync);
    connect(model_.get(), &HotkeysPaneModel::captureTargetChanged, this, &HotkeysPane::syncSheet);
    sync();
}

HotkeysPane::~HotkeysPane() {
    delete sheet_.data();
    delete retiredSheet_.data();
}

QWidget* HotkeysPane::makeDictationSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(L::sectionInnerSpacing));
    column->addWidget(new PaneSectionLabel(L::dictationSection, section));

    auto* cardContent = new QWidget;
    auto* row = new QHBoxLayout(cardContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(L::cardSpacing));
    auto* badge = new RoundedBox(L::badgeRadius, VeltoStyle::bg3, std::nullopt, cardContent);
    badge->setFixedSize(int(L::badgeSize), int(L::badgeSize));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new SymbolView(L::badgeSymbol, L::badgeSymbolSize, VeltoStyle::sonicAccent, FontWeight::medium, badge), 0,
                           Qt::AlignCenter);
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(int(L::pttTextSpacing));
    texts->addWidget(new kit::Label(L::pttTitle, L::pttTitleRole, VeltoStyle::fg0, cardContent));
    pttHint_ = new kit::Label("", L::pttHintRole, VeltoStyle::fg1, cardContent);
    pttHint_->setObjectName("pttHint");
    pttHint_->setLineLimit(0);
    texts->addWidget(pttHint_);
    row->addLayout(texts, 1);
    pttKeycaps_ = new KeycapDisplay("", 1, cardContent);
    pttKeycaps_->setObjectName("pttKeycaps");
    row->addWidget(pttKeycaps_);
    column->addWidget(new VeltoCard(cardContent, L::cardPadding, section));

    column->addWidget(new PaneFieldLabel(L::choosePreset, section));
    auto* gridHolder = new QWidget(section);
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(int(L::gridSpacing));
    grid->setVerticalSpacing(int(L::gridSpacing));
    const auto& presets = Hotkey::presets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Hotkey preset = presets[i];
        auto* tile = new BoxButton(L::tileRadius, gridHolder);
        tile->setObjectName(QString::fromStdString("preset " + preset.label()));
        tile->fill = [this, tile, preset] {
            if (model_->isSelected(preset)) return L::selectedTileFill;
            return tile->isHovered() ? VeltoStyle::bg3 : VeltoStyle::bg2;
        };
        tile->border = [this, preset] { return model_->isSelected(preset) ? L::selectedTileBorder : VeltoStyle::line1; };
        auto* tileRow = new QHBoxLayout(tile);
        tileRow->setContentsMargins(int(L::tileInsetX), int(L::tileInsetY), int(L::tileInsetX), int(L::tileInsetY));
        tileRow->setSpacing(int(L::tileSpacing));
        tileRow->addWidget(new KeycapDisplay(preset.label(), 1, tile));
        tileRow->addStretch();
        auto* check = new SymbolView(L::checkSymbol, L::checkSize, VeltoStyle::sonicAccent, FontWeight::regular, tile);
        check->setObjectName("check");
        tileRow->addWidget(check);
        connect(tile, &PlainButton::hoverChanged, tile, qOverload<>(&QWidget::update));
        connect(tile, &QAbstractButton::clicked, this, [this, preset] { model_->selectPreset(preset); });
        presetTiles_[i] = tile;
        grid->addWidget(tile, int(i) / L::presetColumns, int(i) % L::presetColumns);
    }
    auto* custom = new BoxButton(L::tileRadius, gridHolder);
    custom->setObjectName("customTile");
    custom->fill = [] { return VeltoStyle::bg2; };
    custom->border = [] { return VeltoStyle::line1; };
    auto* customRow = new QHBoxLayout(custom);
    customRow->setContentsMargins(int(L::tileInsetX), int(L::tileInsetY), int(L::tileInsetX), int(L::tileInsetY));
    customRow->setSpacing(int(L::customSpacing));
    customRow->addWidget(new SymbolView(L::customSymbol, L::customSymbolSize, VeltoStyle::sonicAccent, FontWeight::medium, custom));
    customRow->addWidget(new kit::Label(L::customTitle, L::customRole, VeltoStyle::fg0, custom));
    customRow->addStretch();
    customCheck_ = new SymbolView(L::checkSymbol, L::checkSize, VeltoStyle::sonicAccent, FontWeight::regular, custom);
    customCheck_->setObjectName("check");
    customRow->addWidget(customCheck_);
    connect(custom, &QAbstractButton::clicked, this, [this] { model_->openCapture(Target::ptt); });
    grid->addWidget(custom, (int(presets.size()) + L::presetColumns - 1) / L::presetColumns, 0);
    for (int c = 0; c < L::presetColumns; ++c) grid->setColumnStretch(c, 1);
    column->addWidget(gridHolder);
    return section;
}

QWidget* HotkeysPane::makeActionsSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(L::sectionInnerSpacing));
    column->addWidget(new PaneSectionLabel(L::actionsSection, section));
    auto* box = new RoundedBox(L::actionsRadius, L::actionsFill, VeltoStyle::line1, section);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < allActionKinds.size(); ++i) {
        const ActionKind kind = allActionKinds[i];
        if (i > 0) rows->addWidget(new Divider(box));
        auto* row = new QWidget(box);
        row->setObjectName(QString::fromStdString("actionRow " + std::string(rawValue(kind))));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(int(L::rowInsetX), int(L::rowInsetY), int(L::rowInsetX), int(L::rowInsetY));
        line->setSpacing(int(L::rowSpacing));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(int(L::rowTitleSpacing));
        const auto rowTexts = L::actionRowTexts(kind);
        texts->addWidget(new kit::Label(rowTexts.title, L::rowTitleRole, VeltoStyle::fg0, row));
        texts->addWidget(new kit::Label(rowTexts.subtitle, L::rowSubtitleRole, VeltoStyle::fg2, row));
        line->addLayout(texts, 1);
        actionRows_[i].keycaps = new KeycapDisplay("", 1, row);
        actionRows_[i].keycaps->setObjectName("keycaps");
        line->addWidget(actionRows_[i].keycaps);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(int(L::buttonsSpacing));
        auto* change = new BoxButton(L::changeRadius, row);
        change->setObjectName("changeButton");
        change->fill = [change] { return change->isHovered() ? L::changeHoverFill : L::changeFill; };
        auto* changeLayout = new QHBoxLayout(change);
        changeLayout->setContentsMargins(int(L::changeInsetX), int(L::changeInsetY), int(L::changeInsetX), int(L::changeInsetY));
        changeLayout->addWidget(new kit::Label(L::changeTitle, L::changeRole, VeltoStyle::sonicAccent, change));
        connect(change, &PlainButton::hoverChanged, change, qOverload<>(&QWidget::update));
        connect(change, &QAbstractButton::clicked, this, [this, kind] { model_->openCapture(HotkeysPaneModel::target(kind)); });
        buttons->addWidget(change);
        auto* reset = new PlainButton(row);
        reset->setObjectName("resetButton");
        auto* resetLayout = new QHBoxLayout(reset);
        resetLayout->setContentsMargins(0, 0, 0, 0);
        resetLayout->addWidget(new SymbolView(L::resetSymbol, L::resetSize, VeltoStyle::fg3, FontWeight::regular, reset));
        kit::plainToolTip(reset, L::resetToolTip(defaultHotkey(kind).label()));
        connect(reset, &QAbstractButton::clicked, this, [this, kind] { model_->reset(kind); });
        buttons->addWidget(reset);
        actionRows_[i].reset = reset;
        line->addLayout(buttons);
        rows->addWidget(row);
    }
    column->addWidget(box);
    return section;
}

void HotkeysPane::sync() {
    const Hotkey& ptt = model_->current(Target::ptt);
    pttHint_->setText(ptt.kind == Hotkey::Kind::modifierOnly ? L::modifierHint : L::comboHint);
    pttKeycaps_->setLabel(ptt.label());
    const auto& presets = Hotkey::presets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        presetTiles_[i]->findChild<SymbolView*>("check")->setVisible(model_->isSelected(presets[i]));
        presetTiles_[i]->update();
    }
    customCheck_->setVisible(model_->isCustom(ptt));
    for (std::size_t i = 0; i < allActionKinds.size(); ++i) {
        const Hotkey& hotkey = model_->current(allActionKinds[i]);
        actionRows_[i].keycaps->setLabel(hotkey.label());
        actionRows_[i].reset->setVisible(!HotkeysPaneModel::isDefault(allActionKinds[i], hotkey));
    }
}

void HotkeysPane::syncSheet() {
    if (sheet_) {
        // Hiding removes its key filter at once. The sheet may be inside its
        // own key handler now, so it is deleted when the next one opens.
        sheet_->hide();
        delete retiredSheet_.data();
        retiredSheet_ = sheet_;
        sheet_ = nullptr;
    }
    const auto target = model_->captureTarget();
    if (!target) return;
    delete retiredSheet_.data();
    sheet_ = new CustomCaptureSheet(
        std::string(HotkeysPaneModel::sheetTitle(*target)), true, [this](const Hotkey& hotkey) { model_->captured(hotkey); },
        [this] { model_->closeCapture(); }, window());
    // Any other way the sheet goes (the window manager's close) also ends the capture.
    connect(sheet_, &QDialog::finished, this, [this] { model_->closeCapture(); });
    sheet_->open();
}

}  // namespace velto
