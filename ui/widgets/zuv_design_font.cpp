#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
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

void applyDesignFont(QWidget* widget)
{
    QFont base = widget->font();
    const double baseSize = widget->property(kBaseSizeProperty).toDouble();
    if (widget->property(kBaseInPixelsProperty).toBool())
        base.setPixelSize(qMax(1, qRound(baseSize)));
    else
        base.setPointSizeF(baseSize);
    const QVariant weight = widget->property(kDesignWeightProperty);
    widget->setFont(zuvDesignFont(base, widget->property(kDesignSizeProperty).toDouble(),
                                  weight.isValid() ? std::optional(static_cast<QFont::Weight>(weight.toInt()))
                                                   : std::nullopt));
}

// Moves each design text's base by the share the program's font moved, so a screen already open
// follows the operator's font size. Such a widget has its own size set, which the program's
// font-change walk passes by, so the program object's own notice is the one watched.
class ProgramFontFollower : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange) {
            const double now = fontSize(QApplication::font());
            for (QWidget* widget : QApplication::allWidgets()) {
                if (widget->property(kBaseSizeProperty).isValid())
                    follow(widget, now);
            }
        }
        return false;
    }

    static void watchProgram()
    {
        static QPointer<ProgramFontFollower> follower;
        if (follower || !qApp)
            return;
        follower = new ProgramFontFollower(qApp);
        qApp->installEventFilter(follower);
    }

private:
    static void follow(QWidget* widget, double now)
    {
        const double was = widget->property(kProgramSizeProperty).toDouble();
        if (was <= 0 || now <= 0 || qFuzzyCompare(was, now))
            return;
        widget->setProperty(kBaseSizeProperty, widget->property(kBaseSizeProperty).toDouble() * now / was);
        widget->setProperty(kProgramSizeProperty, now);
        applyDesignFont(widget);
    }
};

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
        ProgramFontFollower::watchProgram();
    }
    widget->setProperty(kDesignSizeProperty, designSize);
    widget->setProperty(kDesignWeightProperty, weight ? QVariant(static_cast<int>(*weight)) : QVariant());
    applyDesignFont(widget);
}

} // namespace zuv
