#include "app/shell/zuv_tools_overlay.h"

#include "app/shell/app_display_settings_dialog.h"
#include "ui/desktop/zuv_movable_tools_box.h"
#include "app/desktop/zuv_remote_support.h"
#include "tools/alati_kalendar.h"
#include "tools/alati_kalkulator.h"
#include "tools/alati_podsetnici.h"
#include "tools/alati_podsetnici_dialogs.h"
#include "tools/alati_podsetnik_checker.h"

#include <QApplication>
#include <QKeyEvent>

#include <QEvent>
#include <QFont>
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
    qApp->installEventFilter(this);
    connect(&AlatiGlobalController::instance(), &AlatiGlobalController::changed, this, &AlatiGlobalOverlay::follow);
    m_reminders = new AlatiPodsetniciStore(this);
    m_checker = new AlatiPodsetnikChecker(m_reminders, [this] { return m_host.data(); }, {}, {}, this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (m_clock && m_clock->isVisible())
            m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        m_checker->tick();
    });
    rebuild();
    m_tick->start();
    QCoro::Task<> start = m_checker->start();
    (void)start;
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
    m_clock = new QLabel(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), tools);
    m_clock->setObjectName(QStringLiteral("alatiClock"));
    QFont clockFont = m_clock->font();
    clockFont.setWeight(QFont::DemiBold);
    m_clock->setFont(clockFont);
    m_clock->setToolTip(QStringLiteral("Podsetnici\nKliknite na sat za pregled i podešavanje. Prevucite levo ili desno da pomerite BOX."));
    m_clock->setCursor(Qt::PointingHandCursor);
    m_clock->installEventFilter(this);
    row->addWidget(m_clock);
    auto* calendar = new QToolButton(tools);
    calendar->setObjectName(QStringLiteral("alatiCalendar"));
    calendar->setText(QStringLiteral("Kalendar"));
    calendar->setToolTip(QStringLiteral("Kalendar (F7)\nOtvara kalendar."));
    row->addWidget(calendar);
    auto* display = new QToolButton(tools);
    display->setObjectName(QStringLiteral("alatiDisplay"));
    display->setText(QStringLiteral("Prikaz"));
    display->setToolTip(QStringLiteral("Podešavanje prikaza\nFont, boje i veličina prozora."));
    row->addWidget(display);
    auto* support = new QToolButton(tools);
    support->setObjectName(QStringLiteral("alatiSupport"));
    support->setText(QStringLiteral("Podrška"));
    support->setToolTip(QStringLiteral("Remote Desktop\nPokreni ZUV Podrška Klijent."));
    row->addWidget(support);
    auto* calculator = new QToolButton(tools);
    calculator->setObjectName(QStringLiteral("alatiCalculator"));
    calculator->setText(QStringLiteral("Kalkulator"));
    calculator->setToolTip(QStringLiteral("Kalkulator (F8)\nOtvara kalkulator."));
    row->addWidget(calculator);
    connect(calendar, &QToolButton::clicked, this, [this] { openTool(true, false); });
    connect(calculator, &QToolButton::clicked, this, [this] { openTool(false, false); });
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
    m_box->setVisible(on && !m_toolOpen);
    if (on)
        place();
}

namespace {

// Runs a tool to its end, then gives the bar back; the overlay may be gone by then.
QCoro::Task<> runTool(QPointer<AlatiGlobalOverlay> overlay, QCoro::Task<> tool, std::function<void()> done)
{
    try {
        co_await std::move(tool);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    if (overlay)
        done();
}

} // namespace

void AlatiGlobalOverlay::openTool(bool calendar, bool fromField)
{
    if (m_toolOpen || !m_host)
        return;
    // Only a field that takes this tool's result is a target: a date for the calendar, any other
    // editable field for the calculator.
    std::optional<AlatiEditTarget> target = fromField ? AlatiEditTarget::capture() : std::nullopt;
    if (target && !(calendar ? target->isDate() : target->acceptsCalculator()))
        target.reset();
    QWidget* context = target ? target->context() : m_host.data();
    m_toolOpen = true;
    follow();
    QCoro::Task<> tool = calendar ? showAlatiKalendar(context, target) : showAlatiKalkulator(context, target);
    runTool(this, std::move(tool), [this] {
        m_toolOpen = false;
        follow();
    });
}

void AlatiGlobalOverlay::openReminders()
{
    if (m_toolOpen || !m_host)
        return;
    m_toolOpen = true;
    follow();
    QCoro::Task<> list = showAlatiPodsetnici(m_host, m_reminders);
    runTool(this, std::move(list), [this] {
        m_toolOpen = false;
        follow();
    });
}

// F7 or F8 without modifiers that arrived at the host's window: every widget on the way from the
// focus up has left it unused.
bool AlatiGlobalOverlay::takesKey(QObject* watched, QEvent* event) const
{
    if (event->type() != QEvent::KeyPress || !m_host || !AlatiGlobalController::enabled() || m_toolOpen)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if ((key->key() != Qt::Key_F7 && key->key() != Qt::Key_F8) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return watched == m_host->window();
}

bool AlatiGlobalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (takesKey(watched, event)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F7)
            openTool(true, true);
        else
            openTool(false, true);
        return true;
    }
    if (m_clock && watched == m_clock && event->type() == QEvent::MouseButtonRelease) {
        openReminders();
        return true;
    }
    const bool geometry = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (watched == m_host && (geometry || event->type() == QEvent::ChildAdded))
        QTimer::singleShot(0, this, [this] { place(); });
    else if (m_box && watched == m_box->content() && geometry)
        m_box->setMask(m_box->content()->geometry());
    return QObject::eventFilter(watched, event);
}

} // namespace zuv
