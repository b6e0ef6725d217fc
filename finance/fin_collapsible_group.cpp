/*
 * Puts a title button above an indented holder, and setOpen() keeps the icon, the holder's
 * visibility and m_open in step for clicks and callers alike.
 */
#include "finance/fin_collapsible_group.h"

#include "ui/widgets/zuv_icon.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

FinCollapsibleGroup::FinCollapsibleGroup(const QString& title, QWidget* content, bool open, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("finGroupToggle"));
    m_toggle->setText(title);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_toggle);
    // What the group holds stands indented under its title.
    auto* holder = new QWidget(this);
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(20, 0, 0, 0);
    m_content->setParent(holder);
    inner->addWidget(m_content);
    layout->addWidget(holder);
    // From here on m_content, and so content(), is the holder around the caller's widget, so
    // hiding it hides the indent too.
    m_content = holder;
    connect(m_toggle, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
    // setOpen() returns early when the state is unchanged, so m_open starts as the opposite;
    // otherwise the icon and the visibility would not be set.
    m_open = !open;
    setOpen(open);
}

QString FinCollapsibleGroup::title() const
{
    return m_toggle->text();
}

void FinCollapsibleGroup::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    m_toggle->setIcon(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight));
    m_content->setVisible(open);
    emit openChanged(open);
}

} // namespace zuv
