/*
 * Gives tests their shared helpers: environment changes undone at scope exit, source and build
 * folders, measurements of painted widgets, generated XML, and time and memory figures. The folder
 * lookups go from the most explicit answer to the least: a variable, then a CMakeCache.txt above
 * the running program, then the compiled-in path; screenshots land under the build folder so
 * found. redPixels, whiteAndInk and buttonIconInk grab the widget at each call, so they measure it
 * as it is at that moment. A CostProbe has to be constructed just before the work it measures,
 * because its constructor takes the baselines.
 */
#include "testing/zuv_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zuv::test {

ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : m_name(name)
{
    // A variable that is set but empty counts as set, so the destructor puts the empty value back
    // instead of removing the name.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value.toUtf8());
}

// Nested objects for one name unwind correctly because scopes end in reverse order: with X=1, an
// outer object setting 2 and an inner one setting 3, the inner restores 2 and the outer 1.
ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

namespace {

// The build a test program run by hand lies in. The compiled-in folders may be another worktree's
// when the compiler cache handed this object over from there.
QString enclosingBuild()
{
    // Climbs from the program's folder: for /w/build/testing/prog it looks in /w/build/testing,
    // then in /w/build. It needs the application object, without which applicationDirPath is
    // empty.
    for (QDir dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir.cdUp()) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return dir.path();
    }
    return {};
}

} // namespace

QString sourceDir()
{
    if (const QString given = qEnvironmentVariable("ZUV_SOURCE_DIR"); !given.isEmpty())
        return given;
    if (const QString build = enclosingBuild(); !build.isEmpty()) {
        QFile cache(build + QStringLiteral("/CMakeCache.txt"));
        if (cache.open(QIODevice::ReadOnly)) {
            // CMake records the top source folder in its cache under this key, so a line ending in
            // "=/w/zuv" yields /w/zuv.
            const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            for (const QByteArray& line : cache.readAll().split('\n')) {
                if (line.startsWith(key))
                    return QString::fromUtf8(line.mid(key.size()).trimmed());
            }
        }
    }
    // Also reached when the cache cannot be opened or has no such line.
    return QStringLiteral(ZUV_TEST_SOURCE_DIR);
}

QString buildDir()
{
    if (const QString given = qEnvironmentVariable("ZUV_BUILD_DIR"); !given.isEmpty())
        return given;
    if (const QString build = enclosingBuild(); !build.isEmpty())
        return build;
    return QStringLiteral(ZUV_TEST_BUILD_DIR);
}

QByteArray elfDynamicSection(const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
    // waitForFinished is false as well when readelf could not be started, so a missing tool, a run
    // over 30 seconds and an unreadable file all give the empty result.
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    return readelf.readAllStandardOutput();
}

QList<DialogRoomCase> dialogRoomCases(QSize drawn, const QString& name)
{
    // The narrow case carries no drawn size, since 640 x 600 may force the dialog to shrink.
    return {{QSize(1400, 900), drawn, name + QStringLiteral("_1400")}, {QSize(640, 600), std::nullopt, name + QStringLiteral("_640")}};
}

bool shownInside(const QWidget* widget, const QWidget* outer)
{
    // mapTo requires outer to be an ancestor. Only geometry is compared: in an outer 640 wide, a
    // widget 50 wide at x=600 ends at 649 and fails.
    const QRect shown(widget->mapTo(outer, QPoint(0, 0)), widget->size());
    return outer->rect().contains(shown);
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = buildDir() + QStringLiteral("/screenshots");
    // mkpath creates missing parents too and succeeds when the folder already exists.
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

QStringList tabRoad(QWidget* scope, int limit)
{
    const auto nameOf = [](QWidget* w) {
        if (!w->objectName().isEmpty())
            return w->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            return button->text();
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        return QString::fromLatin1(w->metaObject()->className());
    };
    QStringList road;
    QList<QWidget*> seen;
    QWidget* at = QApplication::focusWidget();
    // isAncestorOf is false for the scope itself, so focus resting on the scope ends the road.
    // Stops are compared as widgets, not names, so two widgets of the same name both appear; a
    // cycle A, B, C, A gives A, B, C.
    while (at && scope->isAncestorOf(at) && !seen.contains(at) && road.size() < limit) {
        seen.append(at);
        road.append(nameOf(at));
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    return road;
}

int redPixels(QWidget* widget)
{
    const QImage drawn = widget->grab().toImage();
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // For example (192, 16, 16) counts and a pale (255, 100, 100) does not. The count is
            // in image pixels, so it grows with the device pixel ratio.
            red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

std::pair<double, double> whiteAndInk(QWidget* area)
{
    const QImage image = area->grab().toImage();
    qint64 white = 0;
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Lightness is the mean of the strongest and weakest channel, so pure red, at about
            // 127, is not ink. Values from 120 to 250 count as neither, and the two shares need
            // not add up to 1.
            const int lightness = image.pixelColor(x, y).lightness();
            white += lightness > 250 ? 1 : 0;
            ink += lightness < 120 ? 1 : 0;
        }
    }
    // At least 1, so a widget without area gives two zero shares instead of a division by zero.
    const double all = std::max<qint64>(1, qint64(image.width()) * image.height());
    return {white / all, ink / all};
}

QByteArray nestedXml(int depth, const QByteArray& element, const QByteArray& head, const QByteArray& tail)
{
    // The same text goes into the closing tag, so element must be a bare name without attributes.
    // Depth 2 with "a" gives <a><a></a></a> between head and tail.
    const QByteArray open = '<' + element + '>';
    const QByteArray close = "</" + element + '>';
    QByteArray xml;
    xml.reserve(head.size() + tail.size() + qsizetype(depth) * (open.size() + close.size()));
    xml += head;
    for (int i = 0; i < depth; ++i)
        xml += open;
    for (int i = 0; i < depth; ++i)
        xml += close;
    xml += tail;
    return xml;
}

namespace {

int colourDistance(const QColor& a, const QColor& b)
{
    // Sum of the channel differences, from 0 to 765; alpha is ignored.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

bool paintedSomewhere(const QImage& image, const QRect& area, const QColor& colour)
{
    // The area is in the image's own pixels and must lie inside it: outside, pixelColor returns an
    // invalid colour that reads as black. QRect's bottom and right are inclusive, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24 && qAbs(c.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
}

QColor buttonIconInk(QAbstractButton* button)
{
    // The window's picture, so a transparent button shows the ground it is seen on.
    const QImage window = button->window()->grab().toImage();
    // The grab is in device pixels while widget geometry is logical, so each position and length
    // below is multiplied by this ratio.
    const qreal ratio = window.devicePixelRatio();
    const QRect at(button->mapTo(button->window(), QPoint(0, 0)), button->size());
    const QImage image = window.copy(QRect(at.topLeft() * ratio, at.size() * ratio));
    // The ground is sampled near the left edge at half height, so the icon must not reach that
    // spot.
    const QColor ground = image.pixelColor(int(4 * ratio), image.height() / 2);
    // The icon, the style's 4 pixels and the label are centred together; a column of slack on the
    // left takes the rounding, and the gap keeps the label out.
    const int iconWidth = button->iconSize().width();
    const int textWidth = button->text().isEmpty() ? 0 : button->fontMetrics().horizontalAdvance(button->text()) + 4;
    // A button 100 wide with a 16 icon and a 40 label has textWidth 44 and left 20; columns 18 to
    // 35 are searched and the label starts at 40.
    const int left = (button->width() - iconWidth - textWidth) / 2;
    QColor ink = ground;
    for (int x = int((left - 2) * ratio); x < int((left + iconWidth) * ratio); ++x) {
        for (int y = int(4 * ratio); y < image.height() - int(4 * ratio); ++y) {
            // On a button too narrow for its content left can be negative, so x is checked. If
            // nothing differs from the ground, the ground colour itself is returned.
            if (x >= 0 && x < image.width() && colourDistance(image.pixelColor(x, y), ground) > colourDistance(ink, ground))
                ink = image.pixelColor(x, y);
        }
    }
    return ink;
}

namespace {

// VmHWM or VmRSS of this process from /proc/self/status, in bytes.
qint64 statusBytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" becomes 1234 * 1024 = 1263616. The key includes its
        // colon.
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

qint64 monotonicNs()
{
    // The steady clock does not jump when the system time is changed.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CostProbe::CostProbe()
{
    // Writing 5 to clear_refs sets the high-water mark back to the present resident size.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    m_startBytes = statusBytes("VmRSS:");
    // Taken after the memory baseline, so reading the status file is not counted in the time.
    m_startNs = monotonicNs();
}

qint64 CostProbe::elapsedMs() const
{
    return (monotonicNs() - m_startNs) / 1000000;
}

qint64 CostProbe::peakGrowthBytes() const
{
    // The floor of 0 also covers a status file that cannot be read, for which statusBytes gives 0.
    return std::max<qint64>(0, statusBytes("VmHWM:") - m_startBytes);
}

void expectInFreshProcess(const std::function<void(const FreshProcessCheck& check)>& body)
{
    // The style is a program-wide flag, so it is put back for the death tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start up to this statement, so code before the call
    // runs there too. The body runs in the child alone, and what it changes in memory never
    // reaches the parent.
    EXPECT_EXIT(
        {
            QStringList failed;
            body([&failed](bool holds, const char* what) {
                if (!holds)
                    failed << QString::fromUtf8(what);
            });
            if (!failed.isEmpty()) {
                // gtest shows the child's stderr when the exit code is not the expected one, which
                // is how the failed names reach the report.
                std::fprintf(stderr, "%s\n", qPrintable(failed.join(QStringLiteral("; "))));
                // _Exit skips static destructors and exit handlers, so the exit code reflects the
                // checks and not the teardown.
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

bool libraryLoaded(const char* soname)
{
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so asking does not load
    // it. The handle holds a reference, which dlclose gives back.
    void* library = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr)
        ::dlclose(library);
    return library != nullptr;
}

} // namespace zuv::test
