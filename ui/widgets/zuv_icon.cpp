#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_outline.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// The font comes from a resource built into the library at configure time, so no icon depends on
// what the desktop has installed.
const QString& iconFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/zuv/icons/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            // The icons draw blank rather than stop the program; the log says why.
            qWarning() << "zuvIcon: the shipped icon font could not be loaded";
            return QString();
        }
        return families.first();
    }();
    return family;
}

QString iconNamePrefix()
{
    return QStringLiteral("zuv-icon:");
}

class ZuvIconEngine : public QIconEngine
{
public:
    ZuvIconEngine(ZuvIcon glyph, const QColor& colour, const QColor& disabledColour)
        : m_glyph(glyph)
        , m_colour(colour)
        , m_disabledColour(disabledColour)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QString& family = iconFamily();
        if (family.isEmpty() || rect.isEmpty())
            return;
        QFont font(family);
        font.setPixelSize(std::max(1, std::min(rect.width(), rect.height())));
        font.setStyleStrategy(QFont::PreferAntialias);
        if (char32_t(m_glyph) & kZuvIconOutlined) {
            paintOutline(painter, rect, font, colourFor(mode));
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        painter->setPen(colourFor(mode));
        painter->drawText(rect, Qt::AlignCenter, zuvIconText(m_glyph));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ZuvIconEngine(m_glyph, m_colour, m_disabledColour); }
    QString key() const override { return QStringLiteral("zuv-icon"); }
    // The name tells the glyph back to zuvIconGlyph, so a button can redraw it in its own colours.
    QString iconName() override { return iconNamePrefix() + QString::number(uint(m_glyph), 16); }

private:
    // The filled glyph's shape, placed as drawText centres it, drawn as a line of the outlined
    // style's weight (2 of 24) along its edges, inside it: the edges stay where the filled glyph has
    // them and parts thinner than the line stay whole. A slit the glyph cuts out of itself (the lines
    // of a page, a handle) is drawn in ink instead, as the outlined style draws it.
    void paintOutline(QPainter* painter, const QRect& rect, const QFont& font, const QColor& colour) const
    {
        const QString text = zuvIconText(m_glyph);
        const QFontMetricsF metrics(font);
        const QPointF baseline((rect.width() - metrics.horizontalAdvance(text)) / 2.0,
                               (rect.height() - metrics.height()) / 2.0 + metrics.ascent());
        QPainterPath glyph;
        glyph.addText(baseline, font, text);
        glyph.setFillRule(Qt::WindingFill);
        const qreal line = std::min(rect.width(), rect.height()) / 12.0;
        // Overlapping parts (heads over shoulders) make one edge; the edges no longer cross, so a
        // contour inside an odd number of others is a hole.
        const QList<QPolygonF> contours = glyph.simplified().toSubpathPolygons();
        QPainterPath edges;
        QPainterPath slits;
        for (qsizetype c = 0; c < contours.size(); ++c) {
            const QPolygonF& contour = contours[c];
            if (contour.size() < 3)
                continue;
            int depth = 0;
            for (qsizetype o = 0; o < contours.size(); ++o)
                depth += o != c && contours[o].containsPoint(contour.first(), Qt::OddEvenFill) ? 1 : 0;
            qreal twiceArea = 0;
            qreal perimeter = 0;
            for (qsizetype i = 0; i < contour.size(); ++i) {
                const QPointF& a = contour[i];
                const QPointF& b = contour[(i + 1) % contour.size()];
                twiceArea += a.x() * b.y() - b.x() * a.y();
                perimeter += std::hypot(b.x() - a.x(), b.y() - a.y());
            }
            // How thick the contour's inside is: a thin strip's area over half its perimeter.
            const bool slit = depth % 2 == 1 && perimeter > 0 && std::abs(twiceArea) / perimeter <= 1.25 * line;
            QPainterPath& into = slit ? slits : edges;
            into.addPolygon(contour);
            into.closeSubpath();
        }

        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage layer((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QImage inside = layer;
        {
            QPainter mask(&inside);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.fillPath(glyph, Qt::black);
        }
        QPainter onLayer(&layer);
        onLayer.setRenderHint(QPainter::Antialiasing);
        // Stroked twice as wide, then cut to the shape: the whole line lies inside.
        onLayer.strokePath(edges, QPen(colour, 2 * line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        onLayer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        onLayer.drawImage(QPointF(0, 0), inside);
        onLayer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        slits.setFillRule(Qt::WindingFill);
        onLayer.fillPath(slits, colour);
        onLayer.end();
        painter->drawImage(rect.topLeft(), layer);
    }

    QColor colourFor(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return m_disabledColour.isValid() ? m_disabledColour : palette.color(QPalette::Disabled, QPalette::ButtonText);
        if (m_colour.isValid())
            return m_colour;
        return palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::ButtonText);
    }

    ZuvIcon m_glyph;
    QColor m_colour;
    QColor m_disabledColour;
};

} // namespace

QIcon zuvIcon(ZuvIcon glyph, const QColor& colour, const QColor& disabledColour)
{
    return QIcon(new ZuvIconEngine(glyph, colour, disabledColour));
}

std::optional<ZuvIcon> zuvIconGlyph(const QIcon& icon)
{
    const QString name = icon.name();
    if (!name.startsWith(iconNamePrefix()))
        return std::nullopt;
    bool ok = false;
    const uint point = QStringView(name).mid(iconNamePrefix().size()).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return ZuvIcon(point);
}

QString zuvIconFontFamily()
{
    return iconFamily();
}

void zuvSetIconOnly(QAbstractButton* button, ZuvIcon glyph, const QString& name)
{
    button->setText(QString());
    button->setIcon(zuvIcon(glyph));
    if (button->toolTip().isEmpty())
        button->setToolTip(name);
    button->setAccessibleName(name);
}

QString zuvIconText(ZuvIcon glyph)
{
    // An outlined form's text is its filled glyph: a text cannot draw the line alone.
    const char32_t point = char32_t(glyph) & ~kZuvIconOutlined;
    return QString::fromUcs4(&point, 1);
}

} // namespace zuv
