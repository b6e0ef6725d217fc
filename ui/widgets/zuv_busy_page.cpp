#include "ui/widgets/zuv_busy_page.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zuv {

ZuvBusyPage::ZuvBusyPage(QWidget* parent)
    : QWidget(parent)
    , m_indicator(new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this))
    , m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("zuvBusyPage"));
    m_caption->setObjectName(QStringLiteral("zuvBusyPageCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->hide();
    // The stretches above and below keep the circle (with its caption) in the middle at any height.
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_indicator, 0, Qt::AlignCenter);
    column->addWidget(m_caption);
    column->addStretch(1);
    m_indicator->installEventFilter(this);
}

void ZuvBusyPage::setShownWhileRunning(bool shown)
{
    m_shownWhileRunning = shown;
    if (!shown)
        return;
    layout()->setContentsMargins(0, 0, 0, 0);
    setVisible(isRunning());
}

bool ZuvBusyPage::eventFilter(QObject* watched, QEvent* event)
{
    // The circle shows itself at its start and hides at its stop; the page follows it.
    if (m_shownWhileRunning && watched == m_indicator
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        setVisible(isRunning());
    return QWidget::eventFilter(watched, event);
}

void ZuvBusyPage::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString ZuvBusyPage::caption() const
{
    return m_caption->text();
}

} // namespace zuv
