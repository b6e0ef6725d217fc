#include "finance/ios/fin_report_action_bar.h"

#include "reports/screens/zuv_report_presentation.h"

#include "ui/widgets/zuv_flow_layout.h"

#include <QEvent>

#include <algorithm>

namespace zuv {

namespace {

constexpr int kSpacing = 10;
constexpr int kLineSpacing = 8;

// An empty stretch of the row as an item of the wrapping line: it asks for its width but may be
// given less, so it never holds the bar wider than its window.
class Gap : public QWidget
{
public:
    explicit Gap(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setWanted(int width)
    {
        if (width == m_width)
            return;
        m_width = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_width, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int m_width = 0;
};

} // namespace

FinReportActionBar::FinReportActionBar(QWidget* primary, const QList<QWidget*>& further, QWidget* parent)
    : QWidget(parent)
    , m_primary(primary)
    , m_further(further)
{
    setObjectName(QStringLiteral("finReportActionBar"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_flow = new ZuvFlowLayout(this, kSpacing);
    m_flow->setVerticalSpacing(kLineSpacing);
    m_flow->setLineAlignment(Qt::AlignHCenter);
    // From the one-row width every item stays on one line, whatever the gaps ask.
    m_flow->setOneLineFrom(kOneRowFrom);
    m_before = new Gap(this);
    m_after = new Gap(this);
    m_flow->addWidget(m_before);
    m_flow->addWidget(primary);
    m_flow->addWidget(m_after);
    for (QWidget* control : further)
        m_flow->addWidget(control);
    m_before->hide();
    m_after->hide();
}

int FinReportActionBar::lineCount() const
{
    return m_flow->lineCount();
}

bool FinReportActionBar::event(QEvent* event)
{
    // A control that changed its size, or was shown or hidden, changes what the gaps get.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void FinReportActionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void FinReportActionBar::arrange()
{
    if (m_arranging)
        return;
    m_arranging = true;
    // A direct output action that gave way to the report frame's PDF takes no room in the bar.
    QList<QWidget*> controls = m_further;
    controls.prepend(m_primary);
    for (QWidget* control : std::as_const(controls))
        if (auto* direct = qobject_cast<ZuvReportDirectOutputAction*>(control))
            direct->setVisible(!direct->child()->isHidden());
    const int width = contentsRect().width();
    m_oneRow = width >= kOneRowFrom;
    if (m_oneRow) {
        // The widths the row gives the controls: their items' hints, as the row reads them.
        int taken = 0;
        int shown = 2; // the two gaps
        for (int i = 0; i < m_flow->count(); ++i) {
            QLayoutItem* item = m_flow->itemAt(i);
            if (item->isEmpty() || item->widget() == m_before || item->widget() == m_after)
                continue;
            taken += item->sizeHint().width();
            ++shown;
        }
        // The spacing stands between every two neighbours; what is left goes to the gaps alike,
        // so the primary is centred in the room before the further controls.
        const int gap = std::max(0, (width - taken - kSpacing * (shown - 1)) / 2);
        static_cast<Gap*>(m_before)->setWanted(gap);
        static_cast<Gap*>(m_after)->setWanted(gap);
    }
    const bool switched = m_before->isVisibleTo(this) != m_oneRow;
    m_before->setVisible(m_oneRow);
    m_after->setVisible(m_oneRow);
    // The controls move to the new arrangement now, not a frame later with the gaps of the old one.
    if (switched)
        m_flow->activate();
    m_arranging = false;
}

} // namespace zuv
