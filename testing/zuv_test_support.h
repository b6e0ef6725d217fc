#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QColor;
class QImage;
class QRect;
class QWidget;

namespace zuv::test {

// Sets an environment variable for the lifetime of the object and restores the old value.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Saves a picture of the widget under <build>/screenshots/<name>.png for review; returns its path.
QString saveScreenshot(QWidget* widget, const QString& name);

// A dialog of a drawn size is checked where the window has room for it (1400 x 900: the size as
// drawn) and in a narrow window (640 x 600: within the window); the shots are named after `name`.
struct DialogRoomCase
{
    QSize window;
    std::optional<QSize> drawn;
    QString shot;
};
QList<DialogRoomCase> dialogRoomCases(QSize drawn, const QString& name);
// Whether `widget`, as shown, lies wholly inside `outer`, one of its ancestors.
bool shownInside(const QWidget* widget, const QWidget* outer);

// Whether some pixel of an area of a grabbed image is (nearly) the colour.
bool paintedSomewhere(const QImage& image, const QRect& area, const QColor& colour);

// The colour a button's icon is painted in, as shown over its window: of the icon's place left of
// the centred label, the pixel farthest from the ground (the glyph's full stroke, not its edge).
QColor buttonIconInk(QAbstractButton* button);

// The road Tab takes through `scope` from the widget that has the focus now: one name per stop
// (its object name, else its text, else its class), ending where Tab leaves the scope, stays, or
// comes back to a stop already made. The focus is left where the road ended.
QStringList tabRoad(QWidget* scope, int limit = 80);

// The shares of the widget's pixels that are a page's white and that are ink, from a picture of it.
std::pair<double, double> whiteAndInk(QWidget* area);
// How many of the widget's painted pixels are a strong red, as the program's error texts are.
int redPixels(QWidget* widget);

// A hostile XML document: `depth` elements nested in one another between `head` and `tail`, each
// opened as <element> and closed in order. Large ones are made by the test, never stored.
QByteArray nestedXml(int depth, const QByteArray& element = "a", const QByteArray& head = {},
                     const QByteArray& tail = {});

// Measures what one call costs: the wall time since construction and how far the process's peak
// resident memory rose above what it was then (the kernel's high-water mark is reset for it).
class CostProbe
{
public:
    CostProbe();
    qint64 elapsedMs() const;
    qint64 peakGrowthBytes() const;

private:
    qint64 m_startNs;
    qint64 m_startBytes;
};

// Runs `body` in a fresh copy of the test program (gtest's "threadsafe" death test style), for what
// a process does only once, such as opening a library on its first use. The body calls `check`
// with each condition and its name; the test fails naming those that did not hold.
using FreshProcessCheck = std::function<void(bool holds, const char* what)>;
void expectInFreshProcess(const std::function<void(const FreshProcessCheck& check)>& body);

// True when the shared library (by its SONAME) is loaded in this process.
bool libraryLoaded(const char* soname);

// The top of the source tree and of the build tree, as CTest hands them to every test.
QString sourceDir();
QString buildDir();

// What `readelf -d` prints of a program's or library's dynamic section (its NEEDED libraries in
// their order among it); empty when it cannot be read.
QByteArray elfDynamicSection(const QString& file);

} // namespace zuv::test
