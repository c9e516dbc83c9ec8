#include "support/qt/UiHarness.h"

#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QLocale>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "velto/ui/kit/ApplicationStyle.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"

namespace testsupport {

namespace {

std::filesystem::path screensFile() {
    return std::filesystem::temp_directory_path() / ("ravik-ui-screens-" + std::to_string(::getpid()) + ".json");
}

void removeScreensFile() {
    std::error_code ignored;
    std::filesystem::remove(screensFile(), ignored);
}

}  // namespace

void prepareUiEnvironment() {
    const auto file = screensFile();
    {
        std::ofstream out(file);
        out << R"({"screens":[)"
            << R"({"name":"main","x":0,"y":0,"width":1440,"height":900,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2},)"
            << R"({"name":"side","x":1440,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})";
    }
    std::atexit(removeScreensFile);
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file.string()));
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_FONT_DPI");
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    ::tzset();
}

namespace {
// The offscreen platform cannot set window opacity or raise windows and says
// so on every call; what the tests check is the widget's own state.
QtMessageHandler previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

void finishUiEnvironment() {
    previousHandler = qInstallMessageHandler(quietHandler);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    velto::kit::applyApplicationStyle(*qApp);
    velto::kit::installKeyboard(*qApp);
    for (const char* family : {velto::kit::sansFamily, velto::kit::monospacedFamily})
        if (!QFontDatabase::hasFamily(QString::fromUtf8(family)))
            std::fprintf(stderr, "warning: font family %s is missing; run scripts/setup\n", family);
}

void layOut(QWidget& widget) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) layout->activate();
    for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) layOut(*child);
}

QImage render(QWidget& widget, velto::Rgba background) {
    layOut(widget);
    QImage image((QSizeF(widget.size()) * renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(renderRatio);
    image.fill(velto::kit::color(background));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor probe(const QImage& image, QPointF at) {
    return image.pixelColor(int(at.x() * renderRatio), int(at.y() * renderRatio));
}

::testing::AssertionResult looksLike(const QImage& image, QPointF at, velto::Rgba expected, int tolerance) {
    if (expected.alpha < 1) expected = velto::over(expected, velto::VeltoStyle::bg0);
    const QColor want = velto::kit::color(expected);
    const QColor got = probe(image, at);
    const bool near = std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
                      std::abs(got.blue() - want.blue()) <= tolerance;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") the colour is " << got.name().toStdString()
                                         << ", expected " << want.name().toStdString();
}

}  // namespace testsupport
