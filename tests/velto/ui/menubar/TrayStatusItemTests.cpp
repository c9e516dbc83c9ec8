#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "MenuBarFixture.h"
#include "velto/core/menubar/MenuBarIconLayout.h"
#include "velto/ui/menubar/TrayStatusItem.h"

using Phase = velto::MenuBarViewState::Phase;

namespace {

// How a tray asks for the item's icon: painted into a cell of a logical size
// at a pixel ratio (Qt's X11 tray under a tray host asks 22 x 24 at ratio 1
// and 22 x 12 at ratio 2; a tall panel more than the picture has), or as a
// pixmap of a size (what a status-notifier host is sent).
struct TrayAsk {
    QSize size;
    qreal ratio = 1;
    bool asPixmap = false;
};

const TrayAsk trayAsks[] = {
    {{22, 24}, 1}, {{22, 12}, 2}, {{48, 48}, 1}, {{16, 16}, 1, true}, {{32, 32}, 1, true},
};

QImage shown(const QIcon& icon, const TrayAsk& ask) {
    if (ask.asPixmap) return icon.pixmap(ask.size).toImage();
    QImage cell(ask.size * ask.ratio, QImage::Format_ARGB32_Premultiplied);
    cell.setDevicePixelRatio(ask.ratio);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    icon.paint(&painter, QRect(QPoint(0, 0), ask.size));
    return cell;
}

// Fills the pixmap cache's whole room with one entry: whatever is put in
// next pushes it out.
class FullPixmapCache {
public:
    FullPixmapCache() : limit_(QPixmapCache::cacheLimit()) {
        QPixmapCache::clear();
        QPixmap filler(64, 64);
        filler.fill(Qt::green);
        QPixmapCache::setCacheLimit(filler.width() * filler.height() * filler.depth() / 8 / 1024);
        key_ = QPixmapCache::insert(filler);
    }
    ~FullPixmapCache() {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(limit_);
    }
    bool untouched() const {
        QPixmap kept;
        return QPixmapCache::find(key_, &kept);
    }

private:
    int limit_;
    QPixmapCache::Key key_;
};

}  // namespace

// The tray paints the item 30 times a second while the mark moves, each
// frame a new picture: a frame it shows costs no memory once the next one is
// shown (nothing goes into Qt's pixmap cache), and it looks as Qt's own icon
// of that picture would at the tray's size and pixel ratio.
TEST(TrayStatusItem, EachFrameShowsAsAPixmapIconWouldAndLeavesNothingInThePixmapCache) {
    testsupport::MenuBarFixture f;
    auto made = std::make_unique<velto::TrayStatusItem>(Qt::black);
    velto::TrayStatusItem& item = *made;
    auto controller = f.controllerWith(std::move(made));
    f.state.setPhase(Phase::recording());
    controller->updateButton(Phase::recording());

    struct Painted {
        QImage frame;
        std::vector<QImage> shown;
    };
    std::vector<Painted> painted;
    {
        FullPixmapCache cache;
        for (int frame = 0; frame < 30; ++frame) {
            controller->setRecordingTintLevel(float(frame % 7) / 6);
            f.timers.advance(velto::MenuBarIconLayout::frameInterval);
            Painted now{controller->shownImage(), {}};
            for (const TrayAsk& ask : trayAsks) now.shown.push_back(shown(item.tray().icon(), ask));
            painted.push_back(std::move(now));
        }
        EXPECT_TRUE(cache.untouched()) << "the frames' scaled copies stay in Qt's pixmap cache";
    }

    ASSERT_NE(painted.front().frame, painted.back().frame) << "the mark moved";
    for (std::size_t frame = 0; frame < painted.size(); ++frame)
        for (std::size_t i = 0; i < std::size(trayAsks); ++i) {
            const TrayAsk& ask = trayAsks[i];
            SCOPED_TRACE("frame " + std::to_string(frame) + ", " + std::to_string(ask.size.width()) + " x " +
                         std::to_string(ask.size.height()) + " at ratio " + std::to_string(int(ask.ratio)) +
                         (ask.asPixmap ? " as a pixmap" : ""));
            EXPECT_EQ(painted[frame].shown[i], shown(QIcon(QPixmap::fromImage(painted[frame].frame)), ask));
        }
}
