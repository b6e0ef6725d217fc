/*
 * Shows the tools window with its cards and holds the main window at a fixed size while it is
 * open. showAlatiHomePage builds the body, asks the server whether the shared documents card may
 * appear, shows the body through showPage and waits until that page is finished. A click on a card
 * opens another page over this one by the same showPage, without waiting for it. The main window's
 * sizes are recorded before the page opens, changed after it is shown and given back when the
 * coroutine ends.
 */
#include "tools/alati_home_page.h"

#include "app/server/api_client.h"
#include "tools/alati_nbs_page.h"
#include "tools/alati_scan_page.h"
#include "tools/kontejner_page.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QPixmap>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace zuv {

namespace {

// The product logo of the title bars, 76 by 42, fitted.
QLabel* productLogo(QWidget* parent, const QString& name)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(name);
    logo->setAccessibleName(QStringLiteral("ZUV logo"));
    logo->setFixedSize(76, 42);
    // Drawn for the parent's pixel ratio, so the logo stays sharp on a scaled screen.
    logo->setPixmap(desktopProductLogoFitted(QSize(76, 42), parent->devicePixelRatioF()));
    return logo;
}

// A full page over its navigator: a title bar with "Nazad" and the page's body, centred.
QWidget* fullPage(ZuvDialogSurface* surface, const QString& name, const QString& title, QWidget* body)
{
    auto* page = new QWidget(surface);
    page->setObjectName(name);
    page->setProperty("zuvFillsArea", true);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(page);
    back->setObjectName(name + QStringLiteral("Nazad"));
    back->setIcon(zuvIcon(ZuvIcon::Back));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Nazad"));
    // Finishing the surface without a result ends the wait in showPage.
    QObject::connect(back, &QToolButton::clicked, surface, [surface] { surface->finish(); });
    bar->addWidget(back);
    // The logo and the title as one: the title 8 px after the logo's box.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(productLogo(page, name + QStringLiteral("Logo")));
    heading->addSpacing(8);
    // The title is placed in rich text, so it is escaped; otherwise a "<" or "&" in it would be
    // read as markup.
    auto* caption = new QLabel(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"), page);
    zuvSetDesignFont(caption, 22);
    heading->addWidget(caption, 1);
    bar->addLayout(heading, 1);
    column->addLayout(bar);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    // The body takes the width first, up to its own maximum; what is left goes to the two side
    // stretches in equal parts and centres it.
    centre->addStretch(0);
    centre->addWidget(body, 1);
    centre->addStretch(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return page;
}

QLabel* cardIcon(QWidget* parent, ZuvIcon glyph)
{
    auto* label = new QLabel(parent);
    label->setPixmap(zuvIcon(glyph).pixmap(QSize(28, 28), parent->devicePixelRatioF()));
    // The label lies on top of the button and would otherwise take the click meant for it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A tool's card: its icon, the bold title over its subtitle, and a chevron; the whole card is the button.
QPushButton* card(QWidget* parent, const QString& name, ZuvIcon glyph, const QString& title, const QString& subtitle)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(title);
    b->setMinimumHeight(64);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(14);
    row->addWidget(cardIcon(b, glyph));
    auto* text = new QLabel(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + subtitle.toHtmlEscaped(), b);
    text->setObjectName(name + QStringLiteral("Tekst"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    row->addWidget(cardIcon(b, ZuvIcon::ChevronRight));
    // A push button works out its size from its own text and icon, not from a layout inside it, so
    // the row's height is passed on by hand: a row of 80 gives 80, one of 50 stays at 64.
    b->setMinimumHeight(std::max(64, row->sizeHint().height()));
    return b;
}

// While the tools window is shown the main window is not maximised and stands fixed at 640 x 720,
// centred; when it closes, the window gets back the sizes and state it had.
class FixedToolsWindow
{
public:
    explicit FixedToolsWindow(QWidget* context)
        : m_window(context ? context->window() : nullptr)
    {
        if (!m_window)
            return;
        m_minimum = m_window->minimumSize();
        m_maximum = m_window->maximumSize();
        // The normal geometry is the rectangle of the window when not maximised, so a window that
        // is maximised now still gets back its earlier size underneath.
        m_geometry = m_window->normalGeometry();
        m_state = m_window->windowState();
    }

    // After the first frame: the main window may have been closed meanwhile.
    void apply()
    {
        if (!m_window)
            return;
        // Done before the size is fixed, as a maximised or full-screen window would not take it.
        // Other state flags are kept.
        m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        const QSize fixed(640, 720);
        m_window->setMaximumSize(fixed);
        // Equal smallest and largest sizes keep the user from resizing the window.
        m_window->setMinimumSize(fixed);
        m_window->resize(fixed);
        if (const QScreen* screen = m_window->screen()) {
            // The frame is centred, title bar included, within the part of the screen that panels
            // leave free; move also places the frame's corner, so the two agree.
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
        m_window->activateWindow();
        m_applied = true;
    }

    void restore()
    {
        // When the tools window closes before its first frame, apply has not run and there is
        // nothing to undo.
        if (!m_window || !m_applied)
            return;
        // The limits go back first, or the old geometry would be cut to 640 x 720. The state comes
        // last, so that a maximised window has its normal rectangle set before it is maximised
        // again.
        m_window->setMinimumSize(m_minimum);
        m_window->setMaximumSize(m_maximum);
        m_window->setGeometry(m_geometry);
        m_window->setWindowState(m_state);
    }

private:
    // Becomes null when the main window is deleted, which turns apply and restore into no-ops.
    QPointer<QWidget> m_window;
    QSize m_minimum;
    QSize m_maximum;
    QRect m_geometry;
    Qt::WindowStates m_state;
    bool m_applied = false;
};

// The name and title are taken by value, so they stay valid in the coroutine while the page is
// being built. The body is placed in the page's layout and is deleted with the page.
QCoro::Task<> showPage(QWidget* context, QString name, QString title, QWidget* body)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    QPointer<ZuvDialogSurface> surface =
        showZuvDialog(context, [&](ZuvDialogSurface* s) { return fullPage(s, name, title, body); }, options);
    // Esc goes back a page as "Nazad" does, and from the tools window itself as "Izlaz" does.
    surface->setEscapeCloses(true);
    co_await zuvDialogResult(surface);
}

} // namespace

QCoro::Task<> showAlatiHomePage(QWidget* context, QString centralUrl, QString authorization, QString userId)
{
    // Has no parent until showPage puts it into the page; the cards and the connections below hang
    // on it and end with it.
    auto* body = new QWidget;
    body->setMaximumWidth(560);
    auto* column = new QVBoxLayout(body);
    QPushButton* scanner = card(body, QStringLiteral("alatiKarticaSkener"), ZuvIcon::DocumentScanner, QStringLiteral("PDF skener dokumenata"),
                                QStringLiteral("Skeniranje i čuvanje PDF dokumenata"));
    column->addWidget(scanner);
    QPushButton* shared = card(body, QStringLiteral("alatiKarticaKontejner"), ZuvIcon::FolderShared, QStringLiteral("Zajednička dokumenta"),
                               QStringLiteral("Zajednička radna površina dokumenata firme"));
    // Offered only when the server names a firm with shared documents for this login.
    shared->hide();
    column->addWidget(shared);
    QPushButton* nbs = card(body, QStringLiteral("alatiKarticaNbs"), ZuvIcon::Bank, QStringLiteral("Provera kod NBS"),
                            QStringLiteral("Provera firme i tekućih računa"));
    column->addWidget(nbs);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch(1);
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), body);
    exit->setObjectName(QStringLiteral("alatiIzlaz"));
    exit->setIcon(zuvIcon(ZuvIcon::Exit));
    zuvStyleButton(exit, ZuvActionLook::Outlined);
    exitRow->addWidget(exit);
    column->addLayout(exitRow);
    column->addStretch(1);
    QObject::connect(nbs, &QPushButton::clicked, body, [body, centralUrl, authorization] {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle, so the page lives until its surface is finished.
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiNbs"), QStringLiteral("Provera kod NBS"), new AlatiNbsPage(centralUrl, authorization));
        (void)page;
    });
    QObject::connect(scanner, &QPushButton::clicked, body, [body, centralUrl, authorization, userId] {
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiSkenerStrana"), QStringLiteral("PDF skener dokumenata"),
                                      new AlatiScanPage(centralUrl, authorization, userId));
        (void)page;
    });
    QObject::connect(shared, &QPushButton::clicked, body, [body, centralUrl, authorization] {
        QCoro::Task<> page = showPage(body, QStringLiteral("alatiKontejnerStrana"), QStringLiteral("Zajednička dokumenta"),
                                      new KontejnerPage(centralUrl, authorization));
        (void)page;
    });
    // The values are parameters rather than captures, because the lambda is a temporary that is
    // gone while the coroutine waits for the server, whereas parameters are kept in the coroutine.
    // The card is a QPointer since the tools window may close before the answer comes.
    [](QPointer<QPushButton> card, QString url, QString authorization) -> QCoro::Task<> {
        bool available = false;
        try {
            QFuture<QList<QJsonObject>> firms = server::ApiClient(url).containerFirms(authorization);
            const QList<QJsonObject> rows = co_await firms;
            // One firm is enough to show the card; an empty list keeps it hidden, as a failed
            // request does.
            available = !rows.isEmpty();
        } catch (const std::exception&) {
            available = false; // no message: the card stays hidden
        }
        if (card)
            card->setVisible(available);
    }(shared, centralUrl, authorization);
    // Created before the page is shown, so it records the window as it was. Both the timer and the
    // scope guard hold it, hence the shared pointer.
    auto fixed = std::make_shared<FixedToolsWindow>(context);
    // Runs at once up to its wait, so the page is already open while the lines below set up the
    // window and the exit button.
    QCoro::Task<> page = showPage(context, QStringLiteral("alatiHome"), QStringLiteral("Alati"), body);
    // Sized once the tools window has drawn its first frame, and only while it is still open.
    QTimer::singleShot(0, body, [fixed] { fixed->apply(); });
    // A guard rather than a call after the wait, so the window is also given back when the
    // coroutine ends by an exception.
    auto restore = qScopeGuard([fixed] { fixed->restore(); });
    QObject::connect(exit, &QPushButton::clicked, body, [body] {
        // Finishing the surface completes the awaited page, after which the guard restores the
        // main window.
        if (auto* surface = ZuvDialogSurface::of(body))
            surface->finish();
    });
    co_await std::move(page);
}

} // namespace zuv
