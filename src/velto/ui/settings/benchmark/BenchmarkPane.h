#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "velto/core/kit/Animator.h"

class QLabel;

namespace velto {

class BenchmarkPaneModel;
class ResultRow;
class RoundedShape;
class VeltoButton;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The "benchmark" pane: a voice sample recorded on the pane's own recorder,
// then every installed engine timed on it. A recording or run still going
// when the pane goes finishes on its own. Children: "sampleCard",
// "sampleIcon", "sampleStatus", "sampleButton", "runRow", "runButton",
// "errorBanner", "errorMessage", "errorCloseButton", "resultsList" with the
// rows ("resultRow:<raw value>"), "interpretationCard".
class BenchmarkPane : public QWidget {
    Q_OBJECT

public:
    BenchmarkPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~BenchmarkPane() override;

    BenchmarkPaneModel& model() const { return *model_; }

private:
    QWidget* makeSampleCard(QWidget* parent);
    QWidget* makeErrorBanner(QWidget* parent);
    QWidget* makeResultsList(QWidget* parent);
    void sync();

    Animator animator_;
    std::unique_ptr<BenchmarkPaneModel> model_;
    RoundedShape* sampleIcon_ = nullptr;
    kit::Label* sampleStatus_ = nullptr;
    VeltoButton* sampleButton_ = nullptr;
    QWidget* runRow_ = nullptr;
    VeltoButton* runButton_ = nullptr;
    RoundedShape* errorBanner_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    std::vector<ResultRow*> rows_;
};

}  // namespace velto
