/*
 * Takes a PDF's bytes from a caller to the screen, and from there to a printer, a file or an
 * e-mail. ZuvPdfDialog::open() refuses empty bytes, hands a session's document to the archive and
 * passes on to show(), which picks a detached window, an inner window of the desktop or a dialog.
 * The last two are filled with a ZuvPdfPage, which puts a PdfToolbar above the zoom viewer and
 * listens for its keys through an application-wide event filter. Printing from the page and
 * through zuvPrintPdfDocument() ends in zuvPrintPdf(). Handlers and test devices are looked up
 * through ZuvServices at the moment they are needed, so the page keeps no pointer to them. Nested
 * event loops and awaits may outlive the widgets, hence the QPointer guards around them.
 */
#include "ui/desktop/zuv_pdf_dialog.h"

#include "platform/app_error.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_pages.h"
#include "ui/desktop/zuv_printer.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

namespace {

// The toolbar's actions are stops of Tab (Enter presses the focused one, as everywhere); a click
// leaves the keys on the pages, where the arrows scroll.
void zuvTabOnlyAction(QPushButton* button)
{
    button->setFocusPolicy(Qt::TabFocus);
}

// One number for the whole process, starting at 1. nextWindowId() reads it without advancing it;
// show() advances it after taking an id.
int& pdfWindowCounter()
{
    static int counter = 1;
    return counter;
}

// Tells an awaiting open() that its inner window has closed.
class ClosedNotifier : public QObject
{
    Q_OBJECT

public:
    // Set before done() is emitted. The window may close before the coroutine starts to wait, and
    // a signal sent then would be missed, so show() looks at this flag first.
    bool closed = false;

signals:
    void done();
};

// The viewer's toolbar: from 620 px one row, the title (cut with an ellipsis) and the actions at
// its right; narrower the title stands above and the actions wrap under it, right-aligned.
class PdfToolbar : public QWidget
{
public:
    static constexpr int kOneRowFrom = 620;
    static constexpr int kGap = 4;

    // Takes both widgets as children, so they live as long as the toolbar and are placed by
    // resizeEvent(), not by a layout. The height-for-width policy makes the surrounding layout ask
    // heightForWidth(), which is what gives the wrapped actions their extra rows.
    PdfToolbar(QWidget* title, QWidget* actions, QWidget* parent)
        : QWidget(parent)
        , m_title(title)
        , m_actions(actions)
    {
        title->setParent(this);
        actions->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Compares the outer width, margins included, as heightForWidth() does. If the two tests
    // differed, the toolbar could be given the height of one form and laid out in the other.
    bool oneRow() const { return width() >= kOneRowFrom; }

    bool hasHeightForWidth() const override { return true; }
    // Below kOneRowFrom the heights add up: with no margins, a title 20 high and actions that wrap
    // to 64 give 20 + 4 + 64 = 88. From 620 on, the taller of the two decides.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int inner = width - m.left() - m.right();
        const int title = m_title->sizeHint().height();
        if (width >= kOneRowFrom)
            return std::max(title, m_actions->sizeHint().height()) + m.top() + m.bottom();
        return title + kGap + m_actions->heightForWidth(inner) + m.top() + m.bottom();
    }
    // The width never falls below kOneRowFrom, so the preferred form is the single row, and the
    // height is worked out for that same width.
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int width = std::max(kOneRowFrom, m_title->sizeHint().width() + kGap + m_actions->sizeHint().width() + m.left() + m.right());
        return {width, heightForWidth(width)};
    }
    // Title and actions can stand one above the other, so the wider of their minimum widths is
    // enough, not the sum. The height belongs to that narrow width and is therefore usually the
    // wrapped one.
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int width = std::max(m_title->minimumSizeHint().width(), m_actions->minimumSizeHint().width()) + m.left() + m.right();
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QRect inner = contentsRect();
        const int titleHeight = m_title->sizeHint().height();
        if (oneRow()) {
            const int actionsWidth = std::min(m_actions->sizeHint().width(), inner.width());
            const int height = inner.height();
            // QRect::right() is the last column inside the rectangle, hence the + 1. With inner
            // columns 0 to 699 and actions 300 wide, they start at 699 - 300 + 1 = 400, and the
            // title gets 700 - 300 - 4 = 396 columns.
            m_actions->setGeometry(inner.right() - actionsWidth + 1, inner.top(), actionsWidth, height);
            m_title->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - actionsWidth - kGap), height);
        } else {
            m_title->setGeometry(inner.left(), inner.top(), inner.width(), titleHeight);
            const int top = inner.top() + titleHeight + kGap;
            // The actions get what is left under the title; bottom() is inclusive too. In a height
            // of 88 with a title of 20, top is 24 and the rest is 87 - 24 + 1 = 64. A toolbar
            // squeezed lower than its title gives them 0 rather than a negative height.
            m_actions->setGeometry(inner.left(), top, inner.width(), std::max(0, inner.bottom() - top + 1));
        }
    }

private:
    QWidget* m_title;
    QWidget* m_actions;
};

} // namespace

// Works in a fixed order: drop control characters, trim, fall back to the default name, add the
// ending, replace what paths cannot hold. For example " a/b\n" becomes " a/b", "a/b", "a/b.pdf"
// and at last "a_b.pdf".
QString ZuvPdfDialog::safeFileName(const QString& name)
{
    // Control characters would end up in a saved file's name, a mail's attachment or the archive.
    QString safe;
    // Dropped, not replaced by a space, so "a\tb" gives "ab". This runs before the trimming and
    // the empty check, so a name of control characters alone ends as the default name.
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control)
            safe += c;
    safe = safe.trimmed();
    if (safe.isEmpty())
        safe = QStringLiteral("dokument.pdf");
    // The comparison ignores case but the name keeps its own: "Izvod.PDF" stays as it is and gets
    // no second ending.
    if (!safe.toLower().endsWith(QLatin1String(".pdf")))
        safe += QStringLiteral(".pdf");
    // One character for one, so two forbidden characters side by side give two underscores and the
    // name cannot become empty here.
    for (QChar& c : safe) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return safe;
}

// Asking twice gives the same id until show() opens an inner window. With the counter at 1,
// "racun.pdf" gives "pdf:racun.pdf#instance:1".
QString ZuvPdfDialog::nextWindowId(const QString& fileName)
{
    return QStringLiteral("pdf:") + fileName + QStringLiteral("#instance:") + QString::number(pdfWindowCounter());
}


// Builds the same page for both hosts: m_options.embedded decides the frame and margins,
// compactToolbar the look and the set of buttons. The viewer is created before the Tab order is
// chained from it, and the event filter goes in last, when the members it can reach exist.
ZuvPdfPage::ZuvPdfPage(QByteArray pdf, QString fileName, std::optional<ZuvDesktopSession> session, QString title,
                       ZuvPdfPageOptions options, QWidget* parent)
    : QWidget(parent)
    , m_pdf(std::move(pdf))
    , m_fileName(std::move(fileName))
    , m_session(std::move(session))
    , m_title(std::move(title))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("zuvPdfPage"));
    if (!m_options.embedded) {
        setProperty("zuvDialogCard", true);
        // The box keeps 24 px from the window's edges, and 4 in a narrow window (its size hint).
        setProperty("zuvDialogInset", 4);
        // A QWidget subclass does not paint a style sheet's background without this attribute. The
        // selector names the object, so the background and rounding do not spread to the child
        // widgets.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#zuvPdfPage { background: #fdfcff; border-radius: 12px; }"));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m_options.embedded ? 0 : 12, 6, m_options.embedded ? 0 : 12, m_options.embedded ? 0 : 12);
    column->setSpacing(4);
    auto* bar = new QHBoxLayout;
    auto* titleLabel = new ZuvElidedLabel(m_title, this);
    titleLabel->setObjectName(QStringLiteral("zuvPdfTitle"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ZuvFlowLayout* actions = ZuvFlowLayout::inNewBox(this, PdfToolbar::kGap);
    QWidget* actionBox = actions->parentWidget();
    actions->setLineAlignment(Qt::AlignRight);
    const bool compact = m_options.compactToolbar;
    // The dialog's toolbar has text buttons with their icons; the inner window's, icon buttons.
    const auto add = [&](const QString& name, const QString& text, ZuvIcon icon) {
        auto* button = new QPushButton(zuvIcon(icon), compact ? QString() : text, actionBox);
        button->setObjectName(name);
        button->setToolTip(text);
        button->setAccessibleName(text);
        zuvTabOnlyAction(button);
        actions->addWidget(button);
        return button;
    };
    connect(add(QStringLiteral("pdf-print"), QStringLiteral("Štampaj (Ctrl+P)"), ZuvIcon::Print), &QPushButton::clicked, this,
            &ZuvPdfPage::print);
    // Without allowShare the button is not created at all, so action("pdf-email") returns null.
    if (m_options.allowShare)
        connect(add(QStringLiteral("pdf-email"), QStringLiteral("Pošalji email"), ZuvIcon::Email), &QPushButton::clicked, this,
                &ZuvPdfPage::email);
    if (compact)
        connect(add(QStringLiteral("pdf-save"), QStringLiteral("Sačuvaj / podeli PDF"), ZuvIcon::Save), &QPushButton::clicked, this,
                &ZuvPdfPage::save);
    QPushButton* closeButton = nullptr;
    // Three faces for one action: the compact toolbar shows the word and ignores closeLabel,
    // otherwise a given closeLabel is the text, and with none an icon stands alone and needs the
    // tooltip and accessible name.
    if (compact) {
        closeButton = new QPushButton(QStringLiteral("Zatvori"), actionBox);
    } else if (!m_options.closeLabel.isEmpty()) {
        closeButton = new QPushButton(m_options.closeLabel, actionBox);
    } else {
        closeButton = new QPushButton(zuvIcon(ZuvIcon::Close), QString(), actionBox);
        closeButton->setToolTip(QStringLiteral("Zatvori"));
        closeButton->setAccessibleName(QStringLiteral("Zatvori"));
    }
    closeButton->setObjectName(QStringLiteral("pdf-close"));
    zuvTabOnlyAction(closeButton);
    // This is the page's own close(), which hides QWidget::close() and leaves by zuvClosePage().
    connect(closeButton, &QPushButton::clicked, this, &ZuvPdfPage::close);
    actions->addWidget(closeButton);
    auto* toolbar = new PdfToolbar(titleLabel, actionBox, this);
    toolbar->setObjectName(QStringLiteral("zuvPdfToolbar"));
    // In an inner window the page has no margins of its own; the title and the buttons keep theirs.
    if (m_options.embedded)
        toolbar->setContentsMargins(8, 0, 4, 0);
    bar->addWidget(toolbar, 1);
    // A hidden toolbar is still built, so action() finds its buttons, and the keys work because
    // eventFilter() calls print() and close() directly.
    toolbar->setVisible(m_options.toolbar);
    // As a dialog the page's top-right corner holds the automatic help button: the close button
    // ends before it.
    if (!m_options.embedded)
        zuvLeaveRoomForHelp(bar, column->contentsMargins().right());
    column->addLayout(bar);
    m_viewer = new ZuvPdfZoomViewer(m_pdf, m_session, this);
    column->addWidget(m_viewer, 1);
    // The pages come first in the order of Tab, so they take the keys when the page opens; the
    // toolbar's actions follow them.
    QWidget* previous = m_viewer;
    // Children come in the order they were created, so Tab goes from the pages to print, then to
    // e-mail and save where they exist, then to close.
    for (QPushButton* action : actionBox->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (action->focusPolicy() == Qt::NoFocus)
            continue;
        QWidget::setTabOrder(previous, action);
        previous = action;
    }
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("zuvPdfNotice"));
    m_notice->setStyleSheet(QStringLiteral("background: #323a46; color: white; padding: 6px 10px;"));
    m_notice->hide();
    column->addWidget(m_notice);
    // A filter on the application sees keys whichever widget has the focus, but also those of
    // other windows and of other open viewers. eventFilter() therefore has to prove first that a
    // key is for this page.
    qApp->installEventFilter(this);
}

ZuvPdfPage::~ZuvPdfPage()
{
    // Taken off before the members and child widgets are destroyed, so no event that comes during
    // the teardown reaches a half-destroyed page.
    qApp->removeEventFilter(this);
}

// Takes the smallest of a share of the window, a fixed limit and the window less 48. At 1280 x 900
// the width is the least of 1203, 1100 and 1232, and the height the least of 810, 760 and 852,
// which gives 1100 x 760. Under 600 wide it is the window less 8 each way.
QSize ZuvPdfPage::sizeHint() const
{
    const QSize view = window() ? window()->size() : QSize(1100, 760);
    if (view.width() < 600)
        return view - QSize(8, 8);
    return {std::min({int(0.94 * view.width()), 1100, view.width() - 48}),
            std::min({int(0.9 * view.height()), 760, view.height() - 48})};
}

// Null when this form of the toolbar has no such button, as with "pdf-save" outside the compact
// one.
QPushButton* ZuvPdfPage::action(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

QString ZuvPdfPage::notice() const
{
    // Asked relative to the page, so a message counts even while the page itself is not on the
    // screen.
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

void ZuvPdfPage::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
}

bool zuvPrintPdf(QPagedPaintDevice* printer, const QByteArray& pdf)
{
    // Printed to a PDF file, the document is the file itself: its text stays text, its pictures
    // keep their resolution.
    if (const QString fileName = zuvPrintPdfFileName(printer); !fileName.isEmpty()) {
        // QSaveFile writes beside the target and replaces it only in commit(). A short write skips
        // the commit, and a file that was there before stays as it was.
        QSaveFile file(fileName);
        return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
    }
    const std::unique_ptr<ZuvPdfPages> document = ZuvPdfPages::open(pdf);
    if (!document || document->status() != ZuvPdfPages::Status::Ready)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // begin() already stands on the first page, so newPage() is called only from the second on;
    // calling it for the first too would leave a blank sheet.
    for (int i = 0; i < document->pageCount(); ++i) {
        if (i > 0)
            printer->newPage();
        QRectF target;
        int resolution = 0;
        if (!zuvPrinterPage(printer, &target, &resolution))
            return false;
        const QSizeF points = document->pagePointSize(i);
        // Rendering stops at 300 dots per inch to bound the image's memory: at 1200 a page would
        // need 16 times the pixels. A page of 595 x 842 points at 300 becomes 2479 x 3508 pixels,
        // as 595 * 300 / 72 rounds to 2479.
        const double dpi = std::min(resolution, 300);
        const QImage image = document->render(i, (points * dpi / 72.0).toSize(), false);
        // The image is fitted whole into the printable area with its proportions kept. An image of
        // 2479 x 3508 on an area of 4760 x 6800 is limited by the width and becomes about 4760 x
        // 6736.
        const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
    }
    return painter.end();
}

// A cancelled dialog returns false, while a missing or failing printer throws, so a caller can
// stay silent on the first and report the second.
bool zuvPrintPdfDocument(QWidget* context, const QByteArray& pdf, const QString& documentName, bool landscape)
{
    const ZuvPdfDevices* devices = ZuvServices::find<ZuvPdfDevices>(context);
    std::unique_ptr<QPagedPaintDevice> printer = devices && devices->printer ? devices->printer(documentName) : zuvNewPrinter(documentName, true);
    if (!printer)
        throw AppError(zuvPrintMissingMessage());
    // Set before the dialog is made, so the dialog opens with landscape proposed and the user can
    // still change it.
    if (landscape)
        printer->setPageOrientation(QPageLayout::Landscape);
    if (!(devices && devices->printer)) {
        // A heap dialog, deleted once even when its owner closes while it is open.
        QPointer<QWidget> alive(context);
        QDialog* dialog = zuvNewPrintDialog(printer.get(), context);
        if (!dialog)
            throw AppError(zuvPrintMissingMessage());
        dialog->setWindowTitle(documentName);
        // The dialog runs its own event loop, in which the context may be destroyed; that counts
        // as a cancel and nothing is printed.
        if (zuvExecSeparateDialog(dialog) != QDialog::Accepted || !alive)
            return false;
    }
    if (!zuvPrintPdf(printer.get(), pdf))
        throw AppError(QStringLiteral("štampač nije primio dokument"));
    return true;
}

// Names the job here as well, because a printer can also be handed in from outside the page.
bool ZuvPdfPage::printTo(QPagedPaintDevice* printer)
{
    zuvSetPrintDocumentName(printer, ZuvPdfDialog::safeFileName(m_fileName));
    return zuvPrintPdf(printer, m_pdf);
}

void ZuvPdfPage::print()
{
    // The print dialog runs a nested event loop, so a second click could arrive while it is open.
    // The same flag makes eventFilter() leave keys alone for that time. It is cleared on the way
    // out, except when the page has gone and there is no flag left to clear.
    if (m_printing)
        return;
    m_printing = true;
    const QString name = ZuvPdfDialog::safeFileName(m_fileName);
    const ZuvPdfDevices* devices = ZuvServices::find<ZuvPdfDevices>(this);
    if (devices && devices->printer) {
        if (std::unique_ptr<QPagedPaintDevice> printer = devices->printer(name))
            printTo(printer.get());
    } else if (std::unique_ptr<QPagedPaintDevice> printer = zuvNewPrinter(name)) {
        // The printer outlives the dialog; the dialog is deleted once, also when the page goes
        // while it is open, and then nothing of the page is touched again.
        QPointer<ZuvPdfPage> self(this);
        const int answer = zuvExecSeparateDialog(zuvNewPrintDialog(printer.get(), this));
        if (!self)
            return;
        if (answer == QDialog::Accepted)
            printTo(printer.get());
    } else {
        showNotice(zuvPrintMissingMessage());
    }
    m_printing = false;
}

void ZuvPdfPage::save()
{
    const QString name = ZuvPdfDialog::safeFileName(m_fileName);
    // The question for a path may run an event loop in which the page is destroyed. An empty path
    // means nothing was chosen, and neither case writes or shows anything.
    QPointer<ZuvPdfPage> self(this);
    const ZuvPdfDevices* devices = ZuvServices::find<ZuvPdfDevices>(this);
    const QString path = devices && devices->saveLocation
                             ? devices->saveLocation(name)
                             : zuvAskSaveFileName(this, QStringLiteral("Sačuvaj PDF"), name, QStringLiteral("PDF (*.pdf)"));
    if (!self || path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_pdf) != m_pdf.size() || !file.commit())
        showNotice(QStringLiteral("PDF nije sačuvan: ") + file.errorString());
    else
        showNotice(QStringLiteral("PDF je sačuvan: ") + path);
}

void ZuvPdfPage::email()
{
    // The page's own session comes first, then that of the workspace it lives in. Without either
    // there is nobody to send for, and the page says so instead of calling the handler.
    std::optional<ZuvDesktopSession> session = m_session;
    if (!session) {
        if (const ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this))
            session = scope->session;
    }
    if (!session) {
        showNotice(QStringLiteral("Priprema emaila nije uspela: Nema aktivne prijave za slanje emaila. Ponovo otvorite "
                                  "dokument iz aplikacije."));
        return;
    }
    // The callback is asked at each click, so it can give a recipient that changed since the page
    // opened; when it is set, suggestedEmail is not used.
    const QString recipient = m_options.emailRecipient ? m_options.emailRecipient() : m_options.suggestedEmail;
    const ZuvPdfServices* services = ZuvServices::find<ZuvPdfServices>(this);
    if (!services || !services->email) {
        (void)ZuvServices::missing(this, QStringLiteral("Pošalji email"));
        showNotice(QStringLiteral("Priprema emaila nije uspela: slanje emaila iz programa još nije dostupno."));
        return;
    }
    // An AppError from the handler becomes a notice and the page stays open; an exception of
    // another type passes through.
    try {
        services->email(this, *session, ZuvPdfDialog::safeFileName(m_fileName), m_pdf,
                        m_options.emailSubject.isEmpty() ? m_title : m_options.emailSubject, recipient);
    } catch (const AppError& error) {
        showNotice(QStringLiteral("Priprema emaila nije uspela: ") + error.message());
    }
}

void ZuvPdfPage::close()
{
    zuvClosePage(this);
}

// Tells whether the page is the one the user is working with. The checks go from the page outward:
// its visibility, its window's turn on the desktop, its own dialog surface or navigator, and at
// last the dialogs over the whole window.
bool ZuvPdfPage::isCurrent() const
{
    if (!isVisible())
        return false;
    // The desktop's turn counts in the desktop's own window only: a viewer over a separate dialog
    // of one of its windows answers to that dialog's window.
    const ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this);
    if (scope && scope->navigator && scope->navigator->window() == window() && !ZuvWorkspaceScope::isCurrent(this))
        return false;
    // Its route is the current one: no dialog over it in its own navigator or the root.
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        return surface->isCurrent();
    // With no dialog in the page's own navigator the answer is still open, because one may lie
    // over the whole window; the last line checks that.
    if (ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(this)) {
        if (ZuvDialogSurface::topmost(navigator))
            return false;
    }
    return !ZuvDialogSurface::topmost(window());
}

// Returning true keeps the key from the focused widget. The same key press can be delivered to
// several objects on its way, so only the delivery to the focused widget counts; otherwise one
// press could act more than once.
bool ZuvPdfPage::eventFilter(QObject* watched, QEvent* event)
{
    // A key for a window above the page (its print or save dialog) is that window's own.
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget() || m_printing
        || !zuvKeyIsForWindowOf(watched, this) || !isCurrent())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers();
    // Shift does not matter here. The close waits for the next turn of the event loop, as it may
    // destroy the page while this key is still being handled. Repeats of a held Escape are
    // swallowed without closing again.
    if (key->key() == Qt::Key_Escape && !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // As a back action: a dialog closes; in an inner window the content page goes, and with it
        // the window.
        if (!key->isAutoRepeat())
            QTimer::singleShot(0, this, [guard = QPointer<ZuvPdfPage>(this)] {
                if (guard)
                    guard->close();
            });
        return true;
    }
    // Ctrl+Shift+P prints as well, Alt+Shift+P does not. Ctrl together with Alt matches neither,
    // which leaves out AltGr where the platform reports it as that pair.
    const bool ctrlP = held.testFlag(Qt::ControlModifier) && !held.testFlag(Qt::AltModifier);
    const bool altP = held.testFlag(Qt::AltModifier) && !held.testFlag(Qt::ControlModifier) && !held.testFlag(Qt::ShiftModifier);
    if (key->key() == Qt::Key_P && (ctrlP || altP) && !held.testFlag(Qt::MetaModifier)) {
        if (!key->isAutoRepeat())
            print();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Not a coroutine itself, so an empty document or a failing archive throws straight to the caller,
// before there is a task to await. The bytes are moved on only after the archive has had them.
QCoro::Task<void> ZuvPdfDialog::open(QByteArray pdf, QWidget* context, QString fileName, QString title,
                                     ZuvPdfOpenOptions options)
{
    if (pdf.isEmpty())
        throw AppError(QStringLiteral("PDF dokument je prazan."));
    // Every document shown in a session is kept on its server as well.
    if (options.session) {
        const ZuvPdfServices* services = ZuvServices::find<ZuvPdfServices>(context);
        if (!services)
            (void)ZuvServices::missing(context, QStringLiteral("Arhiva dokumenata"));
        else if (services->archive)
            services->archive(*options.session, pdf, safeFileName(fileName));
    }
    return show(std::move(pdf), context, std::move(fileName), std::move(title), std::move(options));
}

QCoro::Task<void> ZuvPdfDialog::show(QByteArray pdf, QWidget* context, QString fileName, QString title,
                                     ZuvPdfOpenOptions options)
{
    // The caller may be destroyed during the calls below, so this pointer is what tells whether it
    // is still there.
    QPointer<QWidget> caller = context;
    ZuvWorkspaceScope* workspace = options.ownerWorkspace ? options.ownerWorkspace : ZuvWorkspaceScope::maybeOf(context);
    // Both forceInline and a missing session rule out a detached window; the operator's preference
    // is read only when neither holds.
    const bool wantsDetached = !options.forceInline && options.session
                               && ZuvOperatorPreferences::detachedDocumentPreview(*options.session);
    if (!caller)
        co_return;
    const ZuvPdfServices* services = ZuvServices::find<ZuvPdfServices>(context);
    if (wantsDetached && !services)
        throw ZuvServices::missing(context, QStringLiteral("Odvojeni prozor dokumenta"));
    if (wantsDetached && services->detached) {
        if (options.onDetached)
            options.onDetached();
        // The payload carries plain values, so the recipient is asked now; a callback could not
        // travel with it. The bytes go as base64 text, 4 characters for each 3 bytes.
        const QString recipient = options.emailRecipient ? options.emailRecipient() : options.suggestedEmail;
        const QVariantMap payload{{QStringLiteral("kind"), options.documentStyle ? QStringLiteral("document") : QStringLiteral("pdf")},
                                  {QStringLiteral("pdf"), QString::fromLatin1(pdf.toBase64())},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("fileName"), safeFileName(fileName)},
                                  {QStringLiteral("allowShare"), true},
                                  {QStringLiteral("email"), recipient},
                                  {QStringLiteral("emailSubject"), title}};
        // A copy: the window (and its services) may go while the document opens.
        const ZuvPdfDialog::DetachedOpener opener = services->detached;
        QCoro::Task<void> detachedTask = opener(*options.session, payload);
        // The session and payload are passed by reference and live in this coroutine's frame,
        // which lasts until the opener is done.
        co_await detachedTask;
        co_return;
    }
    // Used by both remaining ways. emailSubject stays empty, so email() takes the title as the
    // subject.
    ZuvPdfPageOptions page;
    page.allowShare = true;
    page.closeLabel = options.closeLabel;
    page.suggestedEmail = options.suggestedEmail;
    page.emailRecipient = options.emailRecipient;
    const std::optional<ZuvDesktopSession> session = options.session;
    // An inner window shows in the desktop's own window, beneath whatever covers that window: a
    // caller in a window of its own (a separate dialog) or under a dialog over the whole desktop
    // gets the viewer over itself instead, in front and with the keyboard.
    const bool innerWindowInFront = workspace && workspace->navigator && workspace->navigator->window() == caller->window()
                                    && !ZuvDialogSurface::topmost(caller->window());
    if (!options.forceInline && workspace && workspace->openPage && innerWindowInFront) {
        if (options.onDetached)
            options.onDetached();
        // The id is taken before the counter moves, and the counter moves with each window. The
        // same file opened twice gets "#instance:1" and "#instance:2", so the second does not
        // count as the first one's window.
        const QString id = nextWindowId(fileName);
        ++pdfWindowCounter();
        page.embedded = true;
        page.compactToolbar = true;
        // Everything is captured by value, because the builder may be called after this coroutine
        // has returned.
        const ZuvPageBuilder builder = [pdf, fileName, session, title, page](QWidget* parent) {
            return new ZuvPdfPage(pdf, fileName, session, title, page, parent);
        };
        if (options.waitUntilClosed && workspace->openPageWithOnClosed) {
            // Shared by the callback and this coroutine, so it lasts until both have let go,
            // whichever ends first.
            auto notifier = std::make_shared<ClosedNotifier>();
            workspace->openPageWithOnClosed(id, title, builder, [notifier] {
                notifier->closed = true;
                emit notifier->done();
            });
            if (!notifier->closed)
                co_await qCoro(notifier.get(), &ClosedNotifier::done);
        } else {
            workspace->openPage(id, title, builder);
        }
        co_return;
    }
    ZuvDialogOptions dialogOptions;
    // When another window or a dialog is in front of the desktop, the viewer goes to the root
    // navigator, or it would open beneath what covers the caller.
    if (workspace && !innerWindowInFront)
        dialogOptions.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context, [&](ZuvDialogSurface* parent) { return new ZuvPdfPage(pdf, fileName, session, title, page, parent); }, dialogOptions);
    // In the dialog form the task ends when the dialog does, whether or not waitUntilClosed was
    // set.
    co_await zuvDialogResult(surface);
}

} // namespace zuv

#include "zuv_pdf_dialog.moc"
