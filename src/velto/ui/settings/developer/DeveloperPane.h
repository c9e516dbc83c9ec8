#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "velto/core/OverlayVariant.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/settings/developer/TestLength.h"

namespace velto {

class DeveloperPaneModel;
struct SettingsPaneContext;

// A plain button: its title on a rounded fill and/or outline; a disabled one
// is drawn at `disabledOpacity`.
class PlainTextButton : public QAbstractButton {
public:
    struct Look {
        TextRole role;
        Rgba color;
        Rgba fill = Rgba::clear();
        Rgba border = Rgba::clear();
        double borderWidth = 0;
        double cornerRadius = 0;
        double horizontal = 0, vertical = 0;  // padding
        double disabledOpacity = 1;
    };
    PlainTextButton(std::string title, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string title_;
    Look look_;
};

// One look of the recording indicator on the test bench: its name, the
// active badge, its description and a button per text length. Children:
// "activeBadge", "length:<raw value>".
class OverlayTestRow : public QWidget {
    Q_OBJECT

public:
    OverlayTestRow(OverlayVariant variant, bool isActive, std::function<void(TestLength)> onPresent, QWidget* parent = nullptr);

    OverlayVariant variant() const { return variant_; }
    bool isActive() const { return isActive_; }
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverlayVariant variant_;
    bool isActive_;
    QWidget* badge_ = nullptr;
};

// The hidden "developer" pane: a test bench showing every look of the
// recording indicator with a simulated transcript. Leaving it hides the test
// indicator. Children: "hideOverlayButton", the rows ("overlayTestRow:<raw
// value>"), "disableDeveloperButton".
class DeveloperPane : public QWidget {
    Q_OBJECT

public:
    DeveloperPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~DeveloperPane() override;

    DeveloperPaneModel& model() const { return *model_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void sync();

    std::unique_ptr<DeveloperPaneModel> model_;
    QAbstractButton* hideButton_ = nullptr;
    std::map<OverlayVariant, OverlayTestRow*> rows_;
};

}  // namespace velto
