#pragma once

#include <QLabel>

namespace zuv {

// The calculator's display: the number right-aligned on one line; a number wider than the display
// shows from its start and fades out at the display's end rather than wrapping or being cut.
class AlatiKalkulatorDisplay : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // As narrow as its frame allows: a long number never widens the calculator.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kFadeWidth = 28;
};

} // namespace zuv
