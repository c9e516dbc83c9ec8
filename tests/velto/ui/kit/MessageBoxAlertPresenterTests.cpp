#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "support/velto/ScriptedAlertPresenter.h"
#include "velto/ui/kit/MessageBoxAlertPresenter.h"

using velto::Alert;

namespace {

// Runs `answer` on the alert once it is on screen.
void whenShown(std::function<void(QMessageBox&)> answer) {
    QMetaObject::invokeMethod(
        qApp,
        [answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            answer(*box);
            if (box->isVisible()) box->reject();  // a failed check must not leave the test waiting
        },
        Qt::QueuedConnection);
}

const Alert resetAlert{
    Alert::Style::warning, "Reset vocabulary to defaults?", "Your <b>custom</b> entries will be removed.", {"Reset", "Cancel"}};

}  // namespace

TEST(MessageBoxAlertPresenter, AnswersTheIndexOfThePressedButton) {
    velto::MessageBoxAlertPresenter alerts;
    std::vector<std::string> titles;
    whenShown([&](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(), resetAlert.messageText);
        EXPECT_EQ(box.informativeText().toStdString(), resetAlert.informativeText);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        for (auto* button : box.buttons()) titles.push_back(button->text().toStdString());
        for (auto* button : box.buttons())
            if (button->text() == "Cancel") button->click();
    });
    EXPECT_EQ(alerts.runModal(resetAlert), 1u);
    EXPECT_EQ(titles.size(), 2u);

    whenShown([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(alerts.runModal(resetAlert), 0u) << "Return: the first button";
    whenShown([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(alerts.runModal(resetAlert), 1u) << "Escape: Cancel";
    whenShown([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(alerts.runModal(Alert{Alert::Style::critical, "Could not save", "", {}}), 0u) << "a single OK";
}

TEST(ScriptedAlertPresenter, AnswersFromItsScript) {
    testsupport::ScriptedAlertPresenter alerts;
    alerts.answers = {1, 0};
    EXPECT_EQ(alerts.runModal(resetAlert), 1u);
    EXPECT_EQ(alerts.runModal(resetAlert), 0u);
    EXPECT_EQ(alerts.shown, (std::vector<Alert>{resetAlert, resetAlert}));
}
