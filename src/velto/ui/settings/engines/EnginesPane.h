#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "velto/core/EnginePreference.h"

class QLabel;

namespace velto {

class EngineCardView;
class EngineState;
class EnginesPaneModel;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The "engines" pane: the engine in use, a key to the statistics, one card
// per engine, how downloads work and, after a failure, the error. It measures
// the models on disk each time it comes on screen. Children: "activeBanner",
// "bannerTitle", "bannerSubtitle", "statKeyCard", "installedSummary", the
// cards ("engineCard:<raw value>"), "helpCard", "errorCard", "errorMessage",
// "errorCloseButton".
class EnginesPane : public QWidget {
    Q_OBJECT

public:
    EnginesPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~EnginesPane() override;

    EnginesPaneModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeBanner(QWidget* parent);
    QWidget* makeEnginesList(QWidget* parent, const SettingsPaneContext& context);
    QWidget* makeErrorCard(QWidget* parent);
    void syncBanner();
    void syncCards();
    void syncError();

    EngineState& engineState_;
    std::unique_ptr<EnginesPaneModel> model_;
    kit::Label* bannerTitle_ = nullptr;
    kit::Label* bannerSubtitle_ = nullptr;
    kit::Label* installedSummary_ = nullptr;
    std::map<EnginePreference, EngineCardView*> cards_;
    QWidget* errorCard_ = nullptr;
    QLabel* errorMessage_ = nullptr;
};

}  // namespace velto
