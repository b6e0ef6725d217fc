/*
 * Draws a push button as a navigation card: the style paints the frame and focus, then ZuvCardLook
 * paints the content over it, and the height in both size hints comes from ZuvCardLook too.
 */
#include "ui/widgets/zuv_card_button.h"

#include "ui/widgets/zuv_card_delegate.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace zuv {

ZuvCardButton::ZuvCardButton(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QPushButton(icon, title, parent)
    , m_subtitle(subtitle)
{
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ZuvCardButton::sizeHint() const
{
    const QSize card = ZuvCardLook::sizeHint(font(), 0, !m_subtitle.isEmpty());
    const int widest = std::max(QFontMetrics(font()).horizontalAdvance(text()), fontMetrics().horizontalAdvance(m_subtitle));
    return {widest + 2 * ZuvCardLook::kIconSize + 4 * ZuvCardLook::kPadding, card.height()};
}

QSize ZuvCardButton::minimumSizeHint() const
{
    // Beside the text, ZuvCardLook::paint() uses 1.75 icon sizes and 3.5 paddings, so at this
    // width a quarter icon and half a padding remain for the text, which is elided to fit.
    return {2 * ZuvCardLook::kIconSize + 4 * ZuvCardLook::kPadding, ZuvCardLook::sizeHint(font(), 0, !m_subtitle.isEmpty()).height()};
}

void ZuvCardButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button's frame and focus; the card draws its own content on it.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    ZuvCardLook::paint(&painter, rect(), palette(), font(), false, isEnabled(), icon(), text(), m_subtitle);
}

} // namespace zuv
