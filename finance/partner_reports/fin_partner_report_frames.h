#pragma once

// The partner report page's two frames: the parameter panel's scrolling frame and the toolbar of
// button groups that moves its middle group onto a second line on a narrow page.

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QGridLayout;

namespace zuv {

// The room between the fields and buttons of a line.
inline constexpr int kFinPartnerFieldSpacing = 10;

// The parameter panel's frame: as high as the panel, at most 45 % of the window, scrolling beyond.
class FinPanelScroll : public QScrollArea
{
public:
    FinPanelScroll(QWidget* panel, QWidget* parent);
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The report's buttons in three groups: from `oneLineFrom` pixels wide on one line (left, middle
// centred, right), narrower the middle group centred on a second line; 0: the buttons in one
// wrapping row.
class FinPartnerToolbar : public QWidget
{
public:
    FinPartnerToolbar(QList<QWidget*> left, QList<QWidget*> middle, QList<QWidget*> right, int oneLineFrom, QWidget* parent);
    bool oneLine() const { return m_oneLine; }
    QWidget* middle() const { return m_middle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool oneLine);
    QWidget* m_left = nullptr;
    QWidget* m_middle = nullptr;
    QWidget* m_right = nullptr;
    QGridLayout* m_grid = nullptr;
    int m_oneLineFrom = 0;
    bool m_oneLine = true;
    bool m_placed = false;
};

} // namespace zuv
