/*
 * Draws the feedback of a card drag with two widgets made once and then shown or hidden: a label
 * under the pointer and a frame around the target. begin() copies the card's look into the label
 * and fades the card, follow() places both widgets, and end() undoes it all for the next drag. The
 * faded card is held weakly, as it may be deleted during a drag.
 */
#include "pos/screens/pos_card_drag_look.h"

#include "pos/screens/pos_article_card.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuv::pos {

PosCardDragLook::PosCardDragLook(QWidget* host, QWidget* grid)
    : QObject(host)
    , m_host(host)
    , m_grid(grid)
{
    m_follower = new QLabel(host);
    m_follower->setObjectName(QStringLiteral("posDragFollower"));
    m_follower->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_follower->setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(m_follower);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_follower->setGraphicsEffect(shadow);
    m_follower->hide();
    m_frame = new QFrame(grid);
    m_frame->setObjectName(QStringLiteral("posDropFrame"));
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setStyleSheet(QStringLiteral("#posDropFrame { background: transparent; border: %1px solid palette(highlight); border-radius: %2px; }")
                               .arg(kFrameWidth)
                               .arg(kFrameRadius));
    m_frame->hide();
}

void PosCardDragLook::begin(PosArticleCard* card, const QPoint& grabbed)
{
    // A press 30 right and 20 down inside the card gives the offset (30, 20); follow() subtracts
    // it, so a pointer at (200, 90) in the host puts the label at (170, 70).
    m_offset = card->mapFromGlobal(grabbed);
    // The card as it looks now, at the follower's opacity, on a transparent ground.
    const QPixmap look = card->grab();
    QPixmap faded(look.size());
    // Has to be set before painting: at a ratio of 2, a 120 by 100 card has a 240 by 200 pixmap
    // but is still drawn in card units.
    faded.setDevicePixelRatio(look.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card->size())), kFrameRadius, kFrameRadius);
        painter.setClipPath(rounded);
        painter.setOpacity(kFollowerOpacity);
        painter.drawPixmap(0, 0, look);
    }
    m_follower->setPixmap(faded);
    m_follower->resize(card->size());
    fade(card);
    follow(grabbed, nullptr);
    m_follower->show();
    m_follower->raise();
}

void PosCardDragLook::follow(const QPoint& global, PosArticleCard* target)
{
    if (m_host)
        m_follower->move(m_host->mapFromGlobal(global) - m_offset);
    if (target && target != m_source) {
        // The geometry is relative to the target's parent, so the frame fits cards placed directly
        // in the grid.
        m_frame->setGeometry(target->geometry());
        m_frame->show();
        m_frame->raise();
    } else {
        m_frame->hide();
    }
}

void PosCardDragLook::fade(PosArticleCard* card)
{
    m_source = card;
    auto* faded = new QGraphicsOpacityEffect(card);
    faded->setOpacity(kSourceOpacity);
    card->setGraphicsEffect(faded);
}

void PosCardDragLook::clearTarget()
{
    m_frame->hide();
}

void PosCardDragLook::end()
{
    // Null when the faded card was deleted meanwhile; otherwise removing the effect also deletes
    // it.
    if (m_source)
        m_source->setGraphicsEffect(nullptr);
    m_source.clear();
    m_follower->hide();
    m_follower->clear();
    m_frame->hide();
}

} // namespace zuv::pos
