#include "app/desktop/app_appearance_theme.h"

#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace zuv {

namespace {

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// One state of a push button: background (a relief gradient with the depth look), text colour and
// the edges whose widths move the content up or down.
QString buttonRule(const QString& selector, const ZuvButtonStyle& style, const ZuvButtonStates& states)
{
    const ZuvButtonLook look = style.resolve(states);
    // The focused button is marked by its colour; the toolkit's focus frame, which a style sheet
    // still draws around the label, would stand inside it as a second button.
    QString rule = selector + QStringLiteral(" { color: %1; outline: none; ").arg(css(look.foreground));
    const ZuvReliefLook relief = look.reliefLayer ? zuvReliefLook(states, style.base, style.selected) : ZuvReliefLook{};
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
        rule += QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 16px; }")
                    .arg(css(look.background), css(look.background.darker(115)));
    }
    return rule + QLatin1Char('\n');
}

// With the depth look, a button's change between its pressed and not-pressed relief is blended
// over 90 ms: the look shown before the change is laid over the button and fades out. The layer
// lives only while a change runs, so idle buttons cost nothing, and it never takes the pointer.
class ReliefLayer : public QWidget
{
public:
    ReliefLayer(QPushButton* button, QPixmap before)
        : QWidget(button)
        , m_before(std::move(before))
        , m_wasDown(button->isDown())
    {
        setObjectName(QStringLiteral("zuvReliefLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(button->rect());
        m_fade.setStartValue(1.0);
        m_fade.setEndValue(0.0);
        m_fade.setDuration(AppAppearanceTheme::kReliefAnimationMs);
        QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        QObject::connect(&m_fade, &QVariantAnimation::finished, this, [this] { deleteLater(); });
        show();
        raise();
    }

    // A new change starts from what is shown now (which includes this layer's own fade).
    void restart(QPixmap before, bool wasDown)
    {
        m_fade.stop();
        m_before = std::move(before);
        m_wasDown = wasDown;
        m_settled = false;
        setGeometry(parentWidget()->rect());
        update();
    }

    // After the event that may have changed the button: fade when its look changed, else go.
    void settle()
    {
        if (m_settled)
            return;
        m_settled = true;
        const auto* button = static_cast<const QPushButton*>(parentWidget());
        if (button->isDown() == m_wasDown || !button->isEnabled()) {
            deleteLater();
            return;
        }
        m_fade.start();
    }

    double mix() const { return 1.0 - m_fade.currentValue().toDouble(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double opacity = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    bool m_wasDown = false;
    bool m_settled = false;
    QVariantAnimation m_fade;
};

// The layers have no meta-object of their own, so a cast by meta-object would take any child
// widget (a button's busy mark, a window's content): they are known by their name and type.
template<typename Layer>
Layer* layerOf(const QWidget* owner, const QString& name)
{
    for (QWidget* child : owner->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
        if (auto* layer = dynamic_cast<Layer*>(child))
            return layer;
    return nullptr;
}

// A change of the look blends into the windows over kThemeChangeMs: the look shown before the
// change is laid over each open window and fades out, letting the pointer through.
class ThemeFadeLayer : public QWidget
{
public:
    ThemeFadeLayer(QWidget* window, QPixmap before)
        : QWidget(window)
        , m_before(std::move(before))
    {
        setObjectName(QStringLiteral("zuvThemeFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        m_fade->setDuration(AppAppearanceTheme::kThemeChangeMs);
        QObject::connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        QObject::connect(m_fade, &QVariantAnimation::finished, this, [this] { deleteLater(); });
        show();
        raise();
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_fade->currentValue().toDouble());
        p.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    QVariantAnimation* m_fade = new QVariantAnimation(this);
};

bool& depthLook()
{
    static bool on = false;
    return on;
}

// The events after which a push button may show the other relief: the pointer pressed, released
// or leaving/entering it while held, and the space key.
bool mayChangeDown(const QPushButton* button, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseMove: {
        const auto* move = static_cast<const QMouseEvent*>(event);
        return (move->buttons() & Qt::LeftButton) && button->isDown() != button->rect().contains(move->position().toPoint());
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        return !key->isAutoRepeat() && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select);
    }
    default:
        return false;
    }
}

class ReliefAnimator : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!depthLook())
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
            && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled() || !button->isVisible() || !mayChangeDown(button, event))
            return false;
        // What the user sees now, taken before the button handles the event and repaints.
        QPixmap before = button->grab();
        auto* layer = layerOf<ReliefLayer>(button, QStringLiteral("zuvReliefLayer"));
        if (layer)
            layer->restart(std::move(before), button->isDown());
        else
            layer = new ReliefLayer(button, std::move(before));
        QPointer<ReliefLayer> guard(layer);
        QTimer::singleShot(0, layer, [guard] {
            if (guard)
                guard->settle();
        });
        return false;
    }
};

void installReliefAnimator()
{
    static QPointer<ReliefAnimator> animator;
    if (!animator && qApp) {
        animator = new ReliefAnimator(qApp);
        qApp->installEventFilter(animator);
    }
}

} // namespace

std::optional<double> AppAppearanceTheme::reliefMix(const QWidget* button)
{
    const auto* layer = button ? layerOf<ReliefLayer>(button, QStringLiteral("zuvReliefLayer")) : nullptr;
    if (!layer)
        return std::nullopt;
    return layer->mix();
}

namespace {
// The family the program's font had when the appearance was first applied, before it changed it.
std::optional<QString>& startFamily()
{
    static std::optional<QString> family;
    return family;
}
} // namespace

QString AppAppearanceTheme::defaultFamily()
{
    return startFamily().value_or(QApplication::font().family());
}

double AppAppearanceTheme::textScale(const AppAppearanceController& controller)
{
    return controller.fontSize() / 14.0;
}

QString AppAppearanceTheme::styleSheet(const AppAppearanceController& c)
{
    const QColor base = c.coloredButtons() ? c.coloredButtonColor() : c.buttonColor();
    const ZuvButtonStyle style = zuvAppearanceButtonStyle(base, c.effectiveSelectedButtonColor(), c.depthPreview());
    QString sheet;
    sheet += buttonRule(QStringLiteral("QPushButton"), style, {});
    sheet += buttonRule(QStringLiteral("QPushButton:hover"), style, {.hovered = true});
    sheet += buttonRule(QStringLiteral("QPushButton:focus"), style, {.focused = true});
    sheet += buttonRule(QStringLiteral("QPushButton:checked"), style, {.selected = true});
    sheet += buttonRule(QStringLiteral("QPushButton:pressed"), style, {.pressed = true});
    sheet += buttonRule(QStringLiteral("QPushButton:disabled"), style, {.disabled = true});
    const QColor selected = c.selectedButtonColor();
    // A disabled icon button keeps the toolkit's look even while checked.
    sheet += QStringLiteral("QToolButton:enabled:hover, QToolButton:enabled:focus, QToolButton:enabled:pressed, "
                            "QToolButton:enabled:checked { background: %1; color: %2; }\n")
                 .arg(css(selected), css(AppAppearanceController::readableForeground(selected)));
    // A framed tool button (the drop-downs "Šifarnici" and "Izveštaji" of a module's strip) draws
    // its bevel over that background, which then barely shows: with the keyboard it is painted
    // flat in the mark instead, its border and padding standing where the bevel stood.
    sheet += QStringLiteral("QToolButton[autoRaise=\"false\"]:enabled:focus { background: %1; color: %2; border: 1px solid %3; "
                            "border-radius: 3px; padding: 2px 3px; }\n")
                 .arg(css(selected), css(AppAppearanceController::readableForeground(selected)), css(selected.darker(115)));
    // A tab bar with the keyboard marks its current tab the way a focused button is marked.
    sheet += QStringLiteral("QTabBar::tab:focus { background: %1; color: %2; border: 1px solid %3; padding: 4px 10px; }\n")
                 .arg(css(selected), css(AppAppearanceController::readableForeground(selected)), css(selected.darker(115)));
    const QColor menu = c.menuColor();
    const QColor menuSelected = c.selectedMenuColor();
    sheet += QStringLiteral("QMenu { background: %1; color: %2; }\n"
                            "QMenu::item:selected { background: %3; color: %4; }\n"
                            "QMenu::item:disabled { color: %5; }\n")
                 .arg(css(menu), css(AppAppearanceController::readableForeground(menu)), css(menuSelected),
                      css(AppAppearanceController::readableForeground(menuSelected)),
                      css([&] {
                          QColor d = AppAppearanceController::readableForeground(menu);
                          d.setAlphaF(0.4f);
                          return d;
                      }()));
    // An absolute size: the tooltip window's line pitch (1.35 x 13) is counted in the same pixels.
    sheet += QStringLiteral("QToolTip { background: rgba(220,238,255,245); border: 1px solid #8BB8E8; "
                            "border-radius: 10px; color: #174A7E; font-size: 13px; }\n");
    // A hidden password shows a bullet for each character on every screen, whatever the platform
    // style would draw.
    sheet += QStringLiteral("QLineEdit { lineedit-password-character: 8226; }\n");
    return sheet;
}

void AppAppearanceTheme::apply(const AppAppearanceController& c)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The size the program starts with is the one that fontSize 14 keeps.
    static const double basePointSize = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;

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
    // Greyed texts and icons: the foreground at the strength a disabled button's label has, laid
    // on its own ground, so what cannot be used reads apart from what can.
    const auto greyed = [](const QColor& foreground, const QColor& ground) {
        return AppAppearanceController::mixed(ground, foreground, 0.38);
    };
    palette.setColor(QPalette::Disabled, QPalette::WindowText, greyed(text, c.windowColor()));
    palette.setColor(QPalette::Disabled, QPalette::Text, greyed(text, c.windowColor()));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     greyed(AppAppearanceController::readableForeground(c.buttonColor()), c.buttonColor()));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(0xF5DCEEFF));
    palette.setColor(QPalette::ToolTipText, QColor::fromRgba(0xFF174A7E));
    QApplication::setPalette(palette);

    QFont font = QApplication::font();
    if (!startFamily())
        startFamily() = QApplication::font().family();
    font.setFamily(c.fontFamily().value_or(defaultFamily()));
    font.setPointSizeF(basePointSize * textScale(c));
    QApplication::setFont(font);
    // Texts with a design size have a font of their own, which the program's font passes by.
    zuvFollowProgramFont();
    // A new style sheet repolishes every widget with the fonts it resolved before; polishing the
    // open windows again hands them the new program font.
    app->setStyleSheet(styleSheet(c));
    depthLook() = c.depthPreview();
    if (depthLook())
        installReliefAnimator();
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->testAttribute(Qt::WA_SetFont)) {
            QEvent change(QEvent::ApplicationFontChange);
            QCoreApplication::sendEvent(w, &change);
        }
    }
}

void AppAppearanceTheme::applyBlending(const AppAppearanceController& c)
{
    // What each open window shows now, taken before the new look repaints it.
    QList<std::pair<QPointer<QWidget>, QPixmap>> before;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized() || (window->windowType() & Qt::Popup) == Qt::Popup
            || window->windowType() == Qt::ToolTip || window->size().isEmpty())
            continue;
        // A change during a blend starts from what is shown now.
        delete layerOf<ThemeFadeLayer>(window, QStringLiteral("zuvThemeFade"));
        before.append({window, window->grab()});
    }
    apply(c);
    for (auto& [window, picture] : before) {
        if (window)
            new ThemeFadeLayer(window, std::move(picture));
    }
}

void AppAppearanceTheme::install()
{
    AppAppearanceController& controller = AppAppearanceController::instance();
    apply(controller);
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(&controller, &AppAppearanceController::changed, qApp,
                         [] { applyBlending(AppAppearanceController::instance()); });
    }
}

} // namespace zuv
