#include "velto/ui/settings/SettingsSidebar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "velto/core/EngineState.h"
#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/SettingsSidebarLayout.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/core/settings/SettingsSidebarSection.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/SoftShadow.h"
#include "velto/ui/kit/Symbols.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/SidebarRow.h"

namespace velto {

using L = SettingsSidebarLayout;

namespace {

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

kit::Label* label(std::string text, const TextRole& role, Rgba color, QWidget* parent, const char* name = nullptr) {
    auto* made = new kit::Label(std::move(text), role, color, parent);
    if (name) made->setObjectName(name);
    return made;
}

QHBoxLayout* hstack(double spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return layout;
}

// Five gradient bars of an equaliser, centred in their frame.
class VeltoMark : public QWidget {
public:
    explicit VeltoMark(QWidget* parent) : QWidget(parent) { setFixedSize(int(L::markFrame), int(L::markFrame)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintBrandMark(painter, rect(), L::markBarHeights, L::markBarWidth, L::markBarSpacing);
    }
};

// The version text; every click on it, or Space, is one tap.
class VersionLabel : public QAbstractButton, public kit::FocusRingShape {
public:
    VersionLabel(std::string text, QWidget* parent) : QAbstractButton(parent) {
        setText(qtText(text));
        setObjectName("versionLabel");
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {int(std::ceil(kit::textWidth(text().toStdString(), L::versionRole))),
                int(std::ceil(kit::lineMetrics(L::versionRole).height))};
    }
    QRectF focusRingRect() const override { return aroundText(rect()); }
    double focusRingRadius() const override { return FocusRingLayout::cornerRadius; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        kit::drawTextLine(painter, QPointF(0, (height() - kit::lineMetrics(L::versionRole).height) / 2), text().toStdString(),
                          L::versionRole, kit::color(L::versionColor));
    }
};

// A symbol at the size of the widget.
class SymbolView : public QWidget {
public:
    SymbolView(double size, QWidget* parent) : QWidget(parent) { setFixedSize(int(size), int(size)); }
    void setSymbol(std::string name) {
        if (name == symbol_) return;
        symbol_ = std::move(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawSymbol(painter, symbol_, rect(), kit::color(L::engineLineColor), L::engineLineSymbolWeight);
    }

private:
    std::string symbol_;
};

// The footer's background and its top line; the glowing dot is painted here
// so its shadow may reach past the dot's own small box.
class Footer : public QWidget {
public:
    explicit Footer(QWidget* parent) : QWidget(parent), dotShadow_(L::activeDotShadow, L::activeDotShadowRadius, {}) {}
    QWidget* dot = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), kit::color(L::footerBackground));
        painter.fillRect(QRectF(0, 0, width(), L::footerLineWidth), kit::color(L::footerLine));
        if (!dot) return;
        QPainterPath circle;
        circle.addEllipse(QRectF(dot->mapTo(this, QPoint(0, 0)), QSizeF(L::activeDot, L::activeDot)));
        dotShadow_.paint(painter, circle);
        painter.fillPath(circle, kit::color(L::activeDotColor));
    }

private:
    kit::SoftShadow dotShadow_;
};

// The hairline over the sidebar's trailing edge, above everything in it.
class EdgeLine : public QWidget {
public:
    explicit EdgeLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::color(L::edgeLine)); }
};

}  // namespace

SettingsSidebar::SettingsSidebar(SettingsRootModel& root, EngineState& engineState, const SettingsServices& services, QWidget* parent)
    : QWidget(parent),
      root_(root),
      engineState_(engineState),
      model_(std::make_unique<SettingsSidebarModel>(services.defaults, services.sounds, services.monotonicClock)) {
    setObjectName("sidebar");
    setFixedWidth(int(L::width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(int(L::titlebarHeight));
    column->addWidget(makeBrand(services.shortVersion));

    for (SettingsSidebarSection section : allSettingsSidebarSections) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(int(L::rowSpacing));
        auto* heading = new QWidget(this);
        auto* headingLayout = new QHBoxLayout(heading);
        headingLayout->setContentsMargins(int(L::sectionTitleInsetHorizontal), int(L::sectionTitleInsetTop),
                                          int(L::sectionTitleInsetHorizontal), int(L::sectionTitleInsetBottom));
        headingLayout->addWidget(label(L::sectionTitleText(section), L::sectionTitleRole, L::sectionTitleColor, heading));
        stack->addWidget(heading);
        // Every pane the section can hold gets its row; syncRows shows those listed now.
        for (SettingsPane pane : velto::panes(section, true)) {
            auto* paneRow = new SidebarRow(pane, this);
            connect(paneRow, &SidebarRow::clicked, model_.get(), [this, pane] { root_.setSelected(pane); });
            rows_.emplace(pane, paneRow);
            rowOrder_.push_back(paneRow);
            stack->addWidget(paneRow);
        }
        column->addLayout(stack);
    }
    column->addStretch(1);
    column->addWidget(makeFooter());

    edge_ = new EdgeLine(this);
    connect(&root_, &SettingsRootModel::selectedChanged, this, &SettingsSidebar::syncRows);
    connect(&root_, &SettingsRootModel::countsChanged, this, &SettingsSidebar::syncRows);
    connect(model_.get(), &SettingsSidebarModel::developerEnabledChanged, this, &SettingsSidebar::syncRows);
    for (auto signal : {&EngineState::liveChanged, &EngineState::selectedChanged, &EngineState::pendingChanged})
        connect(&engineState_, signal, this, &SettingsSidebar::syncFooter);
    syncRows();
    syncFooter();
}

SettingsSidebar::~SettingsSidebar() = default;

QWidget* SettingsSidebar::makeBrand(const std::optional<std::string>& shortVersion) {
    auto* brand = new QWidget(this);
    auto* line = hstack(L::brandSpacing);
    brand->setLayout(line);
    line->setContentsMargins(int(L::brandInsetHorizontal), int(L::brandInsetTop), int(L::brandInsetHorizontal), int(L::brandInsetBottom));
    line->addWidget(new VeltoMark(brand), 0, Qt::AlignVCenter);
    line->addWidget(label(L::productName, L::productRole, L::productColor, brand, "productName"), 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* version = new VersionLabel(L::versionText(shortVersion), brand);
    connect(version, &QAbstractButton::clicked, model_.get(), &SettingsSidebarModel::registerVersionTap);
    line->addWidget(version, 0, Qt::AlignVCenter);
    return brand;
}

QWidget* SettingsSidebar::makeFooter() {
    auto* footer = new Footer(this);
    auto* lines = new QVBoxLayout(footer);
    const int padding = int(L::footerPadding);
    lines->setContentsMargins(padding, padding, padding, padding);
    lines->setSpacing(int(L::footerSpacing));

    auto* active = hstack(L::activeLineSpacing);
    footer->dot = new QWidget(footer);
    footer->dot->setFixedSize(int(L::activeDot), int(L::activeDot));
    active->addWidget(footer->dot, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(int(L::activeTextSpacing));
    names->addWidget(label(L::activeCaption, L::activeCaptionRole, L::activeCaptionColor, footer));
    activeEngineName_ = label("", L::activeNameRole, L::activeNameColor, footer, "activeEngineName");
    names->addWidget(activeEngineName_);
    active->addLayout(names, 1);
    lines->addLayout(active);

    engineLine_ = new QWidget(footer);
    engineLine_->setObjectName("engineLine");
    auto* second = hstack(L::engineLineSpacing);
    engineLine_->setLayout(second);
    auto* symbol = new SymbolView(L::engineLineSymbolSize, engineLine_);
    engineLineSymbol_ = symbol;
    second->addWidget(symbol, 0, Qt::AlignVCenter);
    engineLineText_ = label("", L::engineLineRole, L::engineLineColor, engineLine_, "engineLineText");
    second->addWidget(engineLineText_, 1, Qt::AlignVCenter);
    lines->addWidget(engineLine_);

    auto* local = hstack(0);
    local->addWidget(label(L::localOnly, L::factRole, L::factColor, footer));
    local->addStretch(1);
    lines->addLayout(local);
    auto* facts = hstack(0);
    facts->addWidget(label(L::hardware, L::factRole, L::factColor, footer));
    facts->addStretch(1);
    facts->addWidget(label(L::systemRequirement, L::factRole, L::factColor, footer));
    lines->addLayout(facts);
    return footer;
}

void SettingsSidebar::syncRows() {
    const SidebarCounts counts = root_.counts();
    const bool developerEnabled = model_->developerEnabled();
    QWidget* focus = window()->focusWidget();
    const bool rowFocused = std::ranges::find(rowOrder_, focus) != rowOrder_.end();
    for (auto& [pane, paneRow] : rows_) {
        paneRow->setVisible(pane != SettingsPane::developer || developerEnabled);
        paneRow->setSelected(pane == root_.selected());
        paneRow->setFocusPolicy(pane == root_.selected() ? Qt::TabFocus : Qt::NoFocus);
        paneRow->setBadge(L::badge(pane, counts));
    }
    // The focus follows the selection it chose.
    if (rowFocused) rows_.at(root_.selected())->setFocus(Qt::OtherFocusReason);
}

void SettingsSidebar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::vector<SidebarRow*> shown;
    std::ranges::copy_if(rowOrder_, std::back_inserter(shown), [](const SidebarRow* row) { return !row->isHidden(); });
    const auto at = std::ranges::find_if(shown, &SidebarRow::isSelected);
    if (at != shown.end()) {
        const auto to = key == Qt::Key_Down ? at + 1 : at == shown.begin() ? shown.end() : at - 1;
        if (to != shown.end()) root_.setSelected((*to)->item());
    }
    event->accept();
}

void SettingsSidebar::syncFooter() {
    activeEngineName_->setText(L::activeEngineName(engineState_.live()));
    const auto line = L::engineLine(engineState_.live(), engineState_.selected(), engineState_.pending());
    engineLine_->setVisible(line.has_value());
    if (!line) return;
    static_cast<SymbolView*>(engineLineSymbol_)->setSymbol(line->symbol);
    engineLineText_->setText(line->text);
}

void SettingsSidebar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::color(L::background));
}

void SettingsSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    edge_->setGeometry(QRectF(width() - L::edgeLineWidth, 0, L::edgeLineWidth, height()).toRect());
    edge_->raise();
}

}  // namespace velto
