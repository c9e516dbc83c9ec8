#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/CapsuleButtonLayout.h"
#include "velto/ui/kit/CapsuleButtons.h"

namespace {

// The colour at a point of the button, drawn pressed or not.
template <class Button>
QColor drawn(Button& button, bool pressed, QPointF at) {
    button.setDown(pressed);
    return testsupport::probe(testsupport::render(button), at);
}

}  // namespace

TEST(CapsuleButtons, PressingDimsAndShrinksThePrimaryAndDeepensTheGhost) {
    velto::VeltoPrimaryButton primary("Continue");
    primary.resize(primary.sizeHint());
    // Near the left end of the capsule, inside it at rest and outside once shrunk.
    const QPointF edge(primary.height() / 2.0, 0.6);
    const QColor centre = drawn(primary, false, QPointF(4, primary.height() / 2.0));
    EXPECT_NE(drawn(primary, true, QPointF(4, primary.height() / 2.0)), centre) << "dimmed";
    EXPECT_NE(drawn(primary, true, edge), drawn(primary, false, edge)) << "shrunk";

    velto::VeltoGhostButton ghost("Back");
    ghost.resize(ghost.sizeHint());
    const QPointF fill(4, ghost.height() / 2.0);
    EXPECT_NE(drawn(ghost, true, fill), drawn(ghost, false, fill));
}

TEST(CapsuleButtons, TheyAreSizedByTheirTitleAndClick) {
    velto::VeltoPrimaryButton shortTitle("Go"), longTitle("Open Accessibility settings");
    EXPECT_GT(longTitle.sizeHint().width(), shortTitle.sizeHint().width());
    EXPECT_EQ(longTitle.sizeHint().height(), shortTitle.sizeHint().height());
    velto::VeltoGhostButton back("Back");
    back.resize(back.sizeHint());
    QSignalSpy clicks(&back, &QAbstractButton::clicked);
    QTest::mouseClick(&back, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}
