#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <optional>
#include <string>

#include "velto/core/kit/Fill.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// A rounded shape with an inner border and, optionally, a symbol centred on
// it: the benchmark's tiles, banner and cards.
class RoundedShape : public QWidget {
public:
    struct Look {
        double cornerRadius = 0;
        Fill fill = Rgba::clear();
        Rgba border = Rgba::clear();
        double borderWidth = 0;
        std::optional<std::string> symbol;
        double symbolSize = 0;
        Rgba symbolColor = Rgba::clear();
        FontWeight symbolWeight = FontWeight::regular;
    };

    explicit RoundedShape(Look look, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    void setLook(Look look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// A symbol alone that acts as a button.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(std::string symbol, double size, Rgba color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    Rgba color_;
};

}  // namespace velto
