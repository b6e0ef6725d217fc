/*
 * Turns the appearance settings into an application palette, a scaled font and one style sheet
 * string. install() applies them at once and connects apply() to the controller's change signal.
 * apply() sets the palette and font first, then the sheet from styleSheet(), and last tells the
 * widgets about the new font. The starting font is remembered in statics on the first apply(), so
 * that first call must come before other code changes the program font.
 */
#include "app/shell/app_appearance_theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace zuv {

namespace {

// Alpha is written as an integer from 0 to 255, so opaque black becomes rgba(0,0,0,255).
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// One state of a push button: background (a relief gradient with the depth look), text colour and
// the edges whose widths move the content up or down.
QString buttonRule(const QString& selector, const ZuvButtonStyle& style, const ZuvButtonStates& states)
{
    const ZuvButtonLook look = style.resolve(states);
    QString rule = selector + QStringLiteral(" { color: %1; ").arg(css(look.foreground));
    const ZuvReliefLook relief = look.reliefLayer ? zuvReliefLook(states, style.base, style.selected) : ZuvReliefLook{};
    // The arg() calls fill the lowest free placeholder first, so their order must follow the
    // numbering in the text. A contentShiftY of 2 gives padding 8 above and 6 below; -1 gives 6
    // and 7.
    if (relief.painted) {
        // Edges are whole pixels in a style sheet; the 1.5 top edge rounds to 2. The padding moves
        // the content by the relief's shift.
        rule += QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
                               "border: none; border-top: %3px solid %4; border-bottom: %5px solid %6; "
                               "border-radius: 8px; padding: %7px 16px %8px 16px; }")
                    .arg(css(relief.gradientTop), css(relief.gradientBottom))
                    .arg(int(std::lround(relief.topEdgeWidth)))
                    .arg(css(relief.topEdge))
                    .arg(int(std::lround(relief.bottomEdgeWidth)))
                    .arg(css(relief.bottomEdge))
                    .arg(6 + qMax(0, relief.contentShiftY))
                    .arg(6 + qMax(0, -relief.contentShiftY));
    } else {
        // Without relief the border is the background darkened by a factor of 1.15, and the
        // padding equals that of a relief with no shift.
        rule += QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 16px; }")
                    .arg(css(look.background), css(look.background.darker(115)));
    }
    return rule + QLatin1Char('\n');
}

} // namespace

double AppAppearanceTheme::textScale(const AppAppearanceController& controller)
{
    // A font size of 14 gives 1.0 and 21 gives 1.5.
    return controller.fontSize() / 14.0;
}

QString AppAppearanceTheme::styleSheet(const AppAppearanceController& c)
{
    const QColor base = c.coloredButtons() ? c.coloredButtonColor() : c.buttonColor();
    const ZuvButtonStyle style = zuvAppearanceButtonStyle(base, c.effectiveSelectedButtonColor(), c.depthPreview());
    QString sheet;
    // These state selectors weigh the same in a style sheet, so the later rule wins when several
    // match. A checked button that is held down takes the pressed look, and disabled stays last to
    // override the rest. Reordering the lines changes which look is seen.
    sheet += buttonRule(QStringLiteral("QPushButton"), style, {});
    sheet += buttonRule(QStringLiteral("QPushButton:hover"), style, {.hovered = true});
    sheet += buttonRule(QStringLiteral("QPushButton:focus"), style, {.focused = true});
    sheet += buttonRule(QStringLiteral("QPushButton:checked"), style, {.selected = true});
    sheet += buttonRule(QStringLiteral("QPushButton:pressed"), style, {.pressed = true});
    sheet += buttonRule(QStringLiteral("QPushButton:disabled"), style, {.disabled = true});
    // Tool buttons use the selected colour as set, while the push buttons above use the effective
    // one.
    const QColor selected = c.selectedButtonColor();
    sheet += QStringLiteral("QToolButton:hover, QToolButton:focus, QToolButton:pressed, QToolButton:checked "
                            "{ background: %1; color: %2; }\n")
                 .arg(css(selected), css(AppAppearanceController::readableForeground(selected)));
    const QColor menu = c.menuColor();
    const QColor menuSelected = c.selectedMenuColor();
    sheet += QStringLiteral("QMenu { background: %1; color: %2; }\n"
                            "QMenu::item:selected { background: %3; color: %4; }\n"
                            "QMenu::item:disabled { color: %5; }\n")
                 .arg(css(menu), css(AppAppearanceController::readableForeground(menu)), css(menuSelected),
                      css(AppAppearanceController::readableForeground(menuSelected)),
                      css([&] {
                          // Disabled entries keep the menu's readable text colour at 40 % opacity,
                          // which css() writes as alpha 102.
                          QColor d = AppAppearanceController::readableForeground(menu);
                          d.setAlphaF(0.4f);
                          return d;
                      }()));
    // Tool tip colours do not follow the settings; apply() puts the same background and text
    // colours into the palette.
    sheet += QStringLiteral("QToolTip { background: rgba(220,238,255,245); border: 1px solid #8BB8E8; "
                            "border-radius: 10px; color: #174A7E; font-size: 13px; }\n");
    return sheet;
}

void AppAppearanceTheme::apply(const AppAppearanceController& c)
{
    // The cast gives null when there is no application object or it is not a QApplication, and
    // then nothing is changed.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The size the program starts with is the one that fontSize 14 keeps.
    static const double basePointSize = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    // Both base values are static because setFont() below replaces the program font. With a base
    // of 10 points, size 21 gives 15 points on each call; reading the current font again would
    // grow it to 22.5 on the second.
    static const QString baseFamily = QApplication::font().family();

    // setColor() without a colour group writes the active, inactive and disabled groups alike.
    QPalette palette = QApplication::palette();
    const QColor text = c.textColor();
    palette.setColor(QPalette::Window, c.windowColor());
    palette.setColor(QPalette::Base, c.windowColor());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, AppAppearanceController::readableForeground(c.buttonColor()));
    palette.setColor(QPalette::Button, c.buttonColor());
    palette.setColor(QPalette::Highlight, c.selectedMenuColor());
    palette.setColor(QPalette::HighlightedText, AppAppearanceController::readableForeground(c.selectedMenuColor()));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(0xF5DCEEFF));
    palette.setColor(QPalette::ToolTipText, QColor::fromRgba(0xFF174A7E));
    QApplication::setPalette(palette);

    QFont font = QApplication::font();
    // With no family chosen, the starting family returns, so clearing the setting undoes an
    // earlier choice.
    font.setFamily(c.fontFamily().value_or(baseFamily));
    font.setPointSizeF(basePointSize * textScale(c));
    QApplication::setFont(font);
    // A new style sheet repolishes every widget with the fonts it resolved before; polishing the
    // open windows again hands them the new program font.
    app->setStyleSheet(styleSheet(c));
    for (QWidget* w : QApplication::allWidgets()) {
        // Widgets with a font of their own are skipped. The others get the event synchronously, so
        // it can live on the stack.
        if (!w->testAttribute(Qt::WA_SetFont)) {
            QEvent change(QEvent::ApplicationFontChange);
            QCoreApplication::sendEvent(w, &change);
        }
    }
}

void AppAppearanceTheme::install()
{
    AppAppearanceController& controller = AppAppearanceController::instance();
    apply(controller);
    static bool connected = false;
    // A repeated install() applies the look again but must not add a second connection, or each
    // change would be applied twice. The application object has to exist before the first call, as
    // it is the connection's context and the flag is set only once.
    if (!connected) {
        connected = true;
        QObject::connect(&controller, &AppAppearanceController::changed, qApp, [] { apply(AppAppearanceController::instance()); });
    }
}

} // namespace zuv
