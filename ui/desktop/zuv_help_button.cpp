#include "ui/desktop/zuv_help_button.h"

#include "ui/desktop/zuv_parent_dialog.h"

#include <QIcon>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zuv {

namespace {

ZuvHelpButton::Opener& opener()
{
    static ZuvHelpButton::Opener open;
    return open;
}

} // namespace

ZuvHelpButton::ZuvHelpButton(QString topicId, QString topicTitle, ZuvDesktopSession session, QWidget* parent)
    : QToolButton(parent)
    , m_topicId(std::move(topicId))
    , m_topicTitle(std::move(topicTitle))
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("zuvHelpButton"));
    setFixedSize(28, 28);
    setIcon(QIcon(QStringLiteral(":/zuv/desktop/icons/help.svg")));
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Pomoć"));
    setVisible(available());
    connect(this, &QToolButton::clicked, this, [this] {
        if (opener())
            opener()(this, m_topicId, m_topicTitle, m_session);
    });
}

void ZuvHelpButton::setTopic(QString topicId, QString topicTitle)
{
    m_topicId = std::move(topicId);
    m_topicTitle = std::move(topicTitle);
}

void ZuvHelpButton::setOpener(Opener open)
{
    opener() = std::move(open);
    // From now on dialogs that offer help wear the button too.
    installZuvHelpAutoSurface();
}

bool ZuvHelpButton::available()
{
    return bool(opener());
}

ZuvHelpAutoSurface::ZuvHelpAutoSurface(QWidget* content, const QString& helpId, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("zuvHelpAutoSurface"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    // The topic's title is the help system's to find; the id is what the dialog knows.
    m_button = new ZuvHelpButton(helpId, QString(), ZuvDesktopSession(), this);
    m_button->raise();
}

void ZuvHelpAutoSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_button->move(width() - m_button->width() - 6, 6);
    m_button->raise();
}

void installZuvHelpAutoSurface()
{
    ZuvDialogSurface::setHelpDecorator([](QWidget* content, const QString& helpId) -> QWidget* {
        if (!ZuvHelpButton::available() || !content)
            return content;
        return new ZuvHelpAutoSurface(content, helpId);
    });
}

} // namespace zuv
