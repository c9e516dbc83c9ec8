#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The icon of an engine card's status line: a symbol, or a turning spinner
// while a download runs. The spinner turns only while shown.
class EngineStatusIcon : public QWidget {
    Q_OBJECT

public:
    EngineStatusIcon(const Animator& animator, QWidget* parent = nullptr);

    // A symbol, or with none the spinner, in the colour.
    void setIcon(std::optional<std::string> symbol, Rgba color);
    const std::optional<std::string>& symbol() const { return symbol_; }
    bool isSpinning() const { return spin_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startOrStopSpinning();

    Animator animator_;
    std::optional<std::string> symbol_;
    Rgba color_;
    double turn_ = 0;  // 0...1
    std::unique_ptr<Animation> spin_;
};

}  // namespace velto
