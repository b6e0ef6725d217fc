#pragma once

#include <QList>
#include <QPushButton>

class QButtonGroup;

namespace zuv {

enum class ZuvIcon : char32_t;

// A pill-shaped toggle: rounded the full height, outlined while off, filled in the palette's
// selection colour (Highlight, with HighlightedText on it) while on. It takes the focus (a ring
// shows it), and Space or Enter toggle it as a click would. It stays a QPushButton, so it is found
// and read by its text like any button of a screen.
class ZuvChip : public QPushButton
{
    Q_OBJECT

public:
    explicit ZuvChip(const QString& text, QWidget* parent = nullptr);
    ZuvChip(ZuvIcon icon, const QString& text, QWidget* parent = nullptr);

    // Chips of which exactly one is on (a choice of views): checking one unchecks the others, and a
    // click on the one that is on keeps it on. The group belongs to the first chip's parent.
    static QButtonGroup* makeChoice(const QList<ZuvChip*>& chips);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zuv
