#include "testing/zuv_test_support.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace zuv::test {

ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

QString sourceDir()
{
    return qEnvironmentVariable("ZUV_SOURCE_DIR", QStringLiteral(ZUV_TEST_SOURCE_DIR));
}

QString buildDir()
{
    return qEnvironmentVariable("ZUV_BUILD_DIR", QStringLiteral(ZUV_TEST_BUILD_DIR));
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

std::pair<double, double> whiteAndInk(QWidget* area)
{
    const QImage image = area->grab().toImage();
    qint64 white = 0;
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            white += lightness > 250 ? 1 : 0;
            ink += lightness < 120 ? 1 : 0;
        }
    }
    const double all = std::max<qint64>(1, qint64(image.width()) * image.height());
    return {white / all, ink / all};
}

} // namespace zuv::test
