#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace velto {

// The band on top of a settings pane: the eyebrow (upper-cased), the title
// and the subtitle (wrapping within 580 points) in a column, the optional
// trailing widget at the right, both bottom-aligned, over a hairline across
// the full width. Missing lines take no room. Children: "eyebrow", "title",
// "subtitle" (kit::Label).
class PaneHeader : public QWidget {
    Q_OBJECT

public:
    PaneHeader(std::optional<std::string> eyebrow, std::string title, std::optional<std::string> subtitle = std::nullopt,
               QWidget* trailing = nullptr, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velto
