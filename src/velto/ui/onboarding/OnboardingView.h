#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

namespace velto {

namespace kit {
class Label;
}
class OnboardingFlow;
class VeltoGhostButton;
class VeltoPrimaryButton;

// The onboarding page: the step list on the left, the current step with its
// texts and buttons on the right. Redrawn from the flow on every change of
// the step or a grant.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    // The flow must outlive the view.
    explicit OnboardingView(OnboardingFlow& flow, QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSidebar();
    void rebuild();

    OnboardingFlow& flow_;
    QWidget* sidebar_ = nullptr;
    QWidget* content_ = nullptr;
    kit::Label* counter_ = nullptr;
    std::vector<kit::Label*> rows_;
    QAbstractButton* skip_ = nullptr;
    VeltoGhostButton* back_ = nullptr;
    VeltoPrimaryButton* main_ = nullptr;
    VeltoPrimaryButton* continue_ = nullptr;
    kit::Label* granted_ = nullptr;
    kit::Label* note_ = nullptr;
    kit::Label* title_ = nullptr;
    kit::Label* detail_ = nullptr;
};

}  // namespace velto
