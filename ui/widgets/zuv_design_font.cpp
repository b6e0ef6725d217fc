#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QWidget>

namespace zuv {

namespace {

// Kept on the widget: the size its design size is a share of, the program's size it was taken at,
// and the design size and weight asked for, so a later call or a font change starts from them.
constexpr char kBaseSizeProperty[] = "zuvDesignBaseSize";
constexpr char kBaseInPixelsProperty[] = "zuvDesignBaseInPixels";
constexpr char kProgramSizeProperty[] = "zuvDesignProgramSize";
constexpr char kDesignSizeProperty[] = "zuvDesignSize";
constexpr char kDesignWeightProperty[] = "zuvDesignWeight";

double fontSize(const QFont& font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

// The size the design gives the widget now, kept beside its font: a font of another size is one the
// widget's own call set since.
constexpr char kAppliedSizeProperty[] = "zuvDesignAppliedSize";

// The widget's font at its base size as it stands now (the design size is a share of it).
QFont baseFont(const QWidget* widget)
{
    QFont base = widget->font();
    const double baseSize = widget->property(kBaseSizeProperty).toDouble();
    if (widget->property(kBaseInPixelsProperty).toBool())
        base.setPixelSize(qMax(1, qRound(baseSize)));
    else
        base.setPointSizeF(baseSize);
    return base;
}

void applyDesignFont(QWidget* widget)
{
    const QVariant weight = widget->property(kDesignWeightProperty);
    widget->setFont(zuvDesignFont(baseFont(widget), widget->property(kDesignSizeProperty).toDouble(),
                                  weight.isValid() ? std::optional(static_cast<QFont::Weight>(weight.toInt()))
                                                   : std::nullopt));
    widget->setProperty(kAppliedSizeProperty, fontSize(widget->font()));
}

// Moves a design text by the share the program's font moved, as the operator's font size scales
// every text: one still at its design size takes that size of its moved base; one that its own
// call gave another size since keeps that size, scaled by the same share.
void follow(QWidget* widget, double now)
{
    const double was = widget->property(kProgramSizeProperty).toDouble();
    if (was <= 0 || now <= 0 || qFuzzyCompare(was, now))
        return;
    const double share = now / was;
    QFont font = widget->font();
    const bool ownSize = !qFuzzyCompare(fontSize(font), widget->property(kAppliedSizeProperty).toDouble());
    widget->setProperty(kBaseSizeProperty, widget->property(kBaseSizeProperty).toDouble() * share);
    widget->setProperty(kProgramSizeProperty, now);
    const QFont design = zuvDesignFont(baseFont(widget), widget->property(kDesignSizeProperty).toDouble());
    if (!ownSize)
        font = design; // the widget's own weight and family stay: the design is made of its font
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * share);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * share)));
    widget->setFont(font);
    widget->setProperty(kAppliedSizeProperty, fontSize(design));
    // A program style sheet keeps the font a widget had when it first styled it and puts that one
    // back whenever the sheet changes (as the same change of appearance does next): the kept one is
    // the moved one from now on.
    static const char kStyleSheetKeptFont[] = "_q_styleSheetWidgetFont";
    if (widget->property(kStyleSheetKeptFont).isValid())
        widget->setProperty(kStyleSheetKeptFont, font);
}

} // namespace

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
    if (!widget->property(kBaseSizeProperty).isValid()) {
        const QFont& base = widget->font();
        widget->setProperty(kBaseSizeProperty, fontSize(base));
        widget->setProperty(kBaseInPixelsProperty, base.pointSizeF() <= 0);
        widget->setProperty(kProgramSizeProperty, fontSize(QApplication::font()));
    }
    widget->setProperty(kDesignSizeProperty, designSize);
    widget->setProperty(kDesignWeightProperty, weight ? QVariant(static_cast<int>(*weight)) : QVariant());
    applyDesignFont(widget);
}

void zuvFollowProgramFont()
{
    const double now = fontSize(QApplication::font());
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->property(kBaseSizeProperty).isValid())
            follow(widget, now);
    }
}

} // namespace zuv
