#pragma once

#include <QList>
#include <QWidget>

namespace zuv {

class ZuvFlowLayout;

// The action bar of the generic report page and of the interest page. From 860 px of its own width
// it is one row: a gap, the primary control, a gap as wide, then the further controls, 10 apart;
// narrower, every control, the primary first, stands in a centred wrapping line, 10 apart and 8
// between lines. Hidden controls take no room.
class FinReportActionBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kOneRowFrom = 860;

    FinReportActionBar(QWidget* primary, const QList<QWidget*>& further, QWidget* parent = nullptr);

    // True while the bar stands as one row with the primary centred in the room before the others.
    bool isOneRow() const { return m_oneRow; }
    int lineCount() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The two gaps around the primary, sized for the width the bar has now.
    void arrange();

    ZuvFlowLayout* m_flow = nullptr;
    QWidget* m_primary = nullptr;
    QList<QWidget*> m_further;
    QWidget* m_before = nullptr;
    QWidget* m_after = nullptr;
    bool m_oneRow = false;
    bool m_arranging = false;
};

} // namespace zuv
