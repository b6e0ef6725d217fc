#include "ui/desktop/zuv_desktop_background.h"

#include <QPainter>

namespace zuv {

ZuvDesktopBackground::ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("desktop-free-background"));
}

void ZuvDesktopBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFFE8EAF0));
    // The product mark, 20 from the right and 18 from the bottom.
    QFont font = painter.font();
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x9a, 0xa4, 0xb5));
    painter.drawText(rect().adjusted(0, 0, -20, -18), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("ZUV WEB"));
}

} // namespace zuv
