#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"

class QGraphicsOpacityEffect;

namespace velto {

namespace kit {
class Label;
}
class OnboardingFlow;
class VeltoGhostButton;
class VeltoPrimaryButton;

// One row of the step list: its status disc and title, the current row on a
// faint fill. Part way through a step change it shows a mix of the status
// it had and the one it gets.
class OnboardingStepRow : public QWidget {
    Q_OBJECT

public:
    enum class Status { pending, current, done };

    OnboardingStepRow(std::string title, QWidget* parent);

    // Starts showing `status`, `share` 0 of the way from the status shown now.
    void changeTo(Status status);
    // How far the change has come, 0 to 1.
    void setShare(double share);
    Status status() const { return to_; }
    // The row's fill and the title's colour as shown now.
    Rgba fill() const;
    Rgba titleColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A value of the status shown, mixed part way through a change.
    double shownShare(double (*of)(Status)) const;
    Rgba shownColor(Rgba (*of)(Status)) const;

    kit::Label* title_;
    Status from_ = Status::pending, to_ = Status::pending;
    double share_ = 1;
};

// The onboarding page: the step list on the left, the current step with its
// texts and buttons on the right. The step is built again from the flow when
// the step or its grant changes, and its hint is set in place; a step change
// cross-fades the step through the animator.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    // The flow must outlive the view; the animator's scheduler too.
    OnboardingView(OnboardingFlow& flow, const Animator& animator, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The controls shown now; null when the step has none of that kind.
    VeltoGhostButton* backButton() const { return back_; }
    VeltoPrimaryButton* mainButton() const { return main_; }
    VeltoPrimaryButton* continueButton() const { return continue_; }
    kit::Label* grantedPill() const { return granted_; }
    kit::Label* welcomeNote() const { return note_; }
    QAbstractButton* skipButton() const { return skip_; }
    kit::Label* counter() const { return counter_; }
    kit::Label* title() const { return title_; }
    kit::Label* detail() const { return detail_; }
    const std::vector<OnboardingStepRow*>& rows() const { return rows_; }
    // How far the last step change has come on its curve, 0 to 1.
    double stepTransition() const { return transition_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSidebar();
    void rebuild();
    void showStep(int step);
    void applyTransition(double share);
    // Ends a step change at once, with its animation.
    void finishTransition();
    // The step change's end state, once its animation is over.
    void settleTransition();

    OnboardingFlow& flow_;
    Animator animator_;
    QWidget* sidebar_ = nullptr;
    QWidget* pane_ = nullptr;
    QWidget* content_ = nullptr;
    kit::Label* counter_ = nullptr;
    std::vector<OnboardingStepRow*> rows_;
    QAbstractButton* skip_ = nullptr;
    VeltoGhostButton* back_ = nullptr;
    VeltoPrimaryButton* main_ = nullptr;
    VeltoPrimaryButton* continue_ = nullptr;
    kit::Label* granted_ = nullptr;
    kit::Label* note_ = nullptr;
    kit::Label* title_ = nullptr;
    kit::Label* detail_ = nullptr;

    int shownStep_ = 0;
    double transition_ = 1;
    // The step before the change, fading out over the new one fading in.
    QWidget* outgoing_ = nullptr;
    QGraphicsOpacityEffect* incoming_ = nullptr;
    std::unique_ptr<Animation> stepAnimation_;
};

}  // namespace velto
