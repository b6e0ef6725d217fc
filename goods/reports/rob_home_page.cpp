/*
 * Builds a column of report cards under the firm name and business year, and turns a click on a
 * card into an opened report page. Each card carries a navigation id, which openReport() resolves
 * to a title and a page builder and hands to showZuvModulePage(). Outside a workspace the main
 * window's geometry is recorded once and put back by the page's close callback. The arrow, the
 * bottom button, Escape and, with exitOnBack, a close request all lead to back(), where m_leaving
 * stops a second run. A static initialiser registers the page under "r".
 */
#include "goods/reports/rob_home_page.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/session/app_session_lifecycle.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// One card's fixed content. The id is looked up in ZuvNavigationRegistry on a click, and
// emphasised gives a bold title and a chevron at the right end.
struct Entry
{
    const char* title;
    const char* subtitle;
    const char* id;
    ZuvIcon icon;
    bool emphasised;
};

// The order here is the order on screen and in cardIds(). The first entry takes the keyboard
// focus, so the table must not be empty.
const Entry kEntries[] = {
    {"Lager lista", "Stanje, ulaz, izlaz i vrednost robe po magacinima", "rob.lager", ZuvIcon::Inventory, true},
    {"Kartica robe", "Promet odabranog artikla po dokumentima", "rob.kartica", ZuvIcon::Description, true},
    {"Popis", "Datumi, magacini, stavke i popisne razlike", "rob.popis", ZuvIcon::CheckBox, false},
};

QLabel* passive(QLabel* label)
{
    // The card takes every press; its texts only show.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The button has no text of its own: its face is a layout of labels, hence the accessible name set
// by hand. The object name joins prefix and id, for example "robHomeCard_rob.lager".
QPushButton* entryCard(const Entry& e, QWidget* parent)
{
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("robHomeCard_") + QLatin1String(e.id));
    card->setAccessibleName(QString::fromUtf8(e.title));
    card->setMinimumHeight(64);
    // Enter presses a focused push button when it is auto-default, which is off by default outside
    // a dialog.
    card->setAutoDefault(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = passive(new QLabel(card));
    icon->setPixmap(zuvIcon(e.icon).pixmap(28, 28));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = passive(new QLabel(QString::fromUtf8(e.title), card));
    title->setObjectName(QStringLiteral("robHomeCardTitle"));
    QFont bold = title->font();
    bold.setBold(e.emphasised);
    title->setFont(bold);
    texts->addWidget(title);
    texts->addWidget(passive(new QLabel(QString::fromUtf8(e.subtitle), card)));
    row->addLayout(texts, 1);
    if (e.emphasised) {
        auto* more = new QLabel(card);
        more->setPixmap(zuvIcon(ZuvIcon::ChevronRight).pixmap(20, 20));
        row->addWidget(passive(more));
    }
    // QPushButton sizes itself by its own text and icon, not by a layout inside it, so the width
    // the labels need is set explicitly.
    card->setMinimumWidth(row->sizeHint().width());
    return card;
}

} // namespace

// The session parameter is moved from in the initialiser list, so the body must read m_session.
RobHomePage::RobHomePage(AppSession session, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("robHomePage"));
    setWindowTitle(QStringLiteral("Robni izveštaji"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(740);
    outer->addWidget(holder);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    auto* arrow = new QToolButton(holder);
    arrow->setObjectName(QStringLiteral("robHomeArrow"));
    zuvSetIconOnly(arrow, ZuvIcon::Back, QStringLiteral("Nazad"));
    connect(arrow, &QToolButton::clicked, this, [this] { back(); });
    auto* heading = new QLabel(QStringLiteral("Robni izveštaji"), holder);
    QFont large = heading->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.3);
    heading->setFont(large);
    bar->addWidget(arrow);
    bar->addWidget(heading, 1);
    column->addLayout(bar);

    auto* firm = new QLabel(m_session.displayFirmName(), holder);
    firm->setObjectName(QStringLiteral("robHomeFirm"));
    firm->setAlignment(Qt::AlignCenter);
    firm->setFont(large);
    column->addWidget(firm);
    auto* year = new QLabel(QStringLiteral("Poslovna godina: ") + m_session.displayPosGod(), holder);
    year->setObjectName(QStringLiteral("robHomeYear"));
    year->setAlignment(Qt::AlignCenter);
    column->addWidget(year);
    column->addSpacing(12);

    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    for (const Entry& e : kEntries) {
        QPushButton* card = entryCard(e, holder);
        const QString id = QString::fromLatin1(e.id);
        // The id is captured by value because the click comes long after the loop variable is
        // gone. The returned task can be dropped: a QCoro task starts at once.
        connect(card, &QPushButton::clicked, this, [this, id] { openReport(id); });
        cards->addWidget(card);
        m_cards.append({id, card});
    }
    column->addLayout(cards);
    column->addStretch(1);

    auto* leave = new QPushButton(zuvIcon(ZuvIcon::Exit), QStringLiteral("Vrati se unazad"), holder);
    leave->setObjectName(QStringLiteral("robHomeBack"));
    leave->setAutoDefault(true);
    connect(leave, &QPushButton::clicked, this, [this] { back(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(leave);
    column->addLayout(bottom);

    m_cards.first().second->setFocus();
}

QStringList RobHomePage::cardIds() const
{
    QStringList ids;
    for (const auto& [id, card] : m_cards)
        ids.append(id);
    return ids;
}

// Returns nullptr for an id that has no card.
QPushButton* RobHomePage::card(const QString& id) const
{
    for (const auto& [key, card] : m_cards) {
        if (key == id)
            return card;
    }
    return nullptr;
}

// Keeps the first geometry: once set it is not overwritten, so opening a second report from a
// resized window still leads back to the original bounds. Inside a workspace, or while the home is
// hidden, nothing is recorded.
void RobHomePage::rememberHomeWindowBounds()
{
    if (m_homeBounds || ZuvWorkspaceScope::active(this) || !isVisible())
        return;
    m_homeBounds = window()->geometry();
}

void RobHomePage::restoreHomeWindowBounds()
{
    if (!m_homeBounds || ZuvWorkspaceScope::active(this))
        return;
    // The window leaves the maximised or full-screen state first, and the limits are set before
    // the geometry because setGeometry() clamps to them. Recorded bounds of 900 x 700 come back
    // exactly, while 600 x 500 would come back as 640 x 600.
    QWidget* main = window();
    main->showNormal();
    main->setMaximumSize(10000, 10000);
    main->setMinimumSize(640, 600);
    main->setGeometry(*m_homeBounds);
}

// Nothing is awaited, so the whole body runs within the click. The id is taken by value, as a
// coroutine parameter should be.
QCoro::Task<void> RobHomePage::openReport(QString id)
{
    const ZuvReportDestination destination = ZuvNavigationRegistry::report(id);
    const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
    ZuvModulePageOptions options;
    options.title = destination.title;
    options.workspaceId = QStringLiteral("report:") + id;
    if (!ZuvWorkspaceScope::active(this)) {
        // Covers a card pressed before the zero timer of showEvent() has fired; otherwise the call
        // changes nothing.
        rememberHomeWindowBounds();
        // The home may be deleted while the report is still open, so the callback checks a guarded
        // pointer.
        QPointer<RobHomePage> self(this);
        options.onClosed = [self] {
            if (self)
                self->restoreHomeWindowBounds();
        };
    }
    const auto page = [destination, desktop](QWidget* parent) { return destination.page(desktop, parent); };
    showZuvModulePage(this, page, id + QStringLiteral(".list"), desktop, options);
    co_return;
}

QCoro::Task<void> RobHomePage::back()
{
    if (m_leaving)
        co_return;
    if (m_exitOnBack) {
        // Set before the await, so that a second Escape or click during the shutdown returns at
        // the top.
        m_leaving = true;
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
        co_await closing;
        co_return;
    }
    m_leaving = true;
    close();
}

void RobHomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows leave the focus where the operator had it.
    if (m_shown)
        return;
    m_shown = true;
    // The keyboard starts on the first report; the bounds are the window's after the first frame.
    m_cards.first().second->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] { rememberHomeWindowBounds(); });
}

void RobHomePage::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focused child does not take the key itself. Escape with a modifier such as
    // Shift goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RobHomePage::closeEvent(QCloseEvent* event)
{
    // A back request of the selector or the system is the home's own way back: with exitOnBack
    // it ends the application, else the home simply goes.
    if (m_exitOnBack && !m_leaving) {
        // Refusing the event keeps the home on screen while the application ends. back() sets
        // m_leaving, so a close arriving after that is let through below.
        event->ignore();
        back();
        return;
    }
    m_leaving = true;
    QWidget::closeEvent(event);
}

void registerRobHomePage()
{
    ZuvModuleRegistry::registerPage(QStringLiteral("r"), [](const AppSession& session, bool exitOnBack) -> QWidget* {
        return new RobHomePage(session, exitOnBack);
    });
}

namespace {

// Exists for the side effect of its initialiser. This runs during static initialisation, possibly
// before QApplication, so it stores a builder and creates no widget.
const bool kRegistered = [] {
    registerRobHomePage();
    return true;
}();

} // namespace

} // namespace zuv
