#include "velto/ui/menubar/MenuBarEngineCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "velto/core/menubar/MenuBarPopoverLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Symbols.h"

namespace velto {

using L = MenuBarPopoverLayout;

namespace {

// Clicks anywhere on the card reach the card.
template <class Widget>
Widget* passive(Widget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

// Holds the cycle symbol's place in the row; the card paints it.
QWidget* symbolSlot() {
    auto* slot = passive(new QWidget);
    slot->setFixedSize(int(L::cycleSymbolSize), int(L::cycleSymbolSize));
    return slot;
}

}  // namespace

MenuBarEngineCard::MenuBarEngineCard(QWidget* parent)
    : QAbstractButton(parent),
      family_(passive(new kit::Label({}, L::familyRole, L::familyColor))),
      detail_(passive(new kit::Label({}, L::detailRole, L::detailColor))),
      symbol_(symbolSlot()) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    family_->setObjectName("engineFamily");
    detail_->setObjectName("engineDetail");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(L::cardPadding), int(L::cardPadding), int(L::cardPadding), int(L::cardPadding));
    column->setSpacing(int(L::cardSpacing));

    auto* caption = new QHBoxLayout;
    caption->setSpacing(0);
    caption->addWidget(passive(new kit::Label(L::cardCaption, L::sectionRole, L::sectionColor)));
    caption->addStretch(1);
    caption->addWidget(passive(new kit::Label(L::cardHint, L::cardHintRole, L::cardHintColor)));
    column->addLayout(caption);

    auto* engine = new QHBoxLayout;
    engine->setSpacing(int(L::cardRowSpacing));
    engine->addWidget(family_);
    engine->addWidget(detail_);
    engine->addStretch(1);
    engine->addWidget(symbol_);
    column->addLayout(engine);
}

void MenuBarEngineCard::setEngineName(const std::string& engineName) {
    family_->setText(L::engineFamily(engineName));
    detail_->setText(L::detailPrefix + L::engineDetail(engineName));
}

const std::string& MenuBarEngineCard::family() const {
    return family_->text();
}

const std::string& MenuBarEngineCard::detail() const {
    return detail_->text();
}

void MenuBarEngineCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::cardCornerRadius), kit::color(L::cardFill));
    kit::strokeBorder(painter, bounds, L::cardCornerRadius, L::cardBorderWidth, kit::color(L::cardBorder));
    kit::drawSymbol(painter, L::cycleSymbol, QRectF(symbol_->geometry()), kit::color(L::cycleSymbolColor), L::cycleSymbolWeight);
}

}  // namespace velto
