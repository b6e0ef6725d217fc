/*
 * Draws a small sample window in the colours of the display settings and glides it from one set of
 * values to the next. setValues turns the values into a Look, rebuilds the sample buttons when
 * their kind or depth changes, then either applies the Look at once or starts the one animation.
 * Each animation step mixes m_from and m_to and hands the result to apply, which writes the style
 * sheets and records it in m_shown. The next change starts from m_shown, so one that arrives
 * midway goes on from the colours on screen. Buttons and their colours are paired by position.
 */
#include "app/shell/zuv_appearance_depth_preview.h"

#include "app/desktop/app_appearance_theme.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <tuple>

namespace zuv {

namespace {

// Alpha goes in as 0 to 255, not as a fraction: 0x42000000 becomes rgba(0,0,0,66), black at about
// 26 %.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor withAlpha(QRgb colour, qreal alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    return c;
}

// Moves each channel, alpha too, by the share and rounds it: from 0 to 46 at 0.5 gives 23. The
// result holds whole 8-bit steps, coarser than an alpha set through setAlphaF.
QColor mix(const QColor& from, const QColor& to, qreal share)
{
    const auto step = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(step(from.red(), to.red()), step(from.green(), to.green()), step(from.blue(), to.blue()),
                  step(from.alpha(), to.alpha()));
}

// A colour of 0 marks the sample that takes coloredButtonColor from the values. lookOf and
// makeButtons both walk this table, so its order is what pairs a button with its colour.
constexpr std::tuple<const char*, QRgb, ZuvIcon> kColouredSamples[] = {{"Finansijsko", 0xFF1565C0, ZuvIcon::Wallet},
                                                                       {"Robno", 0xFF2E7D32, ZuvIcon::Inventory},
                                                                       {"PDV", 0xFF7B1FA2, ZuvIcon::Calculator},
                                                                       {"Moja boja", 0, ZuvIcon::Palette}};

// A sample button drawn as the program's buttons would be in that colour; pressing it does nothing.
void styleSample(QPushButton* button, const QColor& colour, bool depth)
{
    const ZuvButtonStyle style = zuvAppearanceButtonStyle(colour, colour, depth);
    const ZuvButtonLook look = style.resolve({});
    const ZuvReliefLook relief = depth ? zuvReliefLook({}, style.base, style.selected) : ZuvReliefLook{};
    QString sheet = QStringLiteral("QPushButton { color: %1; border-radius: 8px; padding: 12px 16px; ").arg(look.foreground.name(QColor::HexArgb));
    // The relief takes its gradient and its 4 px lower edge from zuvReliefLook; the flat look
    // fills with the colour itself and adds a thin border.
    if (relief.painted)
        sheet += QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); border-bottom: 4px solid %3; }")
                     .arg(relief.gradientTop.name(QColor::HexArgb), relief.gradientBottom.name(QColor::HexArgb),
                          relief.bottomEdge.name(QColor::HexArgb));
    else
        sheet += QStringLiteral("background: %1; border: 1px solid rgba(0,0,0,66); }").arg(css(colour));
    button->setStyleSheet(sheet);
}

} // namespace

ZuvAppearanceDepthPreview::ZuvAppearanceDepthPreview(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("depthPreview"));
    // The 3D look lifts the sample window: black at 18 %, 5 px below, blurred 12; without it the
    // shadow fades out and goes.
    m_lift = new QGraphicsDropShadowEffect(this);
    m_lift->setOffset(0, 5);
    m_lift->setBlurRadius(12);
    setGraphicsEffect(m_lift);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14); // inside its 1 px border
    column->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Primer prozora"), this);
    m_title->setObjectName(QStringLiteral("depthPreviewTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    column->addWidget(m_title);
    m_card = new QLabel(QStringLiteral("Primer kartice i teksta u programu"), this);
    m_card->setObjectName(QStringLiteral("depthPreviewCard"));
    m_card->setWordWrap(true);
    // With 3D the card stands a little above the window: black at 10 %, 2 px below, blurred 5.
    m_cardLift = new QGraphicsDropShadowEffect(m_card);
    m_cardLift->setOffset(0, 2);
    m_cardLift->setBlurRadius(5);
    m_card->setGraphicsEffect(m_cardLift);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(14, 14, 14, 0);
    inner->setSpacing(14);
    inner->addWidget(m_card);
    column->addLayout(inner);
    // The samples wrap into more lines, 12 apart both ways, where the dialog is narrow.
    m_buttonRow = ZuvFlowLayout::inNewBox(this, 12);
    inner->addWidget(m_buttonRow->parentWidget());

    // One animation serves all changes. It only runs a share from 0 to 1; the colours are read
    // from m_from and m_to at each step, so both must be set before it starts.
    m_change = new QVariantAnimation(this);
    m_change->setDuration(140);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    connect(m_change, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& share) { apply(mixed(m_from, m_to, share.toReal())); });
    // The step at share 1 still went through mix, which rounds the alpha that withAlpha set more
    // finely. Applying m_to itself leaves m_shown exactly equal to the target, so setting the same
    // values again finds nothing to change.
    connect(m_change, &QVariantAnimation::finished, this, [this] { apply(m_to); });
}

bool ZuvAppearanceDepthPreview::isChanging() const
{
    return m_change->state() == QAbstractAnimation::Running;
}

ZuvAppearanceDepthPreview::Look ZuvAppearanceDepthPreview::lookOf(const AppAppearanceValues& v)
{
    // Coloured buttons bring the 3D look with them, even with depthPreview off.
    const bool depth = v.depthPreview || v.coloredButtons;
    Look look;
    look.window = QColor::fromRgba(v.windowColor);
    look.edge = depth ? withAlpha(v.selectedButtonColor, 0.65) : QColor::fromRgba(0x42000000);
    look.text = QColor::fromRgba(v.textColor);
    look.bar = QColor::fromRgba(v.buttonColor);
    // With 3D the bar runs from its colour moved 35 % toward white at the top down to the colour.
    const auto toWhite = [](int c) { return c + int(std::lround((255 - c) * 0.35)); };
    // A channel of 0 becomes 89 and 255 stays 255; alpha is kept. Without 3D both ends are the
    // same colour, so the title's gradient comes out flat.
    look.barTop = depth ? QColor(toWhite(look.bar.red()), toWhite(look.bar.green()), toWhite(look.bar.blue()), look.bar.alpha()) : look.bar;
    look.cardEdge = withAlpha(v.textColor, 0.18);
    // No shadow is a fully transparent colour rather than a missing one, so that mixed can fade it
    // in and out.
    look.shadow = depth ? QColor::fromRgba(0x2E000000) : QColor(0, 0, 0, 0);
    look.cardShadow = depth ? QColor::fromRgba(0x1A000000) : QColor(0, 0, 0, 0);
    if (v.coloredButtons) {
        for (const auto& [text, colour, icon] : kColouredSamples)
            look.buttons.append(QColor::fromRgba(colour ? colour : v.coloredButtonColor));
    } else {
        look.buttons = {QColor::fromRgba(v.buttonColor), QColor::fromRgba(v.selectedButtonColor)};
    }
    return look;
}

ZuvAppearanceDepthPreview::Look ZuvAppearanceDepthPreview::mixed(const Look& from, const Look& to, qreal share)
{
    Look look;
    look.window = mix(from.window, to.window, share);
    look.edge = mix(from.edge, to.edge, share);
    look.text = mix(from.text, to.text, share);
    look.barTop = mix(from.barTop, to.barTop, share);
    look.bar = mix(from.bar, to.bar, share);
    look.cardEdge = mix(from.cardEdge, to.cardEdge, share);
    look.shadow = mix(from.shadow, to.shadow, share);
    look.cardShadow = mix(from.cardShadow, to.cardShadow, share);
    // Starting from the target's list gives the result the target's length; a button with no
    // counterpart in from keeps its final colour.
    look.buttons = to.buttons;
    for (qsizetype i = 0; i < look.buttons.size() && i < from.buttons.size(); ++i)
        look.buttons[i] = mix(from.buttons[i], to.buttons[i], share);
    return look;
}

QFont ZuvAppearanceDepthPreview::textFont(const AppAppearanceValues& values)
{
    QFont font = QApplication::font();
    font.setFamily(values.fontFamily.value_or(AppAppearanceTheme::defaultFamily()));
    // Rounded to whole pixels and kept at 1 or more, since Qt refuses a pixel size of 0: 12.6
    // gives 13, 0.3 gives 1.
    font.setPixelSize(qMax(1, int(std::lround(values.fontSize))));
    return font;
}

// A new font stands at once; only colours glide.
void ZuvAppearanceDepthPreview::applyFont(const QFont& font)
{
    setFont(font);
    QFont bold = font;
    bold.setBold(true);
    m_title->setFont(bold);
    m_card->setFont(font);
    for (QPushButton* b : std::as_const(m_buttons))
        b->setFont(font);
}

void ZuvAppearanceDepthPreview::setValues(const AppAppearanceValues& values)
{
    const Look target = lookOf(values);
    const ButtonSet set{values.coloredButtons, values.depthPreview || values.coloredButtons};
    m_depth = set.depth;
    // The first values are also taken as already shown, so the sample appears in them without a
    // glide. Later, a new button set takes its final colours at once, while the window, bar and
    // card still glide.
    if (!m_hasValues || set != m_set) {
        // Other sample buttons stand at once; only their colours can glide.
        makeButtons(set);
        if (!m_hasValues)
            m_shown = target;
        m_shown.buttons = target.buttons;
    }
    // Comes after makeButtons, so that new buttons get the font too.
    applyFont(textFont(values));
    m_hasValues = true;
    // Stopping midway does not emit finished, so the abandoned target is never applied over the
    // colours the new change starts from.
    m_change->stop();
    m_from = m_shown;
    m_to = target;
    // With nothing to glide, apply still has to run: buttons just made carry no style sheet until
    // it does.
    if (m_from.window == m_to.window && m_from.edge == m_to.edge && m_from.text == m_to.text && m_from.barTop == m_to.barTop
        && m_from.bar == m_to.bar && m_from.shadow == m_to.shadow && m_from.cardShadow == m_to.cardShadow
        && m_from.buttons == m_to.buttons && m_from.cardEdge == m_to.cardEdge) {
        apply(m_to);
        return;
    }
    m_change->start();
}

void ZuvAppearanceDepthPreview::makeButtons(const ButtonSet& set)
{
    // The list is emptied before the buttons are deleted, so m_buttons never holds a dangling
    // pointer.
    qDeleteAll(std::exchange(m_buttons, {}));
    m_set = set;
    QWidget* box = m_buttonRow->parentWidget();
    const auto add = [&](const QString& text) {
        auto* button = new QPushButton(text, box);
        // Keeps the samples out of the dialog's tab order.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttonRow->addWidget(button);
        m_buttons.append(button);
        return button;
    };
    if (set.coloured) {
        for (const auto& [text, colour, icon] : kColouredSamples) {
            QPushButton* b = add(QString::fromUtf8(text));
            b->setIcon(zuvIcon(icon, Qt::white));
            b->setIconSize(QSize(20, 20));
        }
    } else {
        add(QStringLiteral("Probno dugme"));
        add(QStringLiteral("Selektovano"));
    }
}

void ZuvAppearanceDepthPreview::apply(const Look& look)
{
    m_shown = look;
    // The frame's rule is bound to its object name; a bare one would give the labels inside the
    // same border and background.
    setStyleSheet(QStringLiteral("#depthPreview { background: %1; border-radius: 10px; border: 1px solid %2; } "
                                 "#depthPreview QLabel { color: %3; }")
                      .arg(css(look.window), css(look.edge), css(look.text)));
    // The 9 px corners are the frame's 10 px radius less its 1 px border. The text colour is
    // chosen against bar, the lower end of the gradient.
    m_title->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
                                          "color: %3; padding: 12px; border-top-left-radius: 9px; border-top-right-radius: 9px; }")
                               .arg(look.barTop.name(QColor::HexArgb), look.bar.name(QColor::HexArgb),
                                    AppAppearanceController::readableForeground(look.bar).name()));
    m_card->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; padding: 10px; }")
                              .arg(css(look.window), css(look.cardEdge)));
    m_lift->setColor(look.shadow);
    // A fully transparent shadow switches its effect off, so the frame is then painted without it.
    m_lift->setEnabled(look.shadow.alpha() > 0);
    m_cardLift->setColor(look.cardShadow);
    m_cardLift->setEnabled(look.cardShadow.alpha() > 0);
    for (qsizetype i = 0; i < m_buttons.size() && i < look.buttons.size(); ++i)
        styleSample(m_buttons[i], look.buttons[i], m_set.coloured || m_depth);
}

} // namespace zuv
