#include "velto/ui/settings/actions/ActionRow.h"

#include <QPainter>
#include <cmath>
#include <string>

#include "velto/core/kit/FocusRingLayout.h"
#include "velto/core/settings/actions/ActionsPaneLayout.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/settings/actions/RulePaneWidgets.h"

namespace velto {

using L = ActionsPaneLayout;

namespace {

int lineHeight(const TextRole& role) {
    return int(std::ceil(kit::lineMetrics(role).height));
}

int chipHeight() {
    return lineHeight(L::chipRole) + int(2 * L::chipInsetVertical);
}

}  // namespace

ActionRow::ActionRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("actionRow");
    setFocusPolicy(Qt::TabFocus);
    auto* tile = new rulepane::SymbolTile({.side = L::rowIconTile,
                                           .radius = L::rowIconRadius,
                                           .fill = L::tileFill,
                                           .border = L::border,
                                           .symbolRole = L::rowIconRole,
                                           .symbolColor = L::accent},
                                          this);
    tile->move(int(L::rowInsetHorizontal), 0);
    symbol_ = &tile->symbol();
    name_ = new kit::Label("", L::rowNameRole, L::rowNameColor, this);
    name_->setObjectName("actionName");
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i] = new rulepane::ShapeBox(L::chipRadius, L::chipFill, L::border, this);
        chips_[i]->setObjectName("phraseChip");
        chipTexts_[i] = new kit::Label("", L::chipRole, L::chipTextColor, chips_[i]);
        chipTexts_[i]->setObjectName("phrase");
        chipTexts_[i]->move(int(L::chipInsetHorizontal), int(L::chipInsetVertical));
        chips_[i]->hide();
    }
    count_ = new kit::Label("", L::moreRole, L::moreColor, this);
    count_->setObjectName("morePhrases");
    count_->hide();
    badge_ = new VeltoBadge("", VeltoBadgeTone::neutral, this);
}

int ActionRow::rowHeight() {
    return int(std::ceil(L::rowHeight(lineHeight(L::rowNameRole), chipHeight())));
}

QSize ActionRow::sizeHint() const {
    return {int(2 * L::rowInsetHorizontal + L::rowIconTile + L::rowSpacing) + badge_->sizeHint().width(), rowHeight()};
}

void ActionRow::display(const Action& action, bool selected) {
    id_ = action.id;
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
    const auto texts = ActionTypeTexts::of(action.type);
    if (symbol_->symbol() != texts.symbol) symbol_->setSymbol(texts.symbol, L::accent);
    if (badge_->tone() != texts.badgeTone) badge_->setTone(texts.badgeTone);
    name_->setText(ActionsPaneModel::displayName(action));

    bool moved = badge_->label() != texts.label;
    badge_->setLabel(texts.label);
    const std::size_t chips = std::min(action.phrases.size(), L::chipsShown);
    moved = moved || chips != chipCount_;
    chipCount_ = chips;
    for (std::size_t i = 0; i < chips; ++i) {
        std::string quoted = "\"" + action.phrases[i] + "\"";
        moved = moved || quoted != chipTexts_[i]->text();
        chipTexts_[i]->setText(std::move(quoted));
    }
    const bool hasCount = action.phrases.size() > L::chipsShown;
    moved = moved || hasCount != hasCount_;
    hasCount_ = hasCount;
    if (hasCount) {
        std::string more = "+" + std::to_string(action.phrases.size() - L::chipsShown);
        moved = moved || more != count_->text();
        count_->setText(std::move(more));
    }
    if (moved) arrange();
}

void ActionRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    arrange();
}

void ActionRow::arrange() {
    const QSize badge = badge_->sizeHint();
    const double room = L::textRoom(width(), badge.width());
    const int chipH = chipHeight(), nameH = lineHeight(L::rowNameRole);
    const int left = int(L::rowInsetHorizontal + L::rowIconTile + L::rowSpacing);
    const int top = (height() - (nameH + int(L::rowTextSpacing) + chipH)) / 2;

    symbol_->parentWidget()->move(int(L::rowInsetHorizontal), (height() - int(L::rowIconTile)) / 2);
    badge_->setGeometry(width() - int(L::rowInsetHorizontal) - badge.width(), (height() - badge.height()) / 2, badge.width(),
                        badge.height());
    name_->setGeometry(left, top, int(room), nameH);

    std::array<double, 2> widths{};
    std::array<QSize, 2> texts{};
    for (std::size_t i = 0; i < chipCount_; ++i) {
        texts[i] = chipTexts_[i]->sizeHint();
        widths[i] = texts[i].width() + 2 * L::chipInsetHorizontal;
    }
    const QSize count = count_->sizeHint();
    const auto line =
        L::phraseLine(room, std::span(widths.data(), chipCount_), hasCount_ ? std::optional<double>(count.width()) : std::nullopt);

    const int chipsTop = top + nameH + int(L::rowTextSpacing);
    int x = left;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool shown = i < line.chips;
        if (shown) {
            chips_[i]->setGeometry(x, chipsTop, int(widths[i]), chipH);
            chipTexts_[i]->resize(texts[i]);
            x += int(widths[i] + L::chipSpacing);
        }
        chips_[i]->setVisible(shown);
    }
    if (line.count) count_->setGeometry(x, chipsTop + (chipH - count.height()) / 2, count.width(), count.height());
    count_->setVisible(line.count);
}

QRectF ActionRow::focusRingRect() const {
    return QRectF(rect()).adjusted(0, 0, 0, -L::borderWidth);  // above the row's own border
}

double ActionRow::focusRingRadius() const {
    return FocusRingLayout::cornerRadius;
}

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (selected_) {
        painter.fillRect(rect(), kit::color(L::selectedRowFill));
        painter.fillRect(QRectF(0, 0, L::selectionBarWidth, height()), kit::color(L::selectionBarColor));
    }
    painter.fillRect(QRectF(0, height() - L::borderWidth, width(), L::borderWidth), kit::color(L::border));
}

}  // namespace velto
