#pragma once

#include <QAbstractButton>
#include <array>
#include <cstddef>

#include "platform/sys/Uuid.h"
#include "velto/core/Action.h"
#include "velto/ui/kit/KeyboardFocus.h"

namespace velto {

class VeltoBadge;
namespace kit {
class Label;
}
namespace rulepane {
class ShapeBox;
class SymbolView;
}  // namespace rulepane

// One action in the voice actions list: type tile, name, the first two
// phrases as chips with the count of the rest, and the type badge; a click
// selects it, and so does Space while it shows the keyboard focus. Every row
// is rowHeight() high, so the list places the rows it has not built, and a
// row reused for another action keeps its widgets.
class ActionRow : public QAbstractButton, public kit::FocusRingShape {
    Q_OBJECT

public:
    explicit ActionRow(QWidget* parent = nullptr);

    static int rowHeight();

    // Shows the action; what already shows it is left alone, so a row whose
    // action did not change neither lays out nor repaints.
    void display(const Action& action, bool selected);
    const platform::sys::Uuid& actionId() const { return id_; }
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QRectF focusRingRect() const override;
    double focusRingRadius() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the texts, and shows the chips and the count that fit whole
    // between the tile and the badge.
    void arrange();

    platform::sys::Uuid id_;
    bool selected_ = false;
    rulepane::SymbolView* symbol_ = nullptr;
    kit::Label* name_ = nullptr;
    std::array<rulepane::ShapeBox*, 2> chips_{};
    std::array<kit::Label*, 2> chipTexts_{};
    std::size_t chipCount_ = 0;
    kit::Label* count_ = nullptr;
    bool hasCount_ = false;
    VeltoBadge* badge_ = nullptr;
};

}  // namespace velto
