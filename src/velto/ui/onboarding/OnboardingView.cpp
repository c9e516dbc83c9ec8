#include "velto/ui/onboarding/OnboardingView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/onboarding/OnboardingLayout.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace velto {

namespace {

using L = OnboardingLayout;

// The sidebar's three-colour wash and its trailing hairline.
class SidebarBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, kit::color(L::sidebarGradient[0]));
        wash.setColorAt(0.5, kit::color(L::sidebarGradient[1]));
        wash.setColorAt(1, kit::color(L::sidebarGradient[2]));
        painter.fillRect(rect(), wash);
        painter.fillRect(QRectF(width() - 1, 0, 1, height()), kit::color(VeltoStyle::line1));
    }
};

// A button that is only its text, as the skip link.
class TextButton : public QAbstractButton {
public:
    TextButton(std::string title, const TextRole& role, Rgba color, QWidget* parent)
        : QAbstractButton(parent), title_(std::move(title)), role_(role), color_(color) {
        setText(QString::fromStdString(title_));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        return {int(std::ceil(kit::textWidth(title_, role_))), int(std::ceil(kit::lineMetrics(role_).height))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::drawTextLine(painter, QPointF(0, 0), title_, role_, kit::color(color_));
    }

private:
    std::string title_;
    TextRole role_;
    Rgba color_;
};

}  // namespace

OnboardingView::OnboardingView(OnboardingFlow& flow, QWidget* parent) : QWidget(parent), flow_(flow) {
    setFixedSize(int(L::width), int(L::height));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new SidebarBackground(this);
    sidebar_->setFixedWidth(int(L::sidebarWidth));
    layout->addWidget(sidebar_);

    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, int(L::skipTop), int(L::skipTrailing), 0);
    skip_ = new TextButton(L::skipTitle, L::skipRole, VeltoStyle::fg3, pane);
    paneLayout->addWidget(skip_, 0, Qt::AlignRight | Qt::AlignTop);
    content_ = new QWidget(pane);
    content_->setMaximumWidth(int(L::contentMaxWidth + L::contentLeading + L::contentTrailing));
    paneLayout->addWidget(content_, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(pane, 1);
    connect(skip_, &QAbstractButton::clicked, this, [this] { flow_.skip(); });

    buildSidebar();
    new QVBoxLayout(content_);
    rebuild();
    connect(&flow_, &OnboardingFlow::stepChanged, this, [this] { rebuild(); });
    connect(&flow_, &OnboardingFlow::grantsChanged, this, [this] { rebuild(); });
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::color(VeltoStyle::bg1));
}

void OnboardingView::buildSidebar() {
    auto* layout = new QVBoxLayout(sidebar_);
    layout->setContentsMargins(int(L::sidebarLeading), int(L::sidebarTop), int(L::sidebarTrailing), int(L::sidebarBottom));
    layout->setSpacing(0);
    layout->addWidget(new kit::Label(L::brandName, L::brandRole, VeltoStyle::fg0, sidebar_));
    layout->addSpacing(int(L::brandBottom));
    counter_ = new kit::Label("", L::counterRole, VeltoStyle::fg3, sidebar_);
    layout->addWidget(counter_);
    layout->addSpacing(int(L::counterBottom));
    for (const OnboardingStep& step : OnboardingStep::all()) {
        rows_.push_back(new kit::Label(step.title, L::rowRole, VeltoStyle::fg3, sidebar_));
        layout->addWidget(rows_.back());
        layout->addSpacing(int(L::rowSpacing));
    }
    layout->addStretch(1);
    auto* note = new kit::Label(L::privacyNote, L::privacyRole, VeltoStyle::fg2, sidebar_);
    note->setLineLimit(0);
    layout->addSpacing(int(L::privacyTop));
    layout->addWidget(note);
}

void OnboardingView::rebuild() {
    const int step = flow_.step();
    const auto& steps = OnboardingStep::all();
    counter_->setText(L::counter(step, int(steps.size())));
    for (int index = 0; index < int(rows_.size()); ++index) {
        const bool current = index == step;
        rows_[index]->setRole(current ? L::currentRowRole : L::rowRole);
        rows_[index]->setColor(current ? VeltoStyle::fg0 : index < step ? VeltoStyle::fg1 : VeltoStyle::fg3);
    }

    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    back_ = nullptr;
    main_ = continue_ = nullptr;
    granted_ = note_ = detail_ = nullptr;

    layout->setContentsMargins(int(L::contentLeading), int(L::contentTop), int(L::contentTrailing), int(L::contentBottom));
    layout->setSpacing(0);
    const OnboardingStep& current = flow_.currentStep();
    title_ = new kit::Label(current.title, L::titleRole, VeltoStyle::fg0, content_);
    title_->setLineLimit(0);
    layout->addWidget(title_);
    layout->addSpacing(int(L::titleBottom));
    auto* body = new kit::Label(current.body, L::bodyRole, VeltoStyle::fg1, content_);
    body->setLineLimit(0);
    body->setMaximumTextWidth(L::contentMaxWidth);
    layout->addWidget(body);
    if (current.detail) {
        layout->addSpacing(int(L::detailTop));
        detail_ = new kit::Label(*current.detail, L::detailRole, VeltoStyle::fg2, content_);
        detail_->setLineLimit(0);
        detail_->setMaximumTextWidth(L::contentMaxWidth);
        layout->addWidget(detail_);
    }
    layout->addSpacing(int(L::controlsTop));
    auto* controls = new QHBoxLayout();
    controls->setSpacing(int(L::controlsSpacing));
    if (step >= 1) {
        back_ = new VeltoGhostButton(L::backTitle, content_);
        connect(back_, &QAbstractButton::clicked, this, [this] { flow_.stepBack(); });
        controls->addWidget(back_);
    }
    const auto grant = flow_.grantStatus(current.kind);
    if (grant && *grant) {
        granted_ = new kit::Label(L::grantedTitle, L::grantedRole, VeltoStyle::ok, content_);
        controls->addWidget(granted_);
        continue_ = new VeltoPrimaryButton(L::continueTitle, content_);
        connect(continue_, &QAbstractButton::clicked, this, [this] { flow_.advance(); });
        controls->addWidget(continue_);
    } else {
        main_ = new VeltoPrimaryButton(current.cta, content_);
        // The step on screen when the button was built, whatever comes later.
        connect(main_, &QAbstractButton::clicked, this, [this, shown = current] { flow_.performAction(shown); });
        controls->addWidget(main_);
        if (current.kind == OnboardingStep::Kind::welcome) {
            note_ = new kit::Label(L::welcomeNote, L::welcomeNoteRole, VeltoStyle::fg3, content_);
            controls->addWidget(note_);
        }
    }
    controls->addStretch(1);
    layout->addLayout(controls);
    layout->addStretch(1);
}

}  // namespace velto
