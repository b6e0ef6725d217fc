#pragma once

#include <QComboBox>

namespace zuv {

// A drop-down whose closed field shows its text on one line, cut with an ellipsis where the field
// ends (the style alone clips it mid-letter). To keep a long item from widening it, give it the
// size policy AdjustToMinimumContentsLengthWithIcon and a minimum contents length. The open list
// shows the items whole, unless it is kept at the field's width.
class ZuvElidedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ZuvElidedComboBox(QWidget* parent = nullptr);

    // The text the closed field shows in place of the current item's; empty: the current item's.
    void setClosedText(const QString& text);
    QString closedText() const { return m_closedText; }
    // The open list as wide as the field: a long item stands on one line, cut with an ellipsis,
    // instead of widening the list past the field.
    void setListAtFieldWidth(bool on);
    bool listAtFieldWidth() const { return m_listAtFieldWidth; }

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_closedText;
    bool m_listAtFieldWidth = false;
};

} // namespace zuv
