#pragma once

#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>
#include <string>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/settings/SearchFieldStyle.h"

// Small painted pieces the rule editor panes share.
namespace velto::rules {

// A rounded fill with a border inside its edge, behind its children.
class RoundedBox : public QWidget {
    Q_OBJECT

public:
    RoundedBox(double cornerRadius, Rgba fill, Rgba border, double borderWidth = 1, QWidget* parent = nullptr);
    void setColors(Rgba fill, Rgba border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Rgba fill_;
    Rgba border_;
    double borderWidth_;
};

// A filled rectangle: a hairline or a band of one colour.
class Hairline : public QWidget {
    Q_OBJECT

public:
    Hairline(Rgba color, double height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rgba color_;
};

// A symbol centred in a box of the given size.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const char* symbol, double size, Rgba color, FontWeight weight = FontWeight::regular, QWidget* parent = nullptr);
    void setColor(Rgba color);
    Rgba color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const char* symbol_;
    double size_;
    Rgba color_;
    FontWeight weight_;
};

// One line of text on a rounded fill, padded, at least `minWidth` wide, the
// whole drawn at an opacity.
class TextPill : public QWidget {
    Q_OBJECT

public:
    struct Look {
        Rgba fill;
        Rgba border = Rgba::clear();
        double opacity = 1;
        bool operator==(const Look&) const = default;
    };

    struct Shape {
        double insetHorizontal = 0;
        double insetVertical = 0;
        double cornerRadius = 0;
        double borderWidth = 0;
        double minWidth = 0;
    };

    TextPill(const TextRole& role, Rgba textColor, const Shape& shape, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Look& look() const { return look_; }
    void setLook(const Look& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    TextRole role_;
    Rgba textColor_;
    double insetHorizontal_, insetVertical_, radius_, borderWidth_, minWidth_;
    Look look_;
};

// A search box; the field is the child "searchField".
class SearchField : public RoundedBox {
    Q_OBJECT

public:
    explicit SearchField(const SearchFieldStyle& spec, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

// A vertical scroll area without frame or background, its content widget
// resizing with it.
QScrollArea* paneScrollArea(QWidget* parent);

// A borderless one-line field in a role's font and a colour; only typing
// emits textEdited, so putting a stored value in is never an edit.
QLineEdit* plainField(const char* placeholder, const TextRole& role, Rgba color, QWidget* parent);

// Shows the text unless the field already holds it, so the caret stays.
void showText(QLineEdit* field, const std::string& text);

}  // namespace velto::rules
