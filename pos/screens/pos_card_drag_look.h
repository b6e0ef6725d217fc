#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QFrame;
class QLabel;
class QWidget;

namespace zuv::pos {

class PosArticleCard;

// What the user sees while a shortcut card is dragged: the card under the pointer at 0.85, held
// where it was grabbed and lifted by a shadow; its own cell showing it at 0.25; and the card it
// would land on framed by a 3 px line in the highlight colour with round corners (18).
class PosCardDragLook : public QObject
{
public:
    static constexpr qreal kFollowerOpacity = 0.85;
    static constexpr qreal kSourceOpacity = 0.25;
    static constexpr int kFrameWidth = 3;
    static constexpr int kFrameRadius = 18;

    // `host` carries the card that follows the pointer; `grid` the frame of the target.
    PosCardDragLook(QWidget* host, QWidget* grid);

    // The drag of `card` begins; `grabbed` is the global point where it was pressed.
    void begin(PosArticleCard* card, const QPoint& grabbed);
    // The pointer is at `global`; `target` is the card it would drop on, or none.
    void follow(const QPoint& global, PosArticleCard* target);
    // A card of the dragged article made anew (the page turned back to it) shows faded again.
    void fade(PosArticleCard* card);
    // No target takes the drop any more (the drag was cancelled).
    void clearTarget();
    void end();

    QLabel* follower() const { return m_follower; }
    QFrame* targetFrame() const { return m_frame; }

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_grid;
    QLabel* m_follower = nullptr;
    QFrame* m_frame = nullptr;
    QPointer<PosArticleCard> m_source;
    QPoint m_offset;
};

} // namespace zuv::pos
