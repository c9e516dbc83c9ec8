#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <optional>
#include <string>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// A rounded (or capsule) fill with an optional border inside its edge, behind
// whatever layout it holds.
class RoundedBox : public QWidget {
    Q_OBJECT

public:
    static constexpr double capsule = -1;  // as radius: half the height

    RoundedBox(double radius, Rgba fill, std::optional<Rgba> border = std::nullopt, QWidget* parent = nullptr);

    void setFill(Rgba fill);
    void setBorder(std::optional<Rgba> border);
    Rgba fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Rgba fill_;
    std::optional<Rgba> border_;
};

// A symbol drawn centred in a square.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string name, double size, Rgba color, FontWeight weight = FontWeight::regular, QWidget* parent = nullptr);
    const std::string& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    double size_;
    Rgba color_;
    FontWeight weight_;
};

// A button without chrome that only tracks the pointer; its children draw it.
class PlainButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PlainButton(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void hoverChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The children only draw: clicks go to the button.
    void childEvent(QChildEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace velto
