#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QWidget>

namespace zuv {

QFont zuvDesignFont(const QFont& base, double designSize, std::optional<QFont::Weight> weight)
{
    QFont font = base;
    const double factor = designSize / kZuvDesignBodySize;
    // A font given in pixels (a style's or a test's) scales in pixels; otherwise in points.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * factor)));
    if (weight)
        font.setWeight(*weight);
    return font;
}

QFont zuvDesignFont(double designSize, std::optional<QFont::Weight> weight)
{
    return zuvDesignFont(QApplication::font(), designSize, weight);
}

void zuvSetDesignFont(QWidget* widget, double designSize, std::optional<QFont::Weight> weight)
{
    widget->setFont(zuvDesignFont(widget->font(), designSize, weight));
}

} // namespace zuv
