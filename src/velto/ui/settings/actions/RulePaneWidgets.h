#pragma once

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>
#include <QWidget>
#include <string>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

// Small widgets the rule editor panes are built from.
namespace velto::rulepane {

template <class Layout>
Layout* stack(QWidget* owner, double spacing, QMargins margins = {}) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(int(spacing));
    return layout;
}

inline QMargins insets(double horizontal, double vertical) {
    return {int(horizontal), int(vertical), int(horizontal), int(vertical)};
}

// A rounded rectangle (continuous corners) filled and outlined inside its
// edge, or, with a dash, outlined by a dashed line centred on the edge.
class ShapeBox : public QWidget {
public:
    ShapeBox(double radius, Rgba fill, Rgba border, QWidget* parent, double dash = 0);
    void setColors(Rgba fill, Rgba border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Rgba fill_, border_;
    double dash_;
};

// One symbol centred in a square of its size.
class SymbolView : public QWidget {
public:
    SymbolView(std::string symbol, const TextRole& role, Rgba color, QWidget* parent);
    void setSymbol(std::string symbol, Rgba color);
    const std::string& symbol() const { return symbol_; }
    Rgba color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    TextRole role_;
    Rgba color_;
};

// A button that knows whether the pointer is over it.
class HoverButton : public QAbstractButton {
public:
    explicit HoverButton(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

// A square rounded tile, filled and outlined, with one symbol in its centre.
class SymbolTile : public ShapeBox {
public:
    struct Look {
        double side = 0;
        double radius = 0;
        Rgba fill;
        Rgba border;
        const TextRole& symbolRole;
        Rgba symbolColor;
    };
    SymbolTile(const Look& look, QWidget* parent);
    SymbolView& symbol() const { return *symbol_; }

private:
    SymbolView* symbol_;
};

// A frameless vertical scroll area filling `owner`; the widget returned
// holds the scrolled content.
QWidget* scrollingContent(QWidget* owner);

// A symbol without button chrome, in one colour or another while the pointer is over it.
class SymbolButton : public HoverButton {
public:
    SymbolButton(std::string symbol, const TextRole& role, Rgba color, Rgba hoverColor, double inset, QWidget* parent);
    void setSymbol(std::string symbol, Rgba color);
    Rgba currentColor() const { return isHovered() ? hoverColor_ : color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    TextRole role_;
    Rgba color_, hoverColor_;
    double inset_;
};

// A filled strip: a divider or a column's edge line.
class Strip : public QWidget {
public:
    Strip(Rgba color, Qt::Orientation along, double thickness, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rgba color_;
};

// A text field without chrome in the role's font and colour.
QLineEdit* plainField(const TextRole& role, Rgba color, const char* placeholder, QWidget* parent);
// Shown at that opacity, pointer and all still working.
void setOpacity(QWidget* widget, double opacity);
// Sets the field's text only when it differs, so its caret stays put.
void showText(QLineEdit* field, const std::string& text);

}  // namespace velto::rulepane
