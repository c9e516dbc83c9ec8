#include "velto/ui/kit/MessageBoxAlertPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace velto {

std::size_t MessageBoxAlertPresenter::runModal(const Alert& alert) {
    QMessageBox box(parent_.data());
    box.setObjectName("alert");
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    // Both texts may quote outside text (names, error descriptions).
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel")) informative->setTextFormat(Qt::PlainText);
    switch (alert.style) {
        case Alert::Style::informational:
            box.setIcon(QMessageBox::Information);
            break;
        case Alert::Style::warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Alert::Style::critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{Alert::okTitle} : alert.buttons;
    std::vector<QPushButton*> buttons;
    for (const auto& title : titles) {
        // One role for all keeps the order as given.
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
    }
    box.setDefaultButton(buttons.front());
    auto cancel = std::find(titles.begin(), titles.end(), Alert::cancelTitle);
    if (cancel != titles.end()) box.setEscapeButton(buttons[std::size_t(cancel - titles.begin())]);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    // Closed without a button (only the window system can do that): the
    // answer that changes nothing.
    return cancel != titles.end() ? std::size_t(cancel - titles.begin()) : titles.size() - 1;
}

}  // namespace velto
