#include "ui/widgets/zuv_button_style.h"

#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>
#include <QEvent>

namespace zuv {

namespace {

// Keeps a button's icon from the set in the colours its label is painted in. The label's colours
// come from the button's style sheet (its palette once polished), which can change at any time, and
// a caller may set another icon after the look, so the icon is checked each time the button paints.
class ButtonIconTint : public QObject
{
public:
    static ButtonIconTint* of(QAbstractButton* button, bool create)
    {
        auto* tint = button->findChild<ButtonIconTint*>(objectNameOf(), Qt::FindDirectChildrenOnly);
        if (!tint && create)
            tint = new ButtonIconTint(button);
        return tint;
    }

    // followsLabel: the icon takes the label's colours (disabled too); focused: the colour of the
    // label while a focus mark paints the button, whatever the look.
    void configure(bool followsLabel, const std::optional<QColor>& focused)
    {
        m_followsLabel = followsLabel;
        m_focused = focused;
        apply();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            apply();
        return false;
    }

private:
    explicit ButtonIconTint(QAbstractButton* button)
        : QObject(button)
        , m_button(button)
    {
        setObjectName(objectNameOf());
        button->installEventFilter(this);
    }

    static QString objectNameOf() { return QStringLiteral("zuvButtonIconTint"); }

    void apply()
    {
        const QIcon current = m_button->icon();
        if (m_tintedKey == 0 || current.cacheKey() != m_tintedKey)
            m_original = current; // the caller's own icon, set after the last tint
        const std::optional<ZuvIcon> glyph = zuvIconGlyph(m_original);
        const bool focusMarked = m_focused && m_button->hasFocus() && m_button->isEnabled();
        if (!glyph || (!m_followsLabel && !focusMarked)) {
            if (m_tintedKey != 0) {
                m_tintedKey = 0;
                m_button->setIcon(m_original);
            }
            return;
        }
        const QPalette palette = m_button->palette();
        const QColor normal = focusMarked ? *m_focused : palette.color(QPalette::Active, QPalette::ButtonText);
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
        if (current.cacheKey() == m_tintedKey && normal == m_normal && disabled == m_disabled)
            return;
        const QIcon tinted = zuvIcon(*glyph, normal, disabled);
        m_normal = normal;
        m_disabled = disabled;
        m_tintedKey = tinted.cacheKey();
        m_button->setIcon(tinted);
    }

    QAbstractButton* m_button;
    bool m_followsLabel = false;
    std::optional<QColor> m_focused;
    QIcon m_original;
    qint64 m_tintedKey = 0;
    QColor m_normal;
    QColor m_disabled;
};

void tintIcon(QAbstractButton* button, bool followsLabel, const std::optional<QColor>& focused)
{
    if (ButtonIconTint* tint = ButtonIconTint::of(button, followsLabel || focused))
        tint->configure(followsLabel, focused);
}

QString bodyOf(ZuvActionLook style)
{
    switch (style) {
    case ZuvActionLook::Filled:
        return QStringLiteral("background: #1f5fa8; color: white; border: 2px solid #1f5fa8;");
    case ZuvActionLook::Outlined:
        return QStringLiteral("background: transparent; color: #1f5fa8; border: 2px solid #1f5fa8;");
    case ZuvActionLook::Text:
        return QStringLiteral("background: transparent; color: #1f5fa8; border: 2px solid transparent;");
    }
    return {};
}

// Without a focus mark the button still shows where the keys are: the sheet takes the platform's
// focus frame away.
QString ownFocusOf(ZuvActionLook style)
{
    if (style == ZuvActionLook::Text)
        return QStringLiteral("QPushButton:focus { background: rgba(31, 95, 168, 0.14); border: 2px solid #1f5fa8; }");
    return QStringLiteral("QPushButton:focus { border: 2px solid #0b2f5c; }");
}

} // namespace

QColor zuvButtonPrimaryColor()
{
    return QColor(0x1f, 0x5f, 0xa8);
}

void zuvStyleButton(QAbstractButton* button, ZuvActionLook style, const std::optional<ZuvButtonFocusMark>& focusMark,
                    int minimumTextWidth)
{
    const QString minimum = minimumTextWidth > 0 ? QStringLiteral(" min-width: %1px;").arg(minimumTextWidth) : QString();
    QString sheet = QStringLiteral("QPushButton { border-radius: 8px; padding: 6px 16px;%1 %2 }"
                                   "QPushButton:disabled { color: #9aa0a6; }")
                        .arg(minimum, bodyOf(style));
    if (style == ZuvActionLook::Outlined)
        sheet += QStringLiteral("QPushButton:disabled { border-color: #c4c7cc; }");
    if (focusMark) {
        sheet += QStringLiteral("QPushButton:focus { background: %1; border: 2px solid %1; color: %2; }")
                     .arg(focusMark->fill.name(QColor::HexArgb), focusMark->text.name(QColor::HexArgb));
    } else {
        sheet += ownFocusOf(style);
    }
    button->setStyleSheet(sheet);
    // On the filled ground the text colour would be dark on blue: the icon goes with the label.
    tintIcon(button, style == ZuvActionLook::Filled,
             focusMark ? std::optional<QColor>(focusMark->text) : std::nullopt);
}

void zuvDrawIconInLabelColour(QAbstractButton* button, bool on)
{
    tintIcon(button, on, std::nullopt);
}

} // namespace zuv
