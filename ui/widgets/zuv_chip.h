#pragma once

#include <QList>
#include <QPushButton>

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

    // Chips of which at most one is on, a choice of views: turning one on turns the others off, and
    // a click on the one that is on keeps it on. Unlike an exclusive button group, Tab still stops at
    // every chip, the ones that are off too.
    static void makeChoice(const QList<ZuvChip*>& chips);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zuv
