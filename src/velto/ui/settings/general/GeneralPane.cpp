#include "velto/ui/settings/general/GeneralPane.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/PermissionState.h"
#include "velto/core/SoundServerTexts.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/general/GeneralPaneLayout.h"
#include "velto/core/settings/general/GeneralPaneModel.h"
#include "velto/core/settings/general/IndicatorCardLayout.h"
#include "velto/core/settings/general/OverlayVariantTexts.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/PaneHeader.h"
#include "velto/ui/kit/PaneSectionLabel.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoCard.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/SettingsPaneParts.h"
#include "velto/ui/settings/general/VariantTile.h"

namespace velto {

namespace {

using L = GeneralPaneLayout;
using I = IndicatorCardLayout;
using P = PermissionsCardLayout;

template <class Layout>
Layout* stack(QWidget* owner, double spacing, QMargins margins = {}) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(int(spacing));
    return layout;
}

QMargins insets(double horizontal, double vertical) {
    return {int(horizontal), int(vertical), int(horizontal), int(vertical)};
}

kit::Label* text(const std::string& content, const TextRole& role, Rgba color, QWidget* parent, bool wraps = false) {
    auto* label = new kit::Label(content, role, color, parent);
    if (wraps) label->setLineLimit(0);
    return label;
}

VeltoButton* button(const PaneButtonSpec& spec, const char* name, QWidget* parent) {
    auto* made = new VeltoButton(spec.title, std::string(spec.symbol), spec.kind, spec.size, parent);
    made->setObjectName(name);
    return made;
}

// The hairline between two rows of a card.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(int(L::dividerHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::color(L::dividerColor)); }
};

// A symbol in a frame of its own width, at the top.
class SymbolFrame : public QWidget {
public:
    SymbolFrame(const char* symbol, double size, double frameWidth, FontWeight weight, Rgba color, QWidget* parent)
        : QWidget(parent), symbol_(symbol), size_(size), weight_(weight), color_(color) {
        setFixedSize(int(frameWidth), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawSymbol(painter, symbol_, QRectF((width() - size_) / 2, 0, size_, size_), kit::color(color_), weight_);
    }

private:
    const char* symbol_;
    double size_;
    FontWeight weight_;
    Rgba color_;
};

// The warning box of the indicator card.
class BannerBox : public QWidget {
public:
    explicit BannerBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::roundedRect(rect(), I::bannerCornerRadius), kit::color(I::bannerFill));
        kit::strokeBorder(painter, rect(), I::bannerCornerRadius, I::bannerBorderWidth, kit::color(I::bannerBorder));
    }
};

// The nine tiles in three flexible columns, each tile as tall as its
// content needs and centred in its row.
class VariantGrid : public QWidget {
public:
    explicit VariantGrid(QWidget* parent) : QWidget(parent) {
        setObjectName("variantGrid");
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(VariantTile* tile) { tiles_.push_back(tile); }

    QSize sizeHint() const override {
        const int width = int(std::ceil(3 * I::gridColumnMinWidth + 2 * I::gridSpacing + 2 * I::gridInset));
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(placement(width).height)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // A tile whose height changed asks for a new layout.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
            return true;
        }
        return QWidget::event(event);
    }

private:
    IndicatorCardLayout::GridPlacement placement(int width) const {
        const int column = int(std::floor(I::gridColumnWidth(width)));
        std::vector<double> heights;
        for (VariantTile* tile : tiles_) heights.push_back(tile->heightForWidth(column));
        return I::placeTiles(width, heights);
    }

    void place() {
        const auto placed = placement(width());
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const Rect& cell = placed.tiles[i];
            tiles_[i]->setGeometry(QRectF(cell.x, cell.y, cell.width, cell.height).toRect());
        }
    }

    std::vector<VariantTile*> tiles_;
};

// A card row: title and subtitle, then the control at the far right.
QWidget* row(const char* title, const std::string& subtitle, QWidget* control, QWidget* parent, kit::Label** subtitleLabel = nullptr) {
    auto* line = new QWidget(parent);
    auto* columns = stack<QHBoxLayout>(line, L::rowSpacing, insets(L::rowInsetHorizontal, L::rowInsetVertical));
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(int(L::rowTextSpacing));
    texts->addWidget(text(title, L::rowTitleRole, L::rowTitleColor, line));
    kit::Label* sub = text(subtitle, L::rowSubtitleRole, L::rowSubtitleColor, line, true);
    texts->addWidget(sub, 0, Qt::AlignTop);  // so that its wrapped lines decide its height
    if (subtitleLabel) *subtitleLabel = sub;
    columns->addLayout(texts, 1);
    control->setParent(line);
    columns->addWidget(control, 0, Qt::AlignVCenter);
    return line;
}

// The rows of a card, one under the other without spacing.
QVBoxLayout* cardColumn(QWidget* card) {
    return stack<QVBoxLayout>(card, 0);
}

// Shown at that opacity, pointer and all still working.
void setOpacity(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    effect->setEnabled(opacity < 1);
}

}  // namespace

GeneralPane::GeneralPane(const SettingsPaneContext& context, QWidget* parent)
    : QWidget(parent), permissions_(context.permissions), model_(std::make_unique<GeneralPaneModel>(context)) {
    setObjectName("generalPane");
    auto* outer = stack<QVBoxLayout>(this, 0);
    outer->addWidget(new PaneHeader(L::eyebrow, L::title, L::subtitle, nullptr, this));

    const auto [scroll, content] = makePaneScroll(this);
    scroll->setObjectName("scrollArea");
    const int inset = int(L::columnInset);
    auto* frame = stack<QHBoxLayout>(content, 0, {inset, inset, inset, inset});
    auto* column = new QWidget(content);
    column->setObjectName("column");
    column->setMaximumWidth(int(L::columnMaxWidth));
    frame->addWidget(column, 1);
    frame->addStretch(0);

    auto* sections = stack<QVBoxLayout>(column, L::sectionSpacing);
    auto section = [&](const char* title, QWidget* card) {
        auto* holder = new QWidget(column);
        auto* inside = stack<QVBoxLayout>(holder, L::sectionLabelSpacing);
        inside->addWidget(new PaneSectionLabel(title, holder));
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        inside->addWidget(new VeltoCard(card, 0, holder));
        sections->addWidget(holder);
    };
    section(L::generalSection, makeGeneralCard(context));
    section(L::indicatorSection, makeIndicatorCard(context));
    section(L::injectionSection, makeInjectionCard());
    section(L::permissionsSection, makePermissionsCard());
    sections->addWidget(makeFooter());
    sections->addStretch(1);
    outer->addWidget(scroll, 1);

    connect(model_.get(), &GeneralPaneModel::overlayVariantChanged, this, &GeneralPane::syncVariant);
    connect(model_.get(), &GeneralPaneModel::engineChanged, this, &GeneralPane::syncEngine);
    connect(model_.get(), &GeneralPaneModel::launchAtLoginChanged, this,
            [this] { launchAtLoginToggle_->setChecked(model_->launchAtLogin()); });
    connect(model_.get(), &GeneralPaneModel::partialTranscriptsChanged, this,
            [this] { partialsToggle_->setChecked(model_->partialTranscripts()); });
    connect(&permissions_, &PermissionState::microphoneAccessChanged, this, &GeneralPane::syncPermissions);
    for (auto signal : {&PermissionState::micGrantedChanged, &PermissionState::accessibilityGrantedChanged,
                        &PermissionState::inputMonitoringGrantedChanged, &PermissionState::speechGrantedChanged})
        connect(&permissions_, signal, this, &GeneralPane::syncPermissions);
    syncVariant();
    syncEngine();
    syncPermissions();
}

GeneralPane::~GeneralPane() = default;

QWidget* GeneralPane::makeGeneralCard(const SettingsPaneContext& context) {
    auto* card = new QWidget;
    auto* rows = cardColumn(card);
    launchAtLoginToggle_ = new VeltoToggle(context.animator);
    launchAtLoginToggle_->setObjectName("launchAtLoginToggle");
    launchAtLoginToggle_->setChecked(model_->launchAtLogin());
    connect(launchAtLoginToggle_, &QAbstractButton::clicked, model_.get(),
            [model = model_.get()](bool on) { model->setLaunchAtLogin(on); });
    rows->addWidget(row(L::launchAtLoginTitle, L::launchAtLoginSubtitle, launchAtLoginToggle_, card));
    rows->addWidget(new Divider(card));
    rows->addWidget(row(L::menuBarOnlyTitle, L::menuBarOnlySubtitle, new VeltoBadge(L::alwaysOn, L::alwaysOnTone), card));
    rows->addWidget(new Divider(card));
    auto* open = button(L::openOnboardingButton, "openOnboardingButton", nullptr);
    connect(open, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->openOnboarding(); });
    rows->addWidget(row(L::reopenOnboardingTitle, L::reopenOnboardingSubtitle, open, card));
    return card;
}

QWidget* GeneralPane::makeIndicatorCard(const SettingsPaneContext& context) {
    auto* card = new QWidget;
    card->setObjectName("indicatorCard");
    auto* rows = cardColumn(card);
    variantBadge_ = new VeltoBadge({}, I::variantTone);
    variantBadge_->setObjectName("variantBadge");
    rows->addWidget(row(I::variantTitle, {}, variantBadge_, card, &variantSubtitle_));
    variantSubtitle_->setObjectName("variantSubtitle");
    rows->addWidget(new Divider(card));

    auto* grid = new VariantGrid(card);
    for (OverlayVariant variant : allOverlayVariants) {
        auto* tile = new VariantTile(variant, grid);
        connect(tile, &QAbstractButton::clicked, model_.get(), [model = model_.get(), variant] { model->selectVariant(variant); });
        grid->add(tile);
        tiles_[std::size_t(variant)] = tile;
    }
    rows->addWidget(grid);

    bannerDivider_ = new Divider(card);
    rows->addWidget(bannerDivider_);
    banner_ = new QWidget(card);
    banner_->setObjectName("streamingUnavailableBanner");
    auto* outer = stack<QVBoxLayout>(banner_, 0, {int(I::bannerOuterInset), 0, int(I::bannerOuterInset), int(I::bannerOuterInset)});
    auto* box = new BannerBox(banner_);
    outer->addWidget(box);
    const int bannerInset = int(I::bannerInset);
    auto* columns = stack<QHBoxLayout>(box, I::bannerSpacing, {bannerInset, bannerInset, bannerInset, bannerInset});
    columns->addWidget(
        new SymbolFrame(I::bannerSymbol, I::bannerSymbolSize, I::bannerSymbolFrameWidth, I::bannerSymbolWeight, I::bannerSymbolColor, box),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(int(I::bannerTextSpacing));
    texts->addWidget(text(I::bannerTitle, I::bannerTitleRole, I::bannerTitleColor, box, true), 0, Qt::AlignTop);
    texts->addWidget(text(I::bannerText, I::bannerTextRole, I::bannerTextColor, box, true), 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, int(I::bannerButtonsTopInset), 0, 0);
    buttons->setSpacing(int(I::bannerButtonSpacing));
    auto* useAppleSpeech = button(I::useAppleSpeechButton, "useAppleSpeechButton", box);
    connect(useAppleSpeech, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->useAppleSpeech(); });
    auto* openEngines = button(I::openEnginesButton, "openEnginesButton", box);
    connect(openEngines, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->jumpToEngines(); });
    buttons->addWidget(useAppleSpeech);
    buttons->addWidget(openEngines);
    buttons->addStretch(1);
    texts->addLayout(buttons);
    columns->addLayout(texts, 1);
    rows->addWidget(banner_);

    rows->addWidget(new Divider(card));
    partialsToggle_ = new VeltoToggle(context.animator);
    partialsToggle_->setObjectName("partialTranscriptsToggle");
    partialsToggle_->setChecked(model_->partialTranscripts());
    connect(partialsToggle_, &QAbstractButton::clicked, model_.get(),
            [model = model_.get()](bool on) { model->setPartialTranscripts(on); });
    rows->addWidget(row(I::partialsTitle, {}, partialsToggle_, card, &partialsDescription_));
    partialsDescription_->setObjectName("partialsDescription");
    return card;
}

QWidget* GeneralPane::makeInjectionCard() {
    auto* card = new QWidget;
    auto* rows = cardColumn(card);
    rows->addWidget(row(L::primaryMethodTitle, L::primaryMethodSubtitle, new VeltoBadge(L::clipboardPaste, L::clipboardPasteTone), card));
    rows->addWidget(new Divider(card));
    rows->addWidget(row(L::popupFallbackTitle, L::popupFallbackSubtitle, new VeltoBadge(L::alwaysOn, L::alwaysOnTone), card));
    return card;
}

QWidget* GeneralPane::makePermissionsCard() {
    auto* card = new QWidget;
    auto* rows = cardColumn(card);
    for (std::size_t i = 0; i < P::rows.size(); ++i) {
        if (i > 0) rows->addWidget(new Divider(card));
        const PermissionKind kind = P::rows[i];
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("permissionRow.%1").arg(i));
        auto* columns = stack<QHBoxLayout>(line, P::rowSpacing, insets(P::rowInsetHorizontal, P::rowInsetVertical));
        PermissionRow& parts = permissionRows_[i];
        // Centred between stretches, so that the note's wrapped lines still
        // decide its height.
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        texts->addStretch(1);
        texts->addWidget(text(P::title(kind), P::titleRole, P::titleColor, line));
        if (kind == PermissionKind::microphone) {
            parts.note = new QWidget(line);
            parts.noteText = text({}, P::noteRole, P::noteColor, parts.note, true);
            parts.noteText->setObjectName("note");
            stack<QVBoxLayout>(parts.note, 0, {0, int(P::noteSpacing), 0, 0})->addWidget(parts.noteText);
            parts.note->hide();
            texts->addWidget(parts.note);
        }
        texts->addStretch(1);
        columns->addLayout(texts, 1);
        parts.badge = new VeltoBadge({}, VeltoBadgeTone::neutral, line);
        parts.badge->setObjectName("badge");
        columns->addWidget(parts.badge, 0, Qt::AlignVCenter);
        parts.open = button(P::openButton, "openButton", line);
        GeneralPaneModel* model = model_.get();
        connect(parts.open, &QAbstractButton::clicked, model, [model, kind] {
            switch (kind) {
                case PermissionKind::microphone:
                    return model->checkMicrophone();
                case PermissionKind::accessibility:
                    return model->openAccessibilitySettings();
                case PermissionKind::inputMonitoring:
                    return model->openInputMonitoringSettings();
                case PermissionKind::speechRecognition:
                    return model->requestSpeechRecognition();
            }
        });
        columns->addWidget(parts.open, 0, Qt::AlignVCenter);
        rows->addWidget(line);
    }
    return card;
}

QWidget* GeneralPane::makeFooter() {
    auto* footer = new QWidget;
    footer->setObjectName("aboutFooter");
    auto* columns = new QHBoxLayout(footer);  // the style's spacing
    columns->setContentsMargins(insets(L::footerInsetHorizontal, 0));
    auto* version = text(model_->versionString(), L::versionRole, L::versionColor, footer);
    version->setObjectName("versionString");
    columns->addWidget(version, 0, Qt::AlignVCenter);
    columns->addStretch(1);
    auto* reveal = button(L::revealButton, "revealBundleButton", footer);
    connect(reveal, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->revealBundle(); });
    columns->addWidget(reveal, 0, Qt::AlignVCenter);
    auto* reset = button(L::resetButton, "resetAllPreferencesButton", footer);
    connect(reset, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->resetAllPreferences(); });
    columns->addWidget(reset, 0, Qt::AlignVCenter);
    return footer;
}

void GeneralPane::syncVariant() {
    const OverlayVariant chosen = model_->overlayVariant();
    variantBadge_->setLabel(std::string(variantTitle(chosen)));
    variantSubtitle_->setText(model_->variantSubtitle());
    for (VariantTile* tile : tiles_) tile->setSelected(tile->variant() == chosen);
}

void GeneralPane::syncEngine() {
    const bool available = model_->streamingAvailable();
    for (VariantTile* tile : tiles_) tile->setDisabled(IndicatorCardLayout::tileDisabled(tile->variant(), available));
    bannerDivider_->setVisible(!available);
    banner_->setVisible(!available);
    partialsDescription_->setText(model_->partialsDescription());
}

void GeneralPane::syncPermissions() {
    auto granted = [this](PermissionKind kind) {
        switch (kind) {
            case PermissionKind::microphone:
                return permissions_.micGranted();
            case PermissionKind::accessibility:
                return permissions_.accessibilityGranted();
            case PermissionKind::inputMonitoring:
                return permissions_.inputMonitoringGranted();
            case PermissionKind::speechRecognition:
                return permissions_.speechGranted();
        }
        return false;
    };
    for (std::size_t i = 0; i < P::rows.size(); ++i) {
        PermissionRow& parts = permissionRows_[i];
        const bool isGranted = granted(P::rows[i]);
        const bool microphone = P::rows[i] == PermissionKind::microphone;
        const P::Badge badge = microphone ? P::microphoneBadge(isGranted, permissions_.microphoneAccess()) : P::badge(isGranted);
        parts.badge->setLabel(badge.label);
        parts.badge->setTone(badge.tone);
        setOpacity(parts.open, P::openButtonOpacity(isGranted));
        if (!parts.note) continue;
        const char* trouble = soundServerTrouble(permissions_.microphoneAccess());
        if (trouble) parts.noteText->setText(trouble);
        parts.note->setVisible(trouble != nullptr);
    }
}

}  // namespace velto
