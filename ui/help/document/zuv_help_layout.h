#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zuv {

// The placement of an image or a help table in a document, stored in the embed's "style"
// attribute. Every position and width is a percentage of the text width.
class ZuvHelpImageLayout
{
public:
    double width = 50;
    QString align = QStringLiteral("left");   // left, center, right
    QString text = QStringLiteral("none");    // side texts: none, left, right, both
    QString left;
    QString right;
    std::optional<double> x;
    double y = 0;

    // Whether a style value is one of the two stored forms with values in range. Never throws.
    static bool valid(const ZuvDocValue& style);
    // The layout of a style value; the default layout when it is not valid.
    static ZuvHelpImageLayout parse(const ZuvDocValue& style);

    bool hasLeft() const { return text == u"left" || text == u"both"; }
    bool hasRight() const { return text == u"right" || text == u"both"; }
    double minX() const { return hasLeft() ? 8 : 0; }
    double maxX() const { return 100 - width - (hasRight() ? 8 : 0); }
    double maxWidth() const { return text == u"none" ? 100 : 80; }
    // The left edge in use, within the text width even when the side gutters cannot both fit.
    double resolvedX() const;
    // The layout as its stored text: the short form when it says everything, else compact JSON.
    QString style() const;

    // A copy with the given fields replaced; resetX makes x automatic (an x given with it is
    // ignored), an x not given stays.
    struct Changes
    {
        std::optional<QString> align, left, right, text;
        std::optional<double> width, x, y;
        bool resetX = false;
    };
    ZuvHelpImageLayout copyWith(const Changes& changes) const;

    // The PNG's width over its height (1 when the header cannot be read), and the image's bytes.
    static double aspectRatio(const QString& dataUrl);
    static QByteArray bytes(const QString& dataUrl);
};

} // namespace zuv
