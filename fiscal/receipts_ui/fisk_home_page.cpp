/*
 * Shows a firm's fiscal receipts in a table and lets the user reload, filter, open, read, delete
 * and post them. Rows from the repository go to setRowsWithFilter(), which fills m_rows, m_shown
 * and m_selected and rebuilds the table; redraw() then derives labels and buttons from those
 * fields. m_busy counts running work, and notices that arrive meanwhile wait as flags for the end
 * of a load. The actions are coroutines that the page may not outlive, so they check a QPointer
 * after a co_await before touching members again.
 */
#include "fiscal/receipts_ui/fisk_home_page.h"

#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "fiscal/receipts/fisk_document_posting.h"
#include "fiscal/receipts/fisk_receipt_saved.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_month_range_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QDate>
#include <QLayout>
#include <QPainter>
#include <QTextLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QShortcut>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A wheel turn over a receipt moves the selection instead of scrolling the list, as the arrow
// keys do; over the header, or sideways, the list scrolls as usual.
class FiskWheelSelection : public QObject
{
public:
    // The table is also the parent, so the filter lives exactly as long as the table it points to.
    explicit FiskWheelSelection(ZuvTable* table)
        : QObject(table)
        , m_table(table)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int count = m_table->displayedCount();
        const int y = int(wheel->position().y());
        // The header's bottom is the first row's top: it scrolls away with the rows.
        if (count == 0 || y < m_table->cellRect(0, 0).top() || y > m_table->cellRect(count - 1, 0).bottom())
            return false;
        // Goes through the table's own key handling, so the wheel and the arrow keys move the
        // selection by the same rules. sendEvent() delivers at once, which allows the event to
        // live on the stack. The made-up press is not an auto-repeat, so FiskHeldKeys on the same
        // table lets it pass.
        const auto step = [this](Qt::Key key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(m_table, &press);
        };
        return zuvResolveTableWheel(wheel, m_table, [&] { step(Qt::Key_Down); }, [&] { step(Qt::Key_Up); });
    }

private:
    ZuvTable* m_table;
};

// A held key moves the selection by one row only: its repeats are dropped.
class FiskHeldKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only repeated presses are swallowed; the first press and the releases go on to the
        // table.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

ZuvTableColumn column(const char* key, const char* title, double width, bool right = false)
{
    ZuvTableColumn c;
    c.key = QString::fromLatin1(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The posting window's preview: the receipt in the viewer, with the page's repository while the
// page lives. The session and row live in this frame for as long as the viewer is open.
QCoro::Task<void> previewReceipt(QWidget* context, AppSession session, QJsonObject row, std::optional<FiskRepository> repository)
{
    co_await showStoredFiskReceipt(context, session, std::move(row), std::move(repository));
}

QString dd(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// "Odaberi mesec": the chosen month's first and last day into the period fields.
QCoro::Task<void> pickMonth(QPointer<QWidget> dialog, QPointer<QLineEdit> from, QPointer<QLineEdit> to, QPointer<QLabel> error)
{
    const std::optional<MonthRangeSelection> chosen = co_await showMonthRangePickerDialog(dialog, QDate::currentDate());
    if (!dialog || !from || !to || !chosen)
        co_return;
    from->setText(dd(chosen->from()));
    to->setText(dd(chosen->to()));
    if (error)
        error->hide();
}

// A transparent picture of this logical size, sharp at the screen's pixel ratio.
QPixmap blankPixmap(QSize size, qreal ratio)
{
    // The pixmap holds device pixels: 76x42 at ratio 1.5 becomes 114x63. The ratio is set before
    // anyone paints on it, so painters work in logical coordinates.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The product's mark: the letters on the brand blue.
QPixmap logoPixmap(QSize size, qreal ratio)
{
    QPixmap pixmap = blankPixmap(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x15, 0x65, 0xC0));
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.height() * 0.22, size.height() * 0.22);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(int(size.height() * 0.55));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, QStringLiteral("ZUV"));
    return pixmap;
}

// At most `lines` lines of the text at this width, the last cut with an ellipsis.
QString cutToLines(const QString& text, const QFont& font, int width, int lines)
{
    if (width <= 0 || lines <= 0)
        return text;
    // Lays the text out only to learn where the lines break. With six lines and a limit of four,
    // the text before the fourth line is kept and everything from there on is elided to a single
    // line's width. An unknown width (zero or less) returns the text uncut.
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    if (layout.lineCount() <= lines)
        return text;
    const int lastStart = layout.lineAt(lines - 1).textStart();
    return text.left(lastStart) + QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
}

} // namespace

// The repository is built from m_session, since the parameter has already been moved from;
// m_session must therefore stay declared before m_repo.
FiskHomePage::FiskHomePage(AppSession session, bool singleFirm, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_repo(m_session)
    , m_singleFirm(singleFirm)
{
    setObjectName(QStringLiteral("fiskHomePage"));
    setWindowTitle(QStringLiteral("Fiskalni računi"));
    buildUi();
    QPointer<FiskHomePage> self(this);
    // A saved receipt asks for a reload from the local tables only, while a posting or its return
    // asks for a full load that includes the server. Notices that do not match this page's session
    // are ignored.
    connect(&FiskReceiptSavedNotifier::changes(), &FiskReceiptSavedNotifier::changed, this,
            [self](std::shared_ptr<const FiskReceiptSaved> notice) {
                if (self && notice && notice->matches(self->m_session))
                    self->noticeArrived(false);
            });
    const auto posting = [self](std::shared_ptr<const ZuvPostingEvent> event) {
        if (self && event && event->matches(zuvDesktopSession(self->m_session)))
            self->noticeArrived(true);
    };
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, this, posting);
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, this, posting);
    // Sizing and the first load wait for the event loop, so the code that creates the page can
    // first place it: sizeWindow() has to know whether the page is a window of its own.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->sizeWindow();
        self->load(true);
    });
}

FiskHomePage::~FiskHomePage() = default;

// Creates the widgets once; their arrangement is left to applyLayout(), called last because it
// uses the logo, the filter box, the button box and the labels made here.
void FiskHomePage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    m_layout = layout;
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // The application bar: only where the page is not an inner window of the desktop (whose own
    // title bar names it); shown or hidden once the page knows where it lives.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("fiskAppBar"));
    auto* barRow = new QHBoxLayout(m_appBar);
    barRow->setContentsMargins(0, 0, 0, 0);
    m_logo = new QLabel(m_appBar);
    m_logo->setObjectName(QStringLiteral("fiskLogo"));
    m_logo->setAccessibleName(QStringLiteral("ZUV logo"));
    barRow->addWidget(m_logo);
    auto* title = new QLabel(QStringLiteral("Fiskalni računi"), m_appBar);
    title->setObjectName(QStringLiteral("fiskTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;"));
    zuvSetDesignFont(title, 27);
    barRow->addWidget(title, 1);
    layout->addWidget(m_appBar);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("fiskHeader"));
    header->setStyleSheet(QStringLiteral("#fiskHeader{background:#f2f2f2;border-bottom:1px solid #c8c8c8;}"));
    auto* headerRow = new QHBoxLayout(header);
    auto* symbol = new QLabel(header);
    symbol->setObjectName(QStringLiteral("fiskSymbol"));
    symbol->setPixmap(zuvIcon(ZuvIcon::PointOfSale, QColor(0x15, 0x65, 0xC0)).pixmap(QSize(34, 34), devicePixelRatioF()));
    headerRow->addWidget(symbol);
    auto* firmColumn = new QVBoxLayout();
    auto* firm = new QLabel(m_session.displayFirmName(), header);
    firm->setObjectName(QStringLiteral("fiskFirmName"));
    firm->setStyleSheet(QStringLiteral("font-weight:bold;"));
    auto* firmLine = new QLabel(QStringLiteral("PIB: ") + m_session.displayFirmPib() + QStringLiteral("  |  Godina: ")
                                    + m_session.displayPosGod(),
                                header);
    firmLine->setObjectName(QStringLiteral("fiskFirmLine"));
    firmLine->setWordWrap(true);
    firmColumn->addWidget(firm);
    firmColumn->addWidget(firmLine);
    headerRow->addLayout(firmColumn, 1);
    layout->addWidget(header);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("fiskStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setStyleSheet(QStringLiteral("color:#c62828;"));
    layout->addWidget(m_status);

    // The order in which the pages are added matters: redraw() picks them by index, 0 for the
    // progress bar, 1 for the empty text and 2 for the table.
    m_tableArea = new QStackedWidget(this);
    auto* progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_tableArea);
    progress->setMaximumWidth(240);
    progress->start();
    auto* progressHolder = new QWidget(m_tableArea);
    auto* ph = new QVBoxLayout(progressHolder);
    ph->addStretch();
    ph->addWidget(progress, 0, Qt::AlignHCenter);
    ph->addStretch();
    m_empty = new QLabel(m_tableArea);
    m_empty->setObjectName(QStringLiteral("fiskEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_table = new ZuvTable(m_tableArea);
    m_table->setObjectName(QStringLiteral("fiskTable"));
    // Wheel events reach a scroll area through its viewport while keys go to the table itself, so
    // the two filters sit on different objects.
    m_table->viewport()->installEventFilter(new FiskWheelSelection(m_table));
    m_table->installEventFilter(new FiskHeldKeys(m_table));
    m_tableArea->addWidget(progressHolder);
    m_tableArea->addWidget(m_empty);
    m_tableArea->addWidget(m_table);
    layout->addWidget(m_tableArea, 1);

    auto* box = new QFrame(this);
    m_filterBox = box;
    box->setObjectName(QStringLiteral("fiskFilterBox"));
    box->setFrameShape(QFrame::StyledPanel);
    m_filterSymbol = new QLabel(box);
    m_filterSymbol->setObjectName(QStringLiteral("fiskFilterSymbol"));
    m_filterSymbol->setPixmap(zuvIcon(ZuvIcon::Filter).pixmap(QSize(18, 18), devicePixelRatioF()));
    m_summary = new QLabel(box);
    m_summary->setObjectName(QStringLiteral("fiskFilterSummary"));
    m_summary->setWordWrap(true);
    m_filterButton = new QPushButton(QStringLiteral("Pretraga / Filter"), box);
    m_clearButton = new QPushButton(QStringLiteral("Poništi"), box);
    layout->addWidget(box);
    connect(m_filterButton, &QPushButton::clicked, this, [this] { selectFilter(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clearFilter(); });

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("fiskInfo"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:6px;border-radius:4px;"));
    m_info->hide();

    const auto make = [this](const char* text, ZuvIcon glyph) {
        return new QPushButton(zuvIcon(glyph), QString::fromUtf8(text), this);
    };
    // For a read-only firm these two buttons are never created, and the posting button comes later
    // if at all. That is why the code that walks the buttons skips null pointers.
    if (!m_session.firmReadOnly) {
        m_delete = make("Obriši račun", ZuvIcon::Delete);
        m_read = make("Očitaj novi račun", ZuvIcon::QrCode);
        connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
        connect(m_read, &QPushButton::clicked, this, [this] { readNewReceipt(); });
    }
    m_open = make("Uvid u dokument", ZuvIcon::Visibility);
    connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
    m_refresh = make("Osveži", ZuvIcon::Refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(true); });
    m_back = make("Vrati se unazad", ZuvIcon::Back);
    connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });
    m_buttonBox = new QWidget(this);
    m_buttonBox->setObjectName(QStringLiteral("fiskButtons"));
    layout->addWidget(m_info);
    layout->addWidget(m_buttonBox);
    applyLayout(false);
}

// Switches between the narrow and the wide arrangement. m_compact is set first because the calls
// below read it, and redraw() comes last because the texts are cut only in the narrow form.
void FiskHomePage::applyLayout(bool compact)
{
    m_compact = compact;
    const int margin = compact ? 8 : 12;
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(compact ? 6 : 8);
    m_logo->setPixmap(logoPixmap(compact ? QSize(64, 36) : QSize(76, 42), devicePixelRatioF()));
    m_logo->setFixedSize(compact ? QSize(64, 36) : QSize(76, 42));
    arrangeFilterBox();
    arrangeButtons();
    redraw();
}

int FiskHomePage::summaryWidth() const
{
    // Before the first layout the box is as wide as the page less its margins and frame.
    const int given = m_summary->contentsRect().width();
    return given > 20 ? given : width() - 60;
}

void FiskHomePage::arrangeFilterBox()
{
    // A widget holds one layout at a time, so the old one must go before a new one is made.
    // Deleting a layout leaves its widgets alive as children of the box.
    delete m_filterBox->layout();
    auto* grid = new QGridLayout(m_filterBox);
    grid->setContentsMargins(m_compact ? 6 : 9, m_compact ? 4 : 6, m_compact ? 6 : 9, m_compact ? 4 : 6);
    grid->setHorizontalSpacing(m_compact ? 6 : 8);
    grid->setVerticalSpacing(4);
    grid->addWidget(m_filterSymbol, 0, 0, Qt::AlignTop);
    if (m_compact) {
        // Symbol and summary on the first line, the two buttons under them at the right.
        grid->addWidget(m_summary, 0, 1, 1, 3);
        grid->addWidget(m_filterButton, 1, 2);
        grid->addWidget(m_clearButton, 1, 3);
        // Column 1 takes the spare width, which pushes the two buttons in columns 2 and 3 to the
        // right edge.
        grid->setColumnStretch(1, 1);
        return;
    }
    grid->addWidget(m_summary, 0, 1);
    grid->addWidget(m_filterButton, 0, 2);
    grid->addWidget(m_clearButton, 0, 3);
    grid->setColumnStretch(1, 1);
}

void FiskHomePage::arrangeButtons()
{
    placeButtons();
    // Tab walks the buttons as they stand, left to right: a button placed later ("eKnjiženje")
    // would otherwise come last, after the way back.
    QWidget* previous = nullptr;
    // Missing buttons are stepped over without breaking the chain: with no delete, read or posting
    // button the order is open, refresh, back.
    for (QPushButton* b : {m_delete, m_read, m_open, m_post, m_refresh, m_back}) {
        if (!b)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, b);
        previous = b;
    }
}

// Can be called again at any time, after a change of width or when the posting button appears, so
// it first undoes the previous arrangement and then builds the one that m_compact asks for.
void FiskHomePage::placeButtons()
{
    const QList<QPushButton*> all{m_delete, m_read, m_open, m_post, m_refresh, m_back};
    for (QPushButton* b : all)
        if (b) {
            // Buttons are taken out of the old group before that group is deleted below, otherwise
            // they would be deleted with it. setParent() hides a widget, so show() has to follow.
            b->setParent(m_buttonBox);
            b->show();
        }
    // The old arrangement goes; the buttons stay children of the box.
    delete m_buttonBox->layout();
    for (QWidget* group : m_buttonBox->findChildren<QWidget*>(QStringLiteral("fiskButtonGroup"), Qt::FindDirectChildrenOnly))
        delete group;
    if (m_compact) {
        auto* wrap = new ZuvFlowLayout(m_buttonBox, 6);
        wrap->setLineAlignment(Qt::AlignHCenter);
        for (QPushButton* b : all)
            if (b) {
                // Fixes both the minimum and the maximum width; the wide arrangement has to lift
                // both again, as it does further down.
                b->setFixedWidth(172);
                wrap->addWidget(b);
            }
        return;
    }
    auto* row = new QHBoxLayout(m_buttonBox);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QWidget(m_buttonBox);
    group->setObjectName(QStringLiteral("fiskButtonGroup"));
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* wrap = new ZuvFlowLayout(group, 8);
    wrap->setLineAlignment(Qt::AlignHCenter);
    for (QPushButton* b : all)
        if (b) {
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    // The working buttons wrap in the middle group, while delete stays at the far left and the way
    // back at the far right, apart from the rest.
    for (QPushButton* b : {m_read, m_open, m_post, m_refresh})
        if (b) {
            b->setParent(group);
            b->show();
            wrap->addWidget(b);
        }
    if (m_delete)
        row->addWidget(m_delete, 0, Qt::AlignTop);
    row->addWidget(group, 1);
    row->addWidget(m_back, 0, Qt::AlignTop);
    group->show();
}

// An empty message takes the whole line away. In the narrow form the text is cut to four lines and
// the tooltip carries it in full; until the label has a width, the page's width less its two
// margins of 8 is used.
void FiskHomePage::showStatus()
{
    const QString text = m_message.trimmed();
    m_status->setVisible(!text.isEmpty());
    m_status->setToolTip(m_compact ? text : QString());
    m_status->setText(m_compact ? cutToLines(text, m_status->font(), m_status->contentsRect().width() > 0 ? m_status->contentsRect().width()
                                                                                                           : width() - 16, 4)
                                : text);
}

void FiskHomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The arrangement is rebuilt only when the width crosses 650. Within the narrow form each
    // resize still redraws, because the cut texts depend on the width; in the wide form the labels
    // wrap by themselves.
    const bool compact = width() < 650;
    if (compact != m_compact)
        applyLayout(compact);
    else if (m_compact)
        redraw();
}

// "eKnjiženje" joins the buttons once the page stands where its window's services are: the program
// builds the page before it places it in its window. A window given no posting offers it wherever
// the year's database is, and the posting says what is missing.
void FiskHomePage::offerPosting()
{
    if (m_postingAsked)
        return;
    // The question is asked once, at the first showing, and the answer stands: later showings do
    // not add or remove the button.
    m_postingAsked = true;
    const FiskDocumentPosting* given = ZuvServices::find<FiskDocumentPosting>(this);
    // Where the window gives a posting, that posting decides; only without one does the year's
    // database decide.
    if (given ? !given->offers(m_session) : !m_session.hasYearDatabase)
        return;
    m_post = new QPushButton(zuvIcon(ZuvIcon::Bank), QStringLiteral("eKnjiženje"), this);
    connect(m_post, &QPushButton::clicked, this, [this] { postSelected(); });
    arrangeButtons();
    redraw();
}

// By now the page has been placed, so its window's services and the surrounding desktop can be
// asked. Focus is settled one turn of the event loop later and only at the first showing; when the
// page is shown again, the focus is left alone.
void FiskHomePage::showEvent(QShowEvent* event)
{
    offerPosting();
    QWidget::showEvent(event);
    m_appBar->setVisible(!ZuvWorkspaceScope::active(this));
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        QPointer<FiskHomePage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->focusWork(true);
        });
    }
}

void FiskHomePage::focusWork(bool firstRows)
{
    // A question over the page keeps the keys until it is answered.
    if (ZuvDialogSurface::topmost(window()))
        return;
    const QWidget* focused = QApplication::focusWidget();
    // Reading is where the keyboard waits while the list loads; the rows take it when they come.
    // At the first showing and with the first rows it is taken from any button too: the window's
    // focus chain may have handed the page's first one the keys when the screen it opened from
    // stepped aside.
    const bool handedOn = firstRows && qobject_cast<const QAbstractButton*>(focused);
    // Focus stays with a visible widget the user is working in. It is taken from the back and read
    // buttons, from hidden widgets and, with firstRows, from any button: focus on "Osveži"
    // survives focusWork() but not focusWork(true).
    if (focused && isAncestorOf(focused) && focused != m_back && focused != m_read && focused->isVisible() && !handedOn)
        return;
    // The table is preferred once it has rows, then the read button. If neither can take the keys,
    // the focus does not change.
    if (m_table->isVisible() && !m_shown.isEmpty())
        m_table->setFocus(Qt::OtherFocusReason);
    else if (m_read && m_read->isVisible() && m_read->isEnabled())
        m_read->setFocus(Qt::OtherFocusReason);
}

// Searches all depths, as the buttons may sit in the box or in its inner group. The text must
// match exactly; without a match the result is null.
QPushButton* FiskHomePage::button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QString FiskHomePage::emptyText() const
{
    return m_filter.isEmpty() ? QStringLiteral("Nema fiskalnih računa za izabranu firmu.")
                              : QStringLiteral("Nema fiskalnih računa za zadati filter.");
}

QString FiskHomePage::filterSummary() const
{
    // Without a filter only the total is given; with one both counts appear, for example
    // "Prikazano: 3 od 10".
    if (m_filter.isEmpty())
        return m_filter.displayText() + QStringLiteral("  |  Ukupno računa: ") + QString::number(m_rows.size());
    return m_filter.displayText() + QStringLiteral("  |  Prikazano: ") + QString::number(m_shown.size()) + QStringLiteral(" od ")
           + QString::number(m_rows.size());
}

// The one place that brings labels, buttons and the visible stack page in line with the fields. It
// does not rebuild the table, so it may be called from the table's own callbacks. Code that
// changes m_busy, m_message, m_selected or the filter relies on a call to it afterwards.
void FiskHomePage::redraw()
{
    const bool isBusy = busy();
    showStatus();
    m_summary->setText(m_compact ? cutToLines(filterSummary(), m_summary->font(), summaryWidth(), 2) : filterSummary());
    m_summary->setToolTip(m_compact ? filterSummary() : QString());
    m_filterButton->setEnabled(!isBusy);
    m_clearButton->setEnabled(!isBusy && !m_filter.isEmpty());
    // Deleting needs a chosen receipt that is not posted. The other buttons depend only on the
    // page being idle, so their actions must cope with an empty selection themselves.
    if (m_delete)
        m_delete->setEnabled(!isBusy && m_selected && !m_selected->posted());
    for (QPushButton* b : {m_read, m_open, m_post, m_refresh})
        if (b)
            b->setEnabled(!isBusy);
    // The progress bar stands in only while there is nothing to show; a reload over existing rows
    // keeps the table in view.
    if (isBusy && m_shown.isEmpty()) {
        m_tableArea->setCurrentIndex(0);
    } else if (m_shown.isEmpty()) {
        m_empty->setText(emptyText());
        m_tableArea->setCurrentIndex(1);
    } else {
        m_tableArea->setCurrentIndex(2);
    }
}

// The keys must match those of the columns in fillTable(). "links" has no column of its own: it
// travels with the row to feed the tooltip of the posted mark. "pfr" also serves to find the
// receipt again after a double click.
QList<ZuvTableRow> fiskTableRows(const QList<FiskReceipt>& receipts)
{
    QList<ZuvTableRow> rows;
    rows.reserve(receipts.size());
    for (const FiskReceipt& r : receipts)
        rows.append(ZuvTableRow{{QStringLiteral("tip"), r.tipText()},
                                {QStringLiteral("pfr"), r.pfr()},
                                {QStringLiteral("datum"), r.datumVreme()},
                                {QStringLiteral("prodavac"), r.dobavljac()},
                                {QStringLiteral("posted"), r.posted()},
                                {QStringLiteral("links"), r.postingDescription()},
                                {QStringLiteral("iznos"), formatFiscalAmount(r.iznos())}});
    return rows;
}

void FiskHomePage::fillTable()
{
    ZuvTableConfig config;
    // The settings below address the posted column as columns[4], so a change in this order must
    // be carried over there.
    config.columns = {column("tip", "Tip računa", 130),       column("pfr", "Broj računa", 235),
                      column("datum", "Datum i vreme", 140), column("prodavac", "Prodavac", 330),
                      column("posted", "Proknjižen", 90),    column("iznos", "Iznos", 110, true)};
    // Resting on the mark tells where the receipt was posted.
    config.columns[4].tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QString links = row.value(QStringLiteral("links")).toString();
        return links.isEmpty() ? std::nullopt : std::optional<QString>(links);
    };
    // A posted receipt shows the set's check mark, in the row's own colour (white when selected).
    config.columns[4].display = [](const ZuvTableRow&) -> std::optional<QString> { return QString(); };
    // The display function above blanks the cell's plain text, so a posted receipt shows just the
    // mark and any other receipt an empty cell.
    config.columns[4].richText = [](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        if (!row.value(QStringLiteral("posted")).toBool())
            return std::nullopt;
        ZuvTextSpan mark{zuvIconText(ZuvIcon::Check), {}};
        mark.style.family = zuvIconFontFamily();
        mark.style.pointSize = 14;
        return ZuvTextSpans{mark};
    };
    config.rowActions = {};
    config.rowHeight = 42;
    config.headerHeight = 36;
    config.headerWeight = QFont::Medium;
    // The header goes up out of view with the rows, as the rows' own column does.
    config.headerScrolls = true;
    // The position strip at the right, 12 wide with a thumb of 6 (3 free on each side), shown with
    // its track and a full thumb even while every receipt fits.
    config.gutterWidth = 12;
    config.scrollbarThickness = 6;
    config.gutterAlwaysShow = true;
    QList<ZuvTableRow> rows = fiskTableRows(m_shown);
    // Row 0 is the fallback, which agrees with setRowsWithFilter(): without an earlier choice it
    // selects the first receipt shown.
    int selectedIndex = 0;
    for (int i = 0; m_selected && i < m_shown.size(); ++i)
        if (m_selected->pfr() == m_shown[i].pfr())
            selectedIndex = i;
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selectedIndex;
    QPointer<FiskHomePage> self(this);
    // Only records the choice and redraws, since the delete button depends on it. The index is
    // checked against the current m_shown, which is replaced as a whole on each load or filter
    // change.
    params.onSelectionChanged = [self](int index) {
        if (!self || index < 0 || index >= self->m_shown.size())
            return;
        self->m_selected = self->m_shown[index];
        self->redraw();
    };
    // A double click opens the receipt; Enter in the list does nothing ("Uvid u dokument" opens it).
    const auto open = [self](const ZuvTableRow& row) {
        if (!self)
            return;
        // A table row holds display values and not the receipt, so the receipt is looked up by
        // PFR. It becomes the selection first, because openSelected() works on m_selected.
        for (const FiskReceipt& r : self->m_shown)
            if (r.pfr() == row.value(QStringLiteral("pfr")).toString()) {
                self->m_selected = r;
                self->openSelected();
                return;
            }
    };
    // The handler is set on every column, so a double click works anywhere in the row.
    for (ZuvTableColumn& c : config.columns)
        c.onDoubleTap = open;
    m_table->build(std::move(rows), config, std::move(params));
}

// Every change of the rows or of the filter goes through here. The selection follows the PFR and
// takes the fresh copy of the receipt, so a newly posted one is seen as posted. If the chosen
// receipt is no longer shown, the first one is chosen; with nothing shown there is no selection.
void FiskHomePage::setRowsWithFilter(const QList<FiskReceipt>& rows)
{
    // setFilter() passes m_rows itself, so this may assign the list to itself, which QList allows.
    m_rows = rows;
    m_shown = m_filter.apply(rows);
    std::optional<FiskReceipt> next;
    if (!m_shown.isEmpty()) {
        if (m_selected)
            for (const FiskReceipt& r : m_shown)
                if (r.pfr() == m_selected->pfr()) {
                    next = r;
                    break;
                }
        if (!next)
            next = m_shown.first();
    }
    m_selected = next;
    fillTable();
    redraw();
}

// Looks among the shown receipts only: if the filter hides the PFR, the present selection stays.
void FiskHomePage::selectPfr(const QString& pfr)
{
    for (const FiskReceipt& r : m_shown)
        if (r.pfr() == pfr) {
            m_selected = r;
            fillTable();
            redraw();
            return;
        }
}

void FiskHomePage::showInfo(const QString& text)
{
    m_info->setText(text);
    m_info->show();
    QPointer<QLabel> info(m_info);
    // The timer hides the label only if it still shows the same text, so an older message's timer
    // does not cut short a different, newer one.
    QTimer::singleShot(3000, m_info, [info, text] {
        if (info && info->text() == text)
            info->hide();
    });
}

// Pairs with each ++m_busy. The redraw comes before the focus is given back because it enables the
// buttons again, and a disabled widget cannot take the focus. With overlapping work, only the last
// one to end restores it.
void FiskHomePage::endBusy()
{
    --m_busy;
    redraw();
    if (m_busy == 0 && m_keys)
        std::exchange(m_keys, nullptr)->restore();
}

// While the page is busy a notice only leaves a flag, so ten notices cost one reload. The two
// flags are kept apart because a local reload does not fetch what a posting changed on the server.
void FiskHomePage::noticeArrived(bool fullLoad)
{
    if (busy()) {
        (fullLoad ? m_reloadPending : m_localReloadPending) = true;
        return;
    }
    load(fullLoad);
}

QCoro::Task<void> FiskHomePage::load(bool sync)
{
    QPointer<FiskHomePage> self(this);
    // Loads may overlap (a notice while the reading dialog is open, then the load after it): each
    // shows its rows as they come, in the order the local database read them, and the page is
    // busy until the last one ends.
    if (m_busy == 0)
        m_keys = std::make_unique<ZuvFocusKeeper>(this);
    ++m_busy;
    m_message.clear();
    redraw();
    try {
        // Comes before any reading. If it fails, the local rows are not read either and the page
        // keeps the rows it had, with the error above them.
        co_await m_repo.ensureServerSchema();
        if (!self)
            co_return;
        QList<FiskReceipt> rows = co_await m_repo.loadLocal();
        if (!self)
            co_return;
        // The local rows are shown at once, so the user has a list while the server answers. If
        // the synchronization then fails, these rows stay and only the message is added.
        setRowsWithFilter(rows);
        if (sync) {
            rows = co_await m_repo.syncFromServer();
            if (!self)
                co_return;
            setRowsWithFilter(rows);
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message = zuvErrorText(e);
    }
    // Failed loads count as well, so the first focus move belongs to the first load that ends,
    // whatever its outcome.
    ++m_loads;
    endBusy();
    // Another operation is still running; the pending flags are left for a load that ends with the
    // page idle.
    if (busy())
        co_return;
    // The first rows take the keyboard from the way back the page opened on.
    if (m_loads == 1 && isVisible())
        focusWork(true);
    // One follow-up covers every notice that came while busy; a full load covers a local one.
    if (m_reloadPending) {
        // The flags are cleared before the new load starts, so a notice that arrives during that
        // load is recorded afresh and gets its own follow-up.
        m_reloadPending = m_localReloadPending = false;
        load(true);
    } else if (m_localReloadPending) {
        m_localReloadPending = false;
        load(false);
    }
}

QCoro::Task<void> FiskHomePage::openSelected()
{
    if (!m_selected) {
        showInfo(QStringLiteral("Nije izabran fiskalni račun."));
        co_return;
    }
    co_await showStoredFiskReceipt(this, m_session, m_selected->row(), m_repo);
}

QCoro::Task<void> FiskHomePage::readNewReceipt()
{
    QPointer<FiskHomePage> self(this);
    QCoro::Task<std::optional<QString>> reading = readFiskReceipts(this, m_session, m_repo);
    const std::optional<QString> saved = co_await std::move(reading);
    // No value means that there is no saved receipt to go to, so the list is not reloaded.
    if (self && saved) {
        QCoro::Task<void> loading = load(true);
        // The load has to finish first: the new receipt can be selected only once it is among the
        // shown rows.
        co_await std::move(loading);
        // The choice goes to the receipt just saved, as the user expects to see it.
        if (self)
            selectPfr(*saved);
    }
    // The keyboard comes back to the list: the dialog hands it to the reading button, and the
    // reload's wait may take it from there to the window's top bar.
    if (self)
        focusWork();
}

QCoro::Task<void> FiskHomePage::deleteSelected()
{
    if (!m_selected) {
        showInfo(QStringLiteral("Nije izabran fiskalni račun za brisanje."));
        co_return;
    }
    QPointer<FiskHomePage> self(this);
    // A copy, because a reload while the question is open may move the selection. What is deleted
    // is the receipt whose PFR the question names.
    const FiskReceipt receipt = *m_selected;
    const QString pfr = receipt.pfr();
    QPointer<ZuvDialogSurface> ask = showZuvDialog(this, [pfr](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Brisanje fiskalnog računa"));
        dialog->setText(QStringLiteral("Broj računa PFR: ") + pfr + QStringLiteral("\n\nDa li ste sigurni da želite da obrišete ovaj račun?"));
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
        dialog->addCloseAction(QStringLiteral("Da, obriši"), true, ZuvConfirmDialog::ActionStyle::Filled);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(ask);
    // Only the value of the "Da, obriši" button equals true; any other way of closing the question
    // deletes nothing.
    if (!self || answer != QVariant(true))
        co_return;
    // The page counts as busy only from here on, after the answer, so a reload may still run
    // behind the open question.
    ++m_busy;
    m_message.clear();
    redraw();
    try {
        co_await m_repo.deleteReceipt(receipt);
        if (!self)
            co_return;
        const QList<FiskReceipt> rows = co_await m_repo.loadLocal();
        if (!self)
            co_return;
        setRowsWithFilter(rows);
        // Set after the rows are replaced and put on screen by the redraw in endBusy(); the next
        // load clears it.
        m_message = QStringLiteral("Račun ") + pfr + QStringLiteral(" je obrisan.");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message = zuvErrorText(e);
    }
    endBusy();
}

QCoro::Task<void> FiskHomePage::postSelected()
{
    if (!m_selected)
        co_return;
    const FiskDocumentPosting* given = ZuvServices::find<FiskDocumentPosting>(this);
    // The button is also offered in a window that gives no posting, as long as the year's database
    // is there; in that case the status line tells what is missing.
    if (!given) {
        m_message = ZuvServices::missing(this, QStringLiteral("eKnjiženje")).message();
        redraw();
        co_return;
    }
    if (!given->offers(m_session))
        co_return;
    // A copy: the window's services may be given anew while the posting window is open.
    const FiskDocumentPosting::Window window = given->window;
    // The posting window for this one receipt; a posting announces itself and the list reloads
    // then, so the answer is not needed here.
    const QPointer<FiskHomePage> self(this);
    const AppSession session = m_session;
    const QJsonObject row = m_selected->row();
    // The preview may be asked for after the page is gone, so it holds its own copies of the
    // session and the row. The repository is copied at the moment of the call, and only if the
    // page still exists.
    FiskDocumentPosting::Preview preview = [self, session, row](QWidget* context) {
        return previewReceipt(context, session, row, self ? std::optional<FiskRepository>(self->m_repo) : std::nullopt);
    };
    QCoro::Task<bool> posting = window(this, FiskDocumentPosting::document(*m_selected), std::move(preview), session);
    co_await posting;
}

QCoro::Task<void> FiskHomePage::selectFilter()
{
    QPointer<FiskHomePage> self(this);
    const std::optional<FiskFilter> chosen = co_await showFiskFilterDialog(this, m_filter);
    // No value means cancelled and leaves the filter alone. Resetting in the dialog is different:
    // it returns an empty filter, which is then applied.
    if (!self || !chosen)
        co_return;
    setFilter(*chosen);
}

void FiskHomePage::setFilter(const FiskFilter& filter)
{
    // The normalized form is kept, so "1.6.26" appears in the summary and in the reopened dialog
    // as "01.06.2026". The loaded rows are filtered again without asking the repository.
    m_filter = filter.normalized();
    setRowsWithFilter(m_rows);
}

void FiskHomePage::clearFilter()
{
    setFilter({});
}

void FiskHomePage::sizeWindow()
{
    // Only a page that is its own window; inside the desktop the inner window keeps its size.
    if (!isWindow())
        return;
    const ZuvDesktopSession scope = zuvDesktopSession(m_session);
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    // A remembered size wins over the defaults below and is fitted to the present screen, which
    // may be smaller than the one it was saved on.
    if (const std::optional<QSizeF> remembered =
            TableWindowPreferences::loadSize(scope, QStringLiteral("_FiskHomePageState"), {}, {}, QStringLiteral("window"))) {
        resize(TableWindowPreferences::fit(*remembered, available.size()).toSize());
        return;
    }
    if (width() >= 1110)
        return;
    // The wanted minimum is fitted to the screen first and then serves as the floor for the
    // opening size. The move comes after the resize because centring uses the new rectangle.
    const QSizeF minimum = TableWindowPreferences::fit(QSizeF(1100, 600), available.size());
    setMinimumSize(minimum.toSize());
    resize(TableWindowPreferences::fit(QSizeF(1120, height()), available.size(), minimum).toSize());
    move(available.center() - rect().center());
}

QCoro::Task<void> FiskHomePage::goBack()
{
    // Ctrl held: the window's size is remembered (Ctrl and Shift: forgotten).
    if (isWindow() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        && !TableWindowPreferences::saveSize(zuvDesktopSession(m_session), QStringLiteral("_FiskHomePageState"), QSizeF(size()),
                                             isMaximized(), QStringLiteral("window")))
        // The window closes all the same; only its size is not kept for the next opening.
        qWarning("The receipts window's size was not remembered: the preferences store refused the write.");
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // In this mode going back ends the application, so closed() is not emitted and the page is not
    // closed by itself.
    if (m_singleFirm) {
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
        co_await closing;
        co_return;
    }
    // Listeners hear the signal while the page is still open; closing follows.
    emit closed();
    close();
}

QCoro::Task<std::optional<FiskFilter>> showFiskFilterDialog(QWidget* context, FiskFilter start)
{
    // Shared between the button handlers and this coroutine, because the function that builds the
    // dialog has long returned when a button is pressed.
    auto result = std::make_shared<std::optional<FiskFilter>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [start, result](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("fiskFilterDialog"));
        dialog->setTitle(QStringLiteral("Filter fiskalnih računa"));
        dialog->setMaximumDialogWidth(520);
        auto* content = new QWidget();
        content->setMinimumWidth(480);
        auto* grid = new QGridLayout(content);
        auto* note = new QLabel(
            QStringLiteral("Ako se polje ostavi prazno, po njemu se ne filtrira. Za PIB i naziv može se uneti samo deo podatka."), content);
        note->setWordWrap(true);
        grid->addWidget(note, 0, 0, 1, 2);
        const auto field = [content](const QString& name, const QString& hint, const QString& value) {
            auto* e = new QLineEdit(value, content);
            e->setObjectName(name);
            e->setPlaceholderText(hint);
            return e;
        };
        // The period's days are typed over the date mask, or picked with F2 or the calendar button
        // beside the field ("Odaberi datum").
        const auto pickInto = [](QPointer<ZuvEditInput> field) -> QCoro::Task<void> {
            const QDate typed = QDate::fromString(field->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
            // The receipts' days lie from 2020 on; the picker offers them up to 1 January 2100.
            QCoro::Task<std::optional<QDate>> picking
                = zuvDatePickerKeyboard(field, typed.isValid() ? typed : QDate::currentDate(), QDate(2020, 1, 1), QDate(2100, 1, 1));
            const std::optional<QDate> picked = co_await picking;
            if (field && picked) {
                field->setText(picked->toString(QStringLiteral("dd.MM.yyyy")));
                field->setFocus();
            }
        };
        // Two results are needed: the input, returned for reading its text, and through the last
        // parameter the row that holds input and calendar button, which is what goes into the
        // grid.
        const auto dateField = [content, pickInto](const QString& name, const QString& hint, const QString& value, QWidget*& row) {
            row = new QWidget(content);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(2);
            auto* e = new ZuvEditInput(row);
            e->setObjectName(name);
            e->setDateField(true);
            e->setText(value);
            e->setPlaceholderText(hint);
            e->setToolTip(QStringLiteral("Odaberi datum (F2)"));
            // The widget context limits F2 to the field that has the focus, so the two date fields
            // can each have the same shortcut without a clash.
            auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), e, nullptr, nullptr, Qt::WidgetShortcut);
            QObject::connect(f2, &QShortcut::activated, e, [e, pickInto] { pickInto(e); });
            auto* calendar = new QToolButton(row);
            calendar->setObjectName(name + QStringLiteral("Calendar"));
            calendar->setToolTip(QStringLiteral("Odaberi datum"));
            zuvSetIconOnly(calendar, ZuvIcon::Calendar, QStringLiteral("Odaberi datum"));
            QObject::connect(calendar, &QToolButton::clicked, e, [e, pickInto] { pickInto(e); });
            line->addWidget(e, 1);
            line->addWidget(calendar);
            return static_cast<QLineEdit*>(e);
        };
        QWidget* fromRow = nullptr;
        QWidget* toRow = nullptr;
        QLineEdit* from = dateField(QStringLiteral("fiskFilterFrom"), QStringLiteral("01.06.2026"), start.dateFrom, fromRow);
        QLineEdit* to = dateField(QStringLiteral("fiskFilterTo"), QStringLiteral("30.06.2026"), start.dateTo, toRow);
        QLineEdit* pib = field(QStringLiteral("fiskFilterPib"), QStringLiteral("deo PIB-a ili ceo PIB"), start.pibPart);
        QLineEdit* name = field(QStringLiteral("fiskFilterName"), QStringLiteral("deo naziva"), start.namePart);
        pib->setInputMethodHints(Qt::ImhDigitsOnly);
        grid->addWidget(new QLabel(QStringLiteral("Period od"), content), 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Period do"), content), 1, 1);
        grid->addWidget(fromRow, 2, 0);
        grid->addWidget(toRow, 2, 1);
        auto* month = new QPushButton(QStringLiteral("Odaberi mesec"), content);
        grid->addWidget(month, 3, 0, 1, 2, Qt::AlignLeft);
        grid->addWidget(new QLabel(QStringLiteral("PIB prodavca"), content), 4, 0, 1, 2);
        grid->addWidget(pib, 5, 0, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Naziv prodavca"), content), 6, 0, 1, 2);
        grid->addWidget(name, 7, 0, 1, 2);
        auto* error = new QLabel(content);
        error->setObjectName(QStringLiteral("fiskFilterError"));
        error->setStyleSheet(QStringLiteral("color:#c62828;"));
        error->setWordWrap(true);
        error->hide();
        grid->addWidget(error, 8, 0, 1, 2);
        dialog->setContent(content);
        QPointer<ZuvConfirmDialog> guard(dialog);
        QObject::connect(month, &QPushButton::clicked, dialog, [guard, from, to, error] { pickMonth(guard.data(), from, to, error); });
        // Closes with an empty value, which the check at the end does not take for true.
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* reset = dialog->addAction(QStringLiteral("Poništi filter"));
        // A plain action and not a closing one: the handler may refuse the input and must then
        // keep the dialog open with the error shown.
        QPushButton* search = dialog->addAction(QStringLiteral("Pretraga"), ZuvConfirmDialog::ActionStyle::Filled);
        QObject::connect(reset, &QPushButton::clicked, dialog, [guard, result] {
            *result = FiskFilter{};
            if (guard)
                guard->closeWith(true);
        });
        QObject::connect(search, &QPushButton::clicked, dialog, [guard, result, from, to, pib, name, error] {
            // A mask without a digit is an empty field.
            const auto dateOf = [](const QLineEdit* e) {
                const QString t = e->text();
                return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }) ? t : QString();
            };
            const FiskFilter f = FiskFilter{dateOf(from), dateOf(to), pib->text(), name->text()}.normalized();
            const QString ymdFrom = fiskDateToYmd(f.dateFrom);
            const QString ymdTo = fiskDateToYmd(f.dateTo);
            QString refusal;
            // Text that is left after normalizing but gives no yyyymmdd is a bad date. An empty
            // field is allowed, so each check asks for text first. The order matters only when
            // both days are valid: 30.06.2026 to 01.06.2026 compares "20260630" with "20260601"
            // and is refused, while equal days pass.
            if (!f.dateFrom.isEmpty() && ymdFrom.isEmpty())
                refusal = QStringLiteral("Datum od nije ispravan. Unesite na primer 01.06.2026.");
            else if (!f.dateTo.isEmpty() && ymdTo.isEmpty())
                refusal = QStringLiteral("Datum do nije ispravan. Unesite na primer 30.06.2026.");
            else if (!ymdFrom.isEmpty() && !ymdTo.isEmpty() && ymdFrom > ymdTo)
                refusal = QStringLiteral("Period nije ispravan: datum od je veći od datuma do.");
            if (!refusal.isEmpty()) {
                error->setText(refusal);
                error->show();
                return;
            }
            *result = f;
            if (guard)
                guard->closeWith(true);
        });
        return dialog;
    });
    // The handlers store the filter before they close the dialog, so the result is complete when
    // the wait ends here.
    const QVariant answer = co_await zuvDialogResult(surface);
    if (answer != QVariant(true))
        co_return std::nullopt;
    co_return *result;
}

namespace {

// The module joins the selector ("x") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("x"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              // The second argument becomes m_singleFirm and
                                                              // decides whether going back closes the application.
                                                              // The page is created without a parent, so its
                                                              // placement is left to the code that asked for it.
                                                              return new FiskHomePage(session, exitOnBack);
                                                          }),
                          true);

} // namespace

} // namespace zuv
