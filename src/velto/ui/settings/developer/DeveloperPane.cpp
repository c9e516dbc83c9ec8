#include "velto/ui/settings/developer/DeveloperPane.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/developer/DeveloperPaneLayout.h"
#include "velto/core/settings/developer/DeveloperPaneModel.h"
#include "velto/core/settings/general/OverlayVariantTexts.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/SettingsPaneParts.h"
#include "velto/ui/settings/benchmark/BenchmarkShapes.h"

namespace velto {

namespace {

using L = DeveloperPaneLayout;

template <class Layout>
Layout* stack(Layout* layout, double spacing, double horizontal = 0, double vertical = 0) {
    layout->setContentsMargins(int(horizontal), int(vertical), int(horizontal), int(vertical));
    layout->setSpacing(int(spacing));
    return layout;
}

QWidget* divider(QWidget* parent) {
    auto* line = new RoundedShape({.fill = L::dividerColor, .symbol = {}}, parent);
    line->setFixedHeight(int(PaneMetrics::hairline));
    return line;
}

std::string name(const char* prefix, std::string_view raw) {
    return std::string(prefix) + std::string(raw);
}

}  // namespace

PlainTextButton::PlainTextButton(std::string title, Look look, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), look_(look) {
    setText(QString::fromStdString(title_));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize PlainTextButton::sizeHint() const {
    const double width = kit::textWidth(title_, look_.role) + 2 * look_.horizontal;
    const double height = kit::lineMetrics(look_.role).height + 2 * look_.vertical;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : look_.disabledOpacity);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, look_.cornerRadius), kit::color(look_.fill));
    if (look_.borderWidth > 0) {
        // Centred on the edge, half of it outside: inset by half a line to keep it whole.
        const double half = look_.borderWidth / 2;
        painter.strokePath(kit::roundedRect(bounds.adjusted(half, half, -half, -half), look_.cornerRadius),
                           QPen(kit::color(look_.border), look_.borderWidth));
    }
    const double textWidth = kit::textWidth(title_, look_.role);
    const double textHeight = kit::lineMetrics(look_.role).height;
    kit::drawTextLine(painter, QPointF((width() - textWidth) / 2, (height() - textHeight) / 2), title_, look_.role,
                      kit::color(look_.color));
}

OverlayTestRow::OverlayTestRow(OverlayVariant variant, bool isActive, std::function<void(TestLength)> onPresent, QWidget* parent)
    : QWidget(parent), variant_(variant), isActive_(isActive) {
    setObjectName(QString::fromStdString(name("overlayTestRow:", rawValue(variant))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = stack(new QVBoxLayout(this), L::rowSpacing, L::rowPadding, L::rowPadding);

    auto* titleRow = stack(new QHBoxLayout, L::titleRowSpacing);
    titleRow->addWidget(new kit::Label(std::string(variantTitle(variant)), L::variantNameRole, L::variantNameColor, this));
    auto* badge = new PlainTextButton(L::activeBadge,
                                      {.role = L::activeBadgeRole,
                                       .color = L::activeBadgeColor,
                                       .fill = L::activeBadgeFill,
                                       .cornerRadius = L::activeBadgeCornerRadius,
                                       .horizontal = L::activeBadgeHorizontal,
                                       .vertical = L::activeBadgeVertical},
                                      this);
    badge->setObjectName("activeBadge");
    // A mark, not a control.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setFocusPolicy(Qt::NoFocus);
    badge_ = badge;
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    auto* description =
        new kit::Label(std::string(variantDescription(variant)), L::variantDescriptionRole, L::variantDescriptionColor, this);
    description->setLineLimit(1);
    titleRow->addWidget(description, 0);
    column->addLayout(titleRow);

    auto* buttons = stack(new QHBoxLayout, L::buttonRowSpacing);
    for (TestLength length : allTestLengths) {
        auto* button = new PlainTextButton(std::string(buttonTitle(length)),
                                           {.role = L::lengthRole,
                                            .color = L::lengthColor,
                                            .fill = L::lengthFill,
                                            .cornerRadius = L::lengthCornerRadius,
                                            .vertical = L::lengthVertical},
                                           this);
        button->setObjectName(QString::fromStdString(name("length:", rawValue(length))));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, [onPresent, length] { onPresent(length); });
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    setActive(isActive);
}

void OverlayTestRow::setActive(bool active) {
    isActive_ = active;
    badge_->setVisible(active);
    update();
}

void OverlayTestRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);  // the line centred on the edge, kept inside
    const QPainterPath shape = kit::roundedRect(bounds, L::rowCornerRadius);
    painter.fillPath(shape, kit::color(L::rowFill));
    painter.strokePath(shape, QPen(kit::color(isActive_ ? L::rowBorderActive : L::rowBorder), L::rowBorderWidth));
}

DeveloperPane::DeveloperPane(const SettingsPaneContext& context, QWidget* parent) : QWidget(parent) {
    setObjectName("developerPane");
    const SettingsServices& services = context.services;
    auto factory = services.overlayPresenters;
    if (!factory)
        factory = overlayPresenterFactory(IndicatorContext{.timers = services.timers,
                                                           .animator = context.animator,
                                                           .clock = services.wallClock,
                                                           .screens = services.screens,
                                                           .compositing = [] { return true; },
                                                           .defaults = services.defaults,
                                                           .caretAnchor = [] { return std::optional<Point>(); }});
    // The services outlive every pane, and the feed ends with its pane.
    std::shared_ptr<platform::desktop::TimerScheduler> timers(std::shared_ptr<void>(), &services.timers);
    model_ = std::make_unique<DeveloperPaneModel>(services.defaults, std::move(factory), timers);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kit::color(L::background));
    setPalette(palette);

    auto* column = stack(new QVBoxLayout(this), 0);
    auto* header = new QWidget(this);
    auto* headerColumn = stack(new QVBoxLayout(header), L::headerSpacing);
    headerColumn->setContentsMargins(int(L::headerHorizontal), int(L::headerTop), int(L::headerHorizontal), int(L::headerBottom));
    auto* titleRow = stack(new QHBoxLayout, 0);
    titleRow->addWidget(new kit::Label(L::title, L::titleRole, L::titleColor, header));
    titleRow->addStretch(1);
    hideButton_ = new PlainTextButton(L::hideTitle,
                                      {.role = L::hideRole,
                                       .color = L::hideColor,
                                       .fill = L::hideFill,
                                       .cornerRadius = L::hideCornerRadius,
                                       .horizontal = L::hideHorizontal,
                                       .vertical = L::hideVertical,
                                       .disabledOpacity = L::hideDisabledOpacity},
                                      header);
    hideButton_->setObjectName("hideOverlayButton");
    connect(hideButton_, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->hideActive(); });
    titleRow->addWidget(hideButton_, 0, Qt::AlignVCenter);
    headerColumn->addLayout(titleRow);
    auto* description = new kit::Label(L::description, L::descriptionRole, L::descriptionColor, header);
    description->setLineLimit(0);
    headerColumn->addWidget(description, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(divider(this));

    const auto [scroll, content] = makePaneScroll(this);
    auto* list = stack(new QVBoxLayout(content), L::listSpacing, L::listHorizontal, L::listVertical);
    for (OverlayVariant variant : allOverlayVariants) {
        DeveloperPaneModel* model = model_.get();
        auto* row = new OverlayTestRow(
            variant, false, [model, variant](TestLength length) { model->present(variant, length); }, content);
        rows_[variant] = row;
        list->addWidget(row);
    }
    list->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = stack(new QHBoxLayout, L::footerSpacing, L::footerHorizontal, L::footerVertical);
    auto* shield =
        new RoundedShape({.symbol = L::footerSymbol, .symbolSize = L::footerSymbolSize, .symbolColor = L::footerSymbolColor}, this);
    shield->setFixedSize(int(L::footerSymbolSize), int(L::footerSymbolSize));
    footer->addWidget(shield, 0, Qt::AlignVCenter);
    footer->addWidget(new kit::Label(L::footerText, L::footerTextRole, L::footerTextColor, this), 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* disable = new PlainTextButton(L::disableTitle,
                                        {.role = L::disableRole,
                                         .color = L::disableColor,
                                         .border = L::disableBorder,
                                         .borderWidth = L::disableBorderWidth,
                                         .cornerRadius = L::disableCornerRadius,
                                         .horizontal = L::disableHorizontal,
                                         .vertical = L::disableVertical},
                                        this);
    disable->setObjectName("disableDeveloperButton");
    connect(disable, &QAbstractButton::clicked, model_.get(), [model = model_.get()] { model->disableDeveloperMode(); });
    footer->addWidget(disable, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    connect(model_.get(), &DeveloperPaneModel::activeChanged, this, &DeveloperPane::sync);
    sync();
}

DeveloperPane::~DeveloperPane() = default;

void DeveloperPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) model_->hideActive();
}

void DeveloperPane::sync() {
    hideButton_->setEnabled(model_->active().has_value());
    for (const auto& [variant, row] : rows_) row->setActive(model_->isActive(variant));
}

}  // namespace velto
