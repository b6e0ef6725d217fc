/*
 * Gives the report page's parameter panel and its row of buttons a layout that follows the width
 * at hand. The panel's frame works out its height from the lines the panel wraps into, caps it by
 * the window, and calls updateGeometry() when its width or the panel's layout changes, so that the
 * outer layout asks sizeHint() again. The toolbar boxes its buttons into groups once, in the
 * constructor; after that a resize moves whole boxes between grid cells.
 */
#include "finance/partner_reports/fin_partner_report_frames.h"

#include "ui/widgets/zuv_flow_layout.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizePolicy>

namespace zuv {

FinPanelScroll::FinPanelScroll(QWidget* panel, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("finPrPanelScroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fixed vertical policy makes the height of sizeHint() binding: the frame gets neither
    // more nor less, and scrolls what does not fit.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(panel);
    panel->installEventFilter(this);
}

QSize FinPanelScroll::sizeHint() const
{
    const QSize panel = widget() ? widget()->sizeHint() : QSize();
    // The panel's lines wrap: as high as they stand at the width the frame has.
    const int room = viewport()->width();
    const int lines = widget() && widget()->hasHeightForWidth() && room > 0 ? widget()->heightForWidth(room) : panel.height();
    int height = lines + 2 * frameWidth();
    if (widget() && widget()->minimumSizeHint().width() > viewport()->width())
        height += horizontalScrollBar()->sizeHint().height();
    // With a window 900 high the cap is 900 * 45 / 100 = 405, so a panel of 500 shows 405 and
    // scrolls the rest. A frame that is its own window is not capped, as its height would then
    // depend on itself.
    if (const QWidget* w = window(); w && w != this)
        height = std::min(height, w->height() * 45 / 100);
    // Without a panel the hint's height is -1, which the lower bound turns into 0.
    return {panel.width(), std::max(height, 0)};
}

void FinPanelScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Another width wraps the panel into other lines: the frame asks for their height.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

bool FinPanelScroll::eventFilter(QObject* watched, QEvent* event)
{
    // The panel grew or shrank ("Dodatne opcije"): the frame follows it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // QScrollArea watches the same panel through this filter to keep its size and the scroll bars
    // right, so the event has to go on to it.
    return QScrollArea::eventFilter(watched, event);
}

FinPartnerToolbar::FinPartnerToolbar(QList<QWidget*> left, QList<QWidget*> middle, QList<QWidget*> right, int oneLineFrom, QWidget* parent)
    : QWidget(parent)
    , m_oneLineFrom(oneLineFrom)
{
    setObjectName(QStringLiteral("finPrToolbar"));
    const auto group = [this](const QList<QWidget*>& widgets, bool wrapping) {
        QWidget* g = nullptr;
        QLayout* row = nullptr;
        if (wrapping) {
            ZuvFlowLayout* flow = ZuvFlowLayout::inNewBox(this, kFinPartnerFieldSpacing);
            g = flow->parentWidget();
            row = flow;
        } else {
            g = new QWidget(this);
            row = new QHBoxLayout(g);
            row->setContentsMargins(0, 0, 0, 0);
        }
        // The lists must hold no null pointer, as each entry is used at once. The box becomes the
        // buttons' parent, so hiding or moving the box takes them along.
        for (QWidget* w : widgets) {
            w->setParent(g);
            row->addWidget(w);
        }
        g->setVisible(!widgets.isEmpty());
        return g;
    };
    // Without a width for one line the buttons are one wrapping row.
    m_left = group(left, oneLineFrom <= 0);
    m_left->setObjectName(QStringLiteral("finPrToolbarLeft"));
    m_middle = group(middle, false);
    m_right = group(right, false);
    m_middle->setObjectName(QStringLiteral("finPrToolbarMiddle"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(3, 1);
    arrange(true);
}

void FinPartnerToolbar::arrange(bool oneLine)
{
    // m_oneLine starts as true, so the constructor's arrange(true) would look like no change;
    // m_placed lets that first placing through.
    if (m_placed && m_oneLine == oneLine)
        return;
    m_placed = true;
    m_oneLine = oneLine;
    for (QWidget* g : {m_left, m_middle, m_right})
        m_grid->removeWidget(g);
    if (m_oneLineFrom <= 0)
        m_grid->addWidget(m_left, 0, 0, 1, 5);
    else
        m_grid->addWidget(m_left, 0, 0, Qt::AlignLeft);
    m_grid->addWidget(m_right, 0, 4, Qt::AlignRight);
    if (oneLine)
        m_grid->addWidget(m_middle, 0, 2, Qt::AlignCenter);
    else
        m_grid->addWidget(m_middle, 1, 0, 1, 5, Qt::AlignHCenter);
}

void FinPartnerToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With a limit of 650 a width of 650 still gives one line and 649 gives two.
    arrange(m_oneLineFrom <= 0 || width() >= m_oneLineFrom);
}

} // namespace zuv
