#pragma once

#include <QWidget>

#include "velto/core/kit/Animator.h"
#include "velto/core/settings/benchmark/BenchmarkPaneModel.h"

class QHBoxLayout;

namespace velto {

class EngineStatusIcon;
class RoundedShape;
namespace kit {
class Label;
}

// One engine's line of benchmark results. Children: "engineName",
// "statusIcon", "statusText", "transcript", the timing cells
// ("timingCell:COLD", ... with "cellValue" inside, tooltip on the cell).
class ResultRow : public QWidget {
    Q_OBJECT

public:
    ResultRow(BenchmarkPaneModel::Row row, double sampleDuration, const Animator& animator, QWidget* parent = nullptr);

    const BenchmarkPaneModel::Row& row() const { return row_; }
    void setRow(BenchmarkPaneModel::Row row, double sampleDuration);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    BenchmarkPaneModel::Row row_;
    double sampleDuration_;
    RoundedShape* tile_ = nullptr;
    EngineStatusIcon* statusIcon_ = nullptr;
    kit::Label* statusText_ = nullptr;
    kit::Label* transcript_ = nullptr;
    QWidget* timing_ = nullptr;
    QHBoxLayout* timingLayout_ = nullptr;
};

}  // namespace velto
