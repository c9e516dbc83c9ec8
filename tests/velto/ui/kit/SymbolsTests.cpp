#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "velto/ui/kit/Symbols.h"

namespace {

// How many pixels of a 24-point symbol at ratio 2 the drawing touches.
int inkedPixels(std::string_view name, bool* known = nullptr) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool drawn = velto::kit::drawSymbol(painter, name, QRectF(0, 0, 24, 24), Qt::white);
    painter.end();
    if (known) *known = drawn;
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

}  // namespace

TEST(Symbols, EveryRegisteredSymbolDrawsAndUnknownNamesDrawNothing) {
    const auto names = velto::kit::symbolNames();
    for (const char* used : {"xmark", "doc.on.doc", "checkmark", "arrow.counterclockwise", "exclamationmark.triangle.fill", "cpu",
                             "waveform", "book", "plus.circle.fill"})
        EXPECT_TRUE(velto::kit::hasSymbol(used)) << used;
    for (auto name : names) {
        SCOPED_TRACE(std::string(name));
        bool known = false;
        const int inked = inkedPixels(name, &known);
        EXPECT_TRUE(known);
        EXPECT_GT(inked, 40);
        EXPECT_LT(inked, 48 * 48 * 3 / 4) << "line art, not a filled square";
    }
    bool known = true;
    EXPECT_EQ(inkedPixels("no.such.symbol", &known), 0);
    EXPECT_FALSE(known);
}
