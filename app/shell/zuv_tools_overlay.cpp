#include "app/shell/zuv_tools_overlay.h"

#include "app/shell/app_display_settings_dialog.h"
#include "ui/desktop/zuv_movable_tools_box.h"
#include "app/desktop/zuv_remote_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace zuv {

AlatiGlobalController& AlatiGlobalController::instance()
{
    static auto* controller = new AlatiGlobalController; // lives as long as the process
    return *controller;
}

void AlatiGlobalController::show()
{
    if (std::exchange(instance().m_enabled, true))
        return;
    emit instance().changed();
}

void AlatiGlobalController::hide()
{
    if (!std::exchange(instance().m_enabled, false))
        return;
    emit instance().changed();
}

bool AlatiGlobalController::enabled() { return instance().m_enabled; }

AlatiGlobalOverlay::AlatiGlobalOverlay(QWidget* host, AppDisplayScaleController* scale)
    : QObject(host)
    , m_host(host)
    , m_scale(scale)
    , m_tick(new QTimer(this))
{
    host->installEventFilter(this);
    connect(&AlatiGlobalController::instance(), &AlatiGlobalController::changed, this, &AlatiGlobalOverlay::follow);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (m_clock)
            m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
    });
    rebuild();
}

AlatiGlobalOverlay::~AlatiGlobalOverlay() = default;

void AlatiGlobalOverlay::setSession(std::optional<ZuvDesktopSession> session)
{
    m_session = std::move(session);
    rebuild();
}

void AlatiGlobalOverlay::rebuild()
{
    // Let go of the old box before deleting it: while it is destroyed, its tools still send events
    // to this filter, which must not reach into the half-destroyed box.
    ZuvMovableToolsBox* old = m_box.data();
    m_box.clear();
    m_clock = nullptr;
    delete old;
    if (!m_host)
        return;
    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("alatiGlobalTools"));
    tools->setAttribute(Qt::WA_StyledBackground);
    tools->setStyleSheet(QStringLiteral("#alatiGlobalTools { background: #dceeff; border: 1px solid #8bb8e8; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(8, 2, 8, 2);
    m_clock = new QLabel(QTime::currentTime().toString(QStringLiteral("HH:mm")), tools);
    m_clock->setObjectName(QStringLiteral("alatiClock"));
    row->addWidget(m_clock);
    auto* display = new QToolButton(tools);
    display->setObjectName(QStringLiteral("alatiDisplay"));
    display->setText(QStringLiteral("Prikaz"));
    display->setToolTip(QStringLiteral("Podešavanje prikaza"));
    row->addWidget(display);
    auto* support = new QToolButton(tools);
    support->setObjectName(QStringLiteral("alatiSupport"));
    support->setText(QStringLiteral("Podrška"));
    support->setToolTip(QStringLiteral("Daljinska podrška"));
    row->addWidget(support);
    QPointer<QWidget> host = m_host;
    AppDisplayScaleController* scale = m_scale;
    connect(display, &QToolButton::clicked, this, [this, host, scale] {
        if (host)
            showAlatiPodesavanjePrikaza(host, scale, m_session);
    });
    connect(support, &QToolButton::clicked, this, [host] {
        if (host)
            showZuvRemoteSupport(host);
    });
    m_box = new ZuvMovableToolsBox(m_session, tools, m_host);
    tools->installEventFilter(this);
    place();
    follow();
}

void AlatiGlobalOverlay::place()
{
    if (!m_box || !m_host)
        return;
    const QWidget* tools = m_box->content();
    const int height = tools->sizeHint().height();
    m_box->setGeometry(0, 0, m_host->width(), height);
    // Only the tools take the pointer; the rest of the strip belongs to the page below.
    m_box->setMask(tools->geometry());
    m_box->raise();
}

void AlatiGlobalOverlay::follow()
{
    if (!m_box)
        return;
    const bool on = AlatiGlobalController::enabled();
    m_box->setVisible(on);
    if (on) {
        m_tick->start();
        place();
    } else {
        m_tick->stop();
    }
}

bool AlatiGlobalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    const bool geometry = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (watched == m_host && (geometry || event->type() == QEvent::ChildAdded))
        QTimer::singleShot(0, this, [this] { place(); });
    else if (m_box && watched == m_box->content() && geometry)
        m_box->setMask(m_box->content()->geometry());
    return QObject::eventFilter(watched, event);
}

} // namespace zuv
