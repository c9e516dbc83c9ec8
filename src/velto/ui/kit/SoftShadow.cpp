#include "velto/ui/kit/SoftShadow.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "velto/ui/kit/Paint.h"

namespace velto::kit {

namespace {

// Three box blurs approximate a Gaussian of the given deviation.
std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int wide = int(std::round(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < wide ? lower : upper) - 1) / 2;
    return radii;
}

// One box blur of every line of `data` (lines of `length` values, `stride`
// apart, `step` between neighbours), edges treated as empty.
void boxBlur(std::vector<float>& data, int lines, int length, int lineStride, int step, int radius) {
    if (radius <= 0) return;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* base = data.data() + std::ptrdiff_t(l) * lineStride;
        for (int i = 0; i < length; ++i) line[std::size_t(i)] = base[std::ptrdiff_t(i) * step];
        float sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i) sum += line[std::size_t(i)];
        for (int i = 0; i < length; ++i) {
            base[std::ptrdiff_t(i) * step] = sum * scale;
            const int add = i + radius + 1, remove = i - radius;
            if (add < length) sum += line[std::size_t(add)];
            if (remove >= 0) sum -= line[std::size_t(remove)];
        }
    }
}

// Room around the shape for the blur, in points.
double blurMargin(double radius) {
    return std::ceil(radius * 1.5) + 1;
}

}  // namespace

SoftShadow::SoftShadow(Rgba color, double radius, QPointF offset) : color_(color), radius_(std::max(0.0, radius)), offset_(offset) {}

void SoftShadow::paint(QPainter& painter, const QPainterPath& shape) {
    if (shape.isEmpty() || color_.alpha <= 0) return;
    const QRectF bounds = shape.boundingRect();
    const QPainterPath atOrigin = shape.translated(-bounds.topLeft());
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (image_.isNull() || ratio != cachedRatio_ || atOrigin != cachedShape_) {
        cachedShape_ = atOrigin;
        cachedRatio_ = ratio;
        const double sigma = radius_ / 2 * ratio;
        margin_ = blurMargin(radius_);
        const QSize pixels(int(std::ceil((bounds.width() + 2 * margin_) * ratio)), int(std::ceil((bounds.height() + 2 * margin_) * ratio)));
        QImage mask(pixels, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            maskPainter.scale(ratio, ratio);
            maskPainter.fillPath(atOrigin.translated(margin_, margin_), Qt::black);
        }
        std::vector<float> alpha(std::size_t(pixels.width()) * std::size_t(pixels.height()));
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar* row = mask.constScanLine(y);
            for (int x = 0; x < pixels.width(); ++x) alpha[std::size_t(y) * std::size_t(pixels.width()) + std::size_t(x)] = row[x] / 255.0f;
        }
        for (int r : boxRadii(sigma)) {
            boxBlur(alpha, pixels.height(), pixels.width(), pixels.width(), 1, r);
            boxBlur(alpha, pixels.width(), pixels.height(), 1, pixels.width(), r);
        }
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        const QColor tint = color(color_);
        for (int y = 0; y < pixels.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const float a =
                    std::clamp(alpha[std::size_t(y) * std::size_t(pixels.width()) + std::size_t(x)], 0.0f, 1.0f) * tint.alphaF();
                row[x] = qPremultiply(qRgba(tint.red(), tint.green(), tint.blue(), int(std::lround(a * 255))));
            }
        }
        image_.setDevicePixelRatio(ratio);
    }
    painter.drawImage(bounds.topLeft() + offset_ - QPointF(margin_, margin_), image_);
}

QRectF SoftShadow::extent(const QRectF& shapeBounds) const {
    // A point more for the image's size and place rounded to whole pixels.
    const double margin = blurMargin(radius_) + 1;
    return shapeBounds.translated(offset_).adjusted(-margin, -margin, margin, margin);
}

}  // namespace velto::kit
