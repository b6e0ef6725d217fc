#include "app/shell/zuv_tools_overlay.h"

#include "app/shell/app_display_settings_dialog.h"
#include "app/shell/zuv_after_first_frame.h"
#include "app/desktop/app_appearance_controller.h"
#include "ui/desktop/zuv_movable_tools_box.h"
#include "app/desktop/zuv_remote_support.h"
#include "tools/alati_kalendar.h"
#include "tools/alati_kalkulator.h"
#include "tools/alati_tool_pages.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "tools/alati_podsetnici.h"
#include "tools/alati_podsetnici_dialogs.h"
#include "tools/alati_podsetnik_checker.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QKeyEvent>

#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace zuv {

AlatiGlobalController& AlatiGlobalController::instance()
{
    static auto* controller = new AlatiGlobalController; // lives as long as the process
    return *controller;
}

void AlatiGlobalController::set(bool enabled, std::shared_ptr<const FirmChoiceTools> registration)
{
    const bool same = m_enabled == enabled && m_firmChoice == registration;
    m_enabled = enabled;
    m_firmChoice = std::move(registration);
    if (!same)
        emit changed();
}

void AlatiGlobalController::show() { instance().set(true, nullptr); }

void AlatiGlobalController::hide() { instance().set(false, nullptr); }

std::function<void()> AlatiGlobalController::showForFirmChoice(std::function<QCoro::Task<>()> beforeTool,
                                                               std::function<QCoro::Task<>()> afterTool)
{
    auto registration = std::make_shared<const FirmChoiceTools>(FirmChoiceTools{std::move(beforeTool), std::move(afterTool)});
    instance().set(true, registration);
    std::weak_ptr<const FirmChoiceTools> mine = registration;
    return [mine] {
        const std::shared_ptr<const FirmChoiceTools> current = instance().m_firmChoice;
        if (current && current == mine.lock())
            hide();
    };
}

bool AlatiGlobalController::enabled() { return instance().m_enabled; }

std::shared_ptr<const AlatiGlobalController::FirmChoiceTools> AlatiGlobalController::firmChoice()
{
    return instance().m_firmChoice;
}

AlatiGlobalOverlay::AlatiGlobalOverlay(QWidget* host, AppDisplayScaleController* scale)
    : QObject(host)
    , m_host(host)
    , m_scale(scale)
    , m_tick(new QTimer(this))
{
    host->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(&AlatiGlobalController::instance(), &AlatiGlobalController::changed, this, &AlatiGlobalOverlay::follow);
    connect(&AppAppearanceController::instance(), &AppAppearanceController::changed, this, &AlatiGlobalOverlay::restyle);
    m_reminders = new AlatiPodsetniciStore(this);
    m_checker = new AlatiPodsetnikChecker(m_reminders, [this] { return m_host.data(); }, {}, {}, this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (m_clock && m_clock->isVisible())
            m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        m_checker->tick();
    });
    follow();
    m_tick->start();
    // Reading the reminders waits for the first frame; the tick checks nothing until they are read.
    zuvAfterFirstFrame(host, m_checker, [checker = m_checker] {
        QCoro::Task<> start = checker->start();
        (void)start;
    });
}

AlatiGlobalOverlay::~AlatiGlobalOverlay() = default;

ZuvMovableToolsBox* AlatiGlobalOverlay::box()
{
    if (!m_box)
        rebuild();
    return m_box;
}

void AlatiGlobalOverlay::setSession(std::optional<ZuvDesktopSession> session)
{
    m_session = std::move(session);
    // A box not built yet takes the session when it is.
    if (m_box)
        rebuild();
}

namespace {

// A compact icon button of the bar; its help text names it for the keyboard and screen readers.
QToolButton* toolButton(QWidget* parent, const char* name, const QIcon& icon, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty("alatiHelp", help);
    button->setAccessibleName(help.section(u'\n', 0, 0));
    button->setAccessibleDescription(help);
    return button;
}

// The calendar of the bar: blue, the band across its top red, as a wall calendar's binding.
QIcon barCalendarIcon()
{
    const QIcon blue = zuvIcon(ZuvIcon::Calendar, QColor(AlatiGlobalOverlay::kCalendarBlue));
    QIcon icon;
    for (const int side : {20, 40}) {
        QPixmap pixmap = blue.pixmap(side, side);
        pixmap.setDevicePixelRatio(1.0);
        QPainter p(&pixmap);
        // Only the glyph's own strokes in the top band turn red; the rest stays clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRect(0, 0, pixmap.width(), pixmap.height() * 3 / 10), QColor(AlatiGlobalOverlay::kCalendarRed));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The bar's raised surface: a rounded card in the tools-box colour with a low shadow under it. A
// new colour is blended in rather than swapped, so a change in the display settings reads as one.
class ToolsBoxSurface : public QWidget
{
public:
    ToolsBoxSurface()
    {
        setAttribute(Qt::WA_NoSystemBackground);
        m_blend.setDuration(AlatiGlobalOverlay::kSurfaceAnimationMs);
        QObject::connect(&m_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shown = value.value<QColor>();
            update();
        });
    }

    // The first colour is shown at once: a fresh bar does not fade in from nothing.
    void setColor(const QColor& color)
    {
        if (!m_shown.isValid()) {
            m_shown = color;
            m_target = color;
            update();
            return;
        }
        if (color == m_target)
            return;
        m_target = color;
        m_blend.stop();
        m_blend.setStartValue(m_shown);
        m_blend.setEndValue(color);
        m_blend.start();
    }

    // Room around the card for its shadow: a little at the sides, most below.
    static QMargins shadowMargins() { return {2, 0, 2, 3}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
        // Elevation 3: a few soft layers, each wider and fainter, offset downwards.
        p.setPen(Qt::NoPen);
        for (int layer = 3; layer >= 1; --layer) {
            const double spread = layer * 0.8;
            p.setBrush(QColor(0, 0, 0, 18 + (3 - layer) * 10));
            p.drawRoundedRect(card.adjusted(-spread, 0, spread, spread + 1), 6 + spread, 6 + spread);
        }
        p.setBrush(m_shown);
        p.setPen(QPen(m_shown.darker(135), 1));
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    QColor m_shown;
    QColor m_target;
    QVariantAnimation m_blend;
};

} // namespace

void AlatiGlobalOverlay::rebuild()
{
    // Let go of the old box before deleting it: while it is destroyed, its tools still send events
    // to this filter, which must not reach into the half-destroyed box.
    ZuvMovableToolsBox* old = m_box.data();
    m_box.clear();
    m_clock = nullptr;
    delete old;
    clearHover();
    if (!m_host)
        return;
    // Over the firm choice the bar has no session: its place is not remembered and it starts centred.
    m_builtForFirmChoice = AlatiGlobalController::firmChoice() != nullptr;
    auto* tools = new ToolsBoxSurface;
    tools->setObjectName(QStringLiteral("alatiGlobalTools"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(QMargins(8, 2, 8, 2) + ToolsBoxSurface::shadowMargins());
    row->setSpacing(2);
    m_clock = new QLabel(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), tools);
    m_clock->setObjectName(QStringLiteral("alatiClock"));
    QFont clockFont = m_clock->font();
    clockFont.setWeight(QFont::DemiBold);
    m_clock->setFont(clockFont);
    m_clock->setProperty("alatiHelp", QStringLiteral("Podsetnici\nKliknite na sat za pregled i podešavanje. Prevucite levo ili desno da pomerite BOX."));
    m_clock->setCursor(Qt::PointingHandCursor);
    m_clock->setAttribute(Qt::WA_Hover);
    m_clock->installEventFilter(this);
    row->addWidget(m_clock);
    // The calendar, display and calculator keep their own colours on any bar; the support icon takes
    // the bar's readable colour (restyle).
    QToolButton* calendar = toolButton(tools, "alatiCalendar", barCalendarIcon(), QStringLiteral("Kalendar (F7)\nOtvara kalendar."));
    QToolButton* display = toolButton(tools, "alatiDisplay", zuvIcon(ZuvIcon::Display, QColor(kDisplayPurple)),
                                      QStringLiteral("Podešavanje prikaza\nFont, boje i veličina prozora."));
    QToolButton* support =
        toolButton(tools, "alatiSupport", zuvIcon(ZuvIcon::SupportAgent), QStringLiteral("Remote Desktop\nPokreni ZUV Podrška Klijent."));
    QToolButton* calculator = toolButton(tools, "alatiCalculator", zuvIcon(ZuvIcon::Calculator, QColor(kCalculatorGreen)),
                                         QStringLiteral("Kalkulator (F8)\nOtvara kalkulator."));
    for (QToolButton* button : {calendar, display, support, calculator}) {
        row->addWidget(button);
        button->installEventFilter(this);
    }
    connect(calendar, &QToolButton::clicked, this, [this] { openTool(true, false); });
    connect(calculator, &QToolButton::clicked, this, [this] { openTool(false, false); });
    connect(display, &QToolButton::clicked, this, [this] {
        QPointer<QWidget> host = m_host;
        AppDisplayScaleController* scale = m_scale;
        // Over the firm choice no session is open yet.
        std::optional<ZuvDesktopSession> session = AlatiGlobalController::firmChoice() ? std::nullopt : m_session;
        runTool([host, scale, session]() -> QCoro::Task<> {
            if (host) {
                QCoro::Task<> settings = showAlatiPodesavanjePrikaza(host, scale, session);
                co_await settings;
            }
        });
    });
    connect(support, &QToolButton::clicked, this, [this] {
        QPointer<QWidget> host = m_host;
        runTool([host]() -> QCoro::Task<> {
            if (host) {
                QCoro::Task<> launch = showZuvRemoteSupport(host);
                co_await launch;
            }
        });
    });
    m_box = new ZuvMovableToolsBox(m_builtForFirmChoice ? std::nullopt : m_session, tools, m_host);
    tools->installEventFilter(this);
    restyle();
    place();
    follow();
}

// The bar takes the tools-box colour of the appearance settings, its text the readable colour on it;
// the icons keep their own colours.
void AlatiGlobalOverlay::restyle()
{
    if (!m_box)
        return;
    const QColor back = AppAppearanceController::instance().toolsBoxColor();
    const QColor fore = AppAppearanceController::readableForeground(back);
    static_cast<ToolsBoxSurface*>(m_box->content())->setColor(back);
    // The clock is a clickable area with rounded corners: the pointer on it lights it faintly.
    QColor lit = fore;
    lit.setAlpha(36);
    m_box->content()->setStyleSheet(QStringLiteral("#alatiGlobalTools QLabel { color: %1; }"
                                                   " #alatiClock { border-radius: 5px; padding: 1px 4px; }"
                                                   " #alatiClock:hover { background: %2; }")
                                        .arg(fore.name(), lit.name(QColor::HexArgb)));
    if (auto* support = m_box->content()->findChild<QToolButton*>(QStringLiteral("alatiSupport")))
        support->setIcon(zuvIcon(ZuvIcon::SupportAgent, fore));
}

namespace {

// Runs the widget's opacity from `from` to `to` over the bubble's fade time.
QPropertyAnimation* fade(QWidget* widget, double from, double to)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    // A fade still running would fight the new one over the same opacity.
    for (auto* running : widget->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        running->stop();
    effect->setOpacity(from);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(AlatiGlobalOverlay::kBubbleFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

void AlatiGlobalOverlay::setHover(const QString& text)
{
    if (!m_host || !m_box)
        return;
    if (!m_bubble) {
        m_bubble = new QLabel(m_host);
        m_bubble->setObjectName(QStringLiteral("alatiPomoc"));
        m_bubble->setWordWrap(true);
        m_bubble->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_bubble->setMaximumWidth(245);
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_bubble->setStyleSheet(QStringLiteral("#alatiPomoc { background: #e3f2fd; border: 1px solid #1e88e5; border-radius: 4px;"
                                               " color: #0d2f6e; padding: 4px 6px; }"));
    }
    const bool same = !m_bubble->isHidden() && m_bubble->text() == text;
    if (!same)
        fadeOutBubble();
    m_bubble->setText(text);
    m_bubble->setFixedWidth(245);
    m_bubble->adjustSize();
    // Under the bar, right-aligned with it.
    const QWidget* tools = m_box->content();
    const QPoint bottomRight = tools->mapTo(m_host, QPoint(tools->width(), tools->height()));
    m_bubble->move(std::max(0, bottomRight.x() - m_bubble->width()), bottomRight.y() + 4);
    m_bubble->raise();
    m_bubble->show();
    if (!same)
        fade(m_bubble, 0.0, 1.0);
}

// The bubble as it is shown now stays behind as a picture that fades out and then goes.
void AlatiGlobalOverlay::fadeOutBubble()
{
    if (!m_host || !m_bubble || m_bubble->isHidden() || m_bubble->text().isEmpty())
        return;
    delete m_leavingBubble.data(); // at most one bubble leaves at a time
    auto* leaving = new QLabel(m_host);
    leaving->setObjectName(QStringLiteral("alatiPomocOdlazi"));
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(m_bubble->grab());
    leaving->setGeometry(m_bubble->geometry());
    leaving->show();
    leaving->raise();
    m_leavingBubble = leaving;
    QPropertyAnimation* out = fade(leaving, 1.0, 0.0);
    connect(out, &QAbstractAnimation::finished, leaving, &QObject::deleteLater);
}

void AlatiGlobalOverlay::clearHover()
{
    if (m_bubble && !m_bubble->isHidden()) {
        fadeOutBubble();
        m_bubble->hide();
        m_bubble->clear();
    }
}

namespace {
constexpr int kTopGap = 7;
} // namespace

void AlatiGlobalOverlay::place()
{
    if (!m_box || !m_host)
        return;
    const QWidget* tools = m_box->content();
    const int height = tools->sizeHint().height();
    // 7 pixels below the window's top edge, across its width.
    m_box->setGeometry(0, kTopGap, m_host->width(), height);
    // Only the tools take the pointer; the rest of the strip belongs to the page below.
    m_box->setMask(tools->geometry());
    m_box->raise();
}

void AlatiGlobalOverlay::follow()
{
    // Entering or leaving the firm choice changes the bar's identity: a fresh box. A bar first
    // turned on is built now.
    const bool on = AlatiGlobalController::enabled();
    const bool stale = m_box ? (AlatiGlobalController::firmChoice() != nullptr) != m_builtForFirmChoice : on;
    if (m_host && stale) {
        rebuild();
        return;
    }
    if (!m_box)
        return;
    m_box->setVisible(on && !m_toolOpen);
    if (!on || m_toolOpen)
        clearHover();
    if (on)
        place();
}

namespace {

using namespace std::chrono_literals;

// Ends at the window's next paint (or after 100 ms when nothing is painted), so a tool opens in the
// window's new size.
class NextFrame : public QObject
{
public:
    explicit NextFrame(QWidget* window)
    {
        m_done.setSingleShot(true);
        m_done.start(100);
        if (window) {
            window->installEventFilter(this);
            window->update();
        }
    }
    QTimer m_done;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            m_done.start(0);
        return false;
    }
};

QCoro::Task<> nextFrame(QWidget* window)
{
    NextFrame frame(window);
    co_await qCoro(&frame.m_done, &QTimer::timeout);
}

// The tool, with the firm choice's sizing around it, and the bar given back at the end, whatever
// happened; the overlay may be gone by then.
QCoro::Task<> runToolTask(QPointer<AlatiGlobalOverlay> overlay, QPointer<QWidget> host,
                          std::shared_ptr<const AlatiGlobalController::FirmChoiceTools> choice,
                          std::function<QCoro::Task<>()> open, std::function<void()> done)
{
    std::exception_ptr failure;
    try {
        if (choice && choice->beforeTool) {
            QCoro::Task<> before = choice->beforeTool();
            co_await before;
            QCoro::Task<> frame = nextFrame(host ? host->window() : nullptr);
            co_await frame;
        }
        if (overlay && AlatiGlobalController::enabled()) {
            QCoro::Task<> tool = open();
            co_await tool;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (choice && choice->afterTool && AlatiGlobalController::firmChoice() == choice) {
            QCoro::Task<> pause = QCoro::sleepFor(300ms);
            co_await pause;
            if (overlay && AlatiGlobalController::firmChoice() == choice) {
                QCoro::Task<> after = choice->afterTool();
                co_await after;
            }
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (overlay)
        done();
    // Nobody awaits a tool of the bar: its failure goes to the log.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        } catch (...) {
            qWarning("A tool failed with a failure of no standard type.");
        }
    }
}

} // namespace

void AlatiGlobalOverlay::runTool(std::function<QCoro::Task<>()> open)
{
    if (m_toolOpen || !m_host || !AlatiGlobalController::enabled())
        return;
    // The keyboard goes back where it was (the bar's button or the field) when the tool closes:
    // the bar hides while a tool is open, which would leave it on the window's first control.
    QPointer<QWidget> focused = QApplication::focusWidget();
    clearHover();
    m_toolOpen = true;
    follow();
    QCoro::Task<> running = runToolTask(this, m_host, AlatiGlobalController::firmChoice(), std::move(open), [this, focused] {
        clearHover();
        m_toolOpen = false;
        follow();
        // After the tool's window has handed the keyboard on, to a field it may have hidden with.
        QTimer::singleShot(0, focused, [focused] {
            if (focused && focused->isVisible() && focused->isEnabled())
                focused->setFocus(Qt::OtherFocusReason);
        });
    });
    (void)running;
}

void AlatiGlobalOverlay::openTool(bool calendar, bool fromField)
{
    if (m_toolOpen || !m_host || !AlatiGlobalController::enabled())
        return;
    // Only a field that takes this tool's result is a target: a date for the calendar, any other
    // editable field for the calculator.
    std::optional<AlatiEditTarget> target = fromField ? AlatiEditTarget::capture() : std::nullopt;
    if (target && !(calendar ? target->isDate() : target->acceptsCalculator()))
        target.reset();
    // On the desktop of the bar's session a tool without a target is an inner window; a second
    // launch brings it to the front. The bar stays.
    if (!target && !AlatiGlobalController::firmChoice() && m_session && ZuvDesktopWorkspace::layoutHostAvailable(*m_session)) {
        if (ZuvDesktopWorkspace* desktop = ZuvDesktopWorkspace::layoutHost()) {
            const QString id = calendar ? kAlatiCalendarWindow : kAlatiCalculatorWindow;
            clearHover();
            desktop->openPage(id, calendar ? QStringLiteral("Kalendar") : QStringLiteral("Kalkulator"), alatiToolPage(id));
            return;
        }
    }
    QPointer<QWidget> context = target ? target->context() : m_host.data();
    runTool([calendar, context, target]() -> QCoro::Task<> {
        if (!context)
            co_return;
        QCoro::Task<> tool = calendar ? showAlatiKalendar(context, target) : showAlatiKalkulator(context, target);
        co_await tool;
    });
}

void AlatiGlobalOverlay::openReminders()
{
    QPointer<QWidget> host = m_host;
    QPointer<AlatiPodsetniciStore> store = m_reminders;
    runTool([host, store]() -> QCoro::Task<> {
        if (!host || !store)
            co_return;
        QCoro::Task<> list = showAlatiPodsetnici(host, store);
        co_await list;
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
    if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) && m_box && watched->isWidgetType()
        && m_box->content()->isAncestorOf(static_cast<QWidget*>(watched))) {
        const QString help = watched->property("alatiHelp").toString();
        if (!help.isEmpty()) {
            if (event->type() == QEvent::Enter)
                setHover(help);
            else
                clearHover();
        }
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
