#include "reports/screens/zuv_report_parameters_toggle.h"

#include "ui/widgets/zuv_icon.h"

namespace zuv {

ZuvReportParametersToggle::ZuvReportParametersToggle(QWidget* panel, QWidget* parent)
    : QToolButton(parent)
    , m_panel(panel)
{
    setText(QStringLiteral("Parametri izveštaja"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIcon(zuvIcon(ZuvIcon::ExpandLess));
    QFont semi = font();
    semi.setWeight(QFont::DemiBold);
    setFont(semi);
    connect(this, &QToolButton::clicked, this, [this] { setOpen(!isOpen()); });
}

bool ZuvReportParametersToggle::isOpen() const
{
    return m_panel && !m_panel->isHidden();
}

void ZuvReportParametersToggle::setOpen(bool open)
{
    if (!m_panel)
        return;
    m_panel->setVisible(open);
    setIcon(zuvIcon(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    emit openChanged(open);
}

} // namespace zuv
