/*
 * Shows the records of a data area read-only, a page of rows at a time, and exports all of them.
 * Keys, clicks and buttons end in go(), which moves the current record and either redraws the held
 * page or has load() fetch another through the page loader. m_page is the latest page that arrived
 * and m_busy bars moving, closing and exporting while a load or an export runs. showZuvDebugArea()
 * puts the browser in a dialog and starts the first load; showZuvReportBrowse() does the same for
 * a report job, turning page requests into answers to the job's questions.
 */
#include "reports/editor/zuv_debug_area_browser.h"

#include "code_lists/common/zuv_browse_export.h"
#include "platform/app_error.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zuv {

namespace {

// Page offsets are multiples of this. The 99 and 101 in the "Prethodni" and "Sledeći" buttons
// follow from it and must change with it.
constexpr qint64 kPage = 100;
// Also the divisor that turns the viewport's height into the PageUp and PageDown step.
constexpr int kRowHeight = 40;

// Turns a record position counted from 1 into the zero-based offset of its page: 1 and 100 give 0,
// 101 gives 100, 250 gives 200. Zero and negative positions count as 1.
qint64 pageOf(qint64 record)
{
    return ((std::max<qint64>(record, 1) - 1) / kPage) * kPage;
}

QString textOf(const QVariant& value)
{
    // Texts as they are; numbers, dates and truth values in their text form.
    return value.toString();
}

} // namespace

// Builds the widgets but loads nothing: until load() is called the page is empty, the total is 0
// and go() has no effect. m_opened keeps the record number as given, for display, while m_current
// needs a position of at least 1.
ZuvAreaBrowser::ZuvAreaBrowser(QString title, qint64 recno, ZuvAreaPageLoader loader, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_opened(recno), m_loader(std::move(loader)), m_current(recno > 0 ? recno : 1)
{
    setObjectName(QStringLiteral("areaBrowser"));
    setAutoFillBackground(true);
    // The browser takes the focus itself, while its buttons and table refuse it, so that keys
    // arrive in keyPressEvent() and not in a child.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    auto* title_ = new QLabel(m_title + QStringLiteral(" — samo pregled"), this);
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 6);
    title_->setFont(big);
    heading->addWidget(title_, 1);
    m_pdf = new QPushButton(QStringLiteral("PDF"), this);
    m_excel = new QPushButton(QStringLiteral("Excel"), this);
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    for (QPushButton* b : {m_pdf, m_excel, m_close}) {
        b->setFocusPolicy(Qt::NoFocus);
        heading->addWidget(b);
    }
    connect(m_pdf, &QPushButton::clicked, this, [this] { exportAll(false); });
    connect(m_excel, &QPushButton::clicked, this, [this] { exportAll(true); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            emit closeRequested();
    });
    layout->addLayout(heading);
    m_recordLine = new QLabel(this);
    layout->addWidget(m_recordLine);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("areaBusy"));
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("areaError"));
    m_errorLine->setStyleSheet(QStringLiteral("color: #D32F2F"));
    m_errorLine->setWordWrap(true);
    layout->addWidget(m_errorLine);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("areaTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(kRowHeight);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Rows count from 0 within the page and records from 1 overall: row 4 on the page at
        // offset 200 is record 205.
        if (!m_busy)
            go(offset() + row + 1);
    });
    layout->addWidget(m_table, 1);
    auto* navigation = new QHBoxLayout;
    m_first = new QPushButton(QStringLiteral("Prvi (Ctrl+PgUp)"), this);
    m_previous = new QPushButton(QStringLiteral("Prethodni"), this);
    m_range = new QLabel(this);
    m_range->setMinimumWidth(180);
    m_range->setAlignment(Qt::AlignCenter);
    m_next = new QPushButton(QStringLiteral("Sledeći"), this);
    m_last = new QPushButton(QStringLiteral("Poslednji (Ctrl+PgDn)"), this);
    for (QPushButton* b : {m_first, m_previous, m_next, m_last})
        b->setFocusPolicy(Qt::NoFocus);
    connect(m_first, &QPushButton::clicked, this, [this] { go(1); });
    // Goes to the first record of the page before: from offset 200 to record 101, whose page
    // starts at 100.
    connect(m_previous, &QPushButton::clicked, this, [this] { go(offset() - 99); });
    // Goes to the first record of the page after: from offset 200 to record 301.
    connect(m_next, &QPushButton::clicked, this, [this] { go(offset() + 101); });
    connect(m_last, &QPushButton::clicked, this, [this] { go(total()); });
    navigation->addWidget(m_first);
    navigation->addWidget(m_previous);
    navigation->addStretch();
    navigation->addWidget(m_range);
    navigation->addStretch();
    navigation->addWidget(m_next);
    navigation->addWidget(m_last);
    layout->addLayout(navigation);
    redraw();
}

qint64 ZuvAreaBrowser::offset() const
{
    // A missing key reads as 0, so offset and total are both 0 before the first page arrives.
    return m_page.value(QStringLiteral("offset")).toLongLong();
}

qint64 ZuvAreaBrowser::total() const
{
    return m_page.value(QStringLiteral("total")).toLongLong();
}

QCoro::Task<void> ZuvAreaBrowser::load(qint64 at)
{
    // The browser can be deleted while the coroutine waits, so after the wait, on success and on
    // failure alike, self is checked before any member is touched.
    const QPointer<ZuvAreaBrowser> self(this);
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        auto loading = m_loader(at);
        const QVariantMap page = co_await loading;
        if (!self)
            co_return;
        // A loader may report failure by throwing or by an "error" entry in the page; throwing
        // here brings both to the same handler.
        if (page.contains(QStringLiteral("error")))
            throw AppError(page.value(QStringLiteral("error")).toString());
        // Replaced only by a good page, so after a failure the former rows stay in view under the
        // error text.
        m_page = page;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = QString::fromUtf8(e.what());
    }
    m_busy = false;
    redraw();
    reveal();
}

void ZuvAreaBrowser::go(qint64 record)
{
    // One load at a time: requests made meanwhile are dropped, not queued. The test for an empty
    // total also protects the clamp below, whose lower bound 1 may not exceed its upper bound.
    if (m_busy || total() == 0)
        return;
    m_current = std::clamp<qint64>(record, 1, total());
    if (pageOf(m_current) == offset()) {
        redraw();
        reveal();
    } else {
        // Not awaited: load() runs on by itself, and m_busy is already set when it first suspends.
        load(pageOf(m_current));
    }
}

void ZuvAreaBrowser::reveal()
{
    setFocus();
    const int row = int(m_current - offset() - 1);
    // m_current can lie outside the held page when its load failed. With record 101 wanted and the
    // page at offset 0 still shown, row is 100 of 100 rows and nothing is selected.
    if (row >= 0 && row < m_table->rowCount()) {
        m_table->selectRow(row);
        m_table->scrollToItem(m_table->item(row, 0));
    }
}

// Brings all widgets in line with m_page, m_current, m_busy and m_error, so it has to be called
// after any of them changes.
void ZuvAreaBrowser::redraw()
{
    const qint64 all = total();
    const QVariantList rows = m_page.value(QStringLiteral("rows")).toList();
    m_recordLine->setText(QStringLiteral("Red: %1 / %2 • RecNo pre pregleda: %3").arg(all == 0 ? 0 : m_current).arg(all).arg(m_opened));
    m_progress->setRunning(m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    for (QPushButton* b : {m_pdf, m_excel, m_close})
        b->setEnabled(!m_busy);
    m_first->setEnabled(!m_busy && all > 0);
    m_last->setEnabled(!m_busy && all > 0);
    m_previous->setEnabled(!m_busy && offset() > 0);
    // A page at offset 200 with 50 rows out of 250 reaches the end, and the button is disabled.
    m_next->setEnabled(!m_busy && offset() + rows.size() < all);
    m_range->setText(QStringLiteral("Redovi %1–%2").arg(all == 0 ? 0 : offset() + 1).arg(offset() + rows.size()));
    const QStringList fields = m_page.value(QStringLiteral("fields")).toStringList();
    // Cells are rebuilt only when the page's offset or shape differs, so a move within the page
    // keeps them. On the first call there are 0 columns against the 1 expected, which sets up the
    // lone RecNo header.
    if (m_table->rowCount() != rows.size() || m_table->property("zuvOffset").toLongLong() != offset() || m_table->columnCount() != fields.size() + 1) {
        m_table->clear();
        m_table->setColumnCount(int(fields.size()) + 1);
        m_table->setHorizontalHeaderLabels(QStringList{QStringLiteral("RecNo")} + fields);
        m_table->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QVariantMap row = rows[r].toMap();
            m_table->setItem(r, 0, new QTableWidgetItem(row.value(QStringLiteral("recno")).toString()));
            const QVariantList values = row.value(QStringLiteral("values")).toList();
            // Bounded by both lists: values beyond the field names are left out, and missing
            // values leave their cells without an item.
            for (int c = 0; c < values.size() && c < fields.size(); ++c) {
                auto* item = new QTableWidgetItem(textOf(values[c]));
                // Columns are capped at 360 pixels and long text is elided, so the tooltip carries
                // the whole of it.
                item->setToolTip(item->text());
                m_table->setItem(r, c + 1, item);
            }
        }
        m_table->resizeColumnsToContents();
        for (int c = 0; c < m_table->columnCount(); ++c)
            m_table->setColumnWidth(c, std::min(360, m_table->columnWidth(c) + 16));
        // Remembers which page the cells belong to, for the comparison above on the next call.
        m_table->setProperty("zuvOffset", offset());
    }
}

// Collects the pages from offset 0 on, whichever one is shown, and passes them on as one table.
// m_page and m_current are left alone, so the view stays where it was.
QCoro::Task<void> ZuvAreaBrowser::exportAll(bool xlsx)
{
    if (m_busy)
        co_return;
    const QPointer<ZuvAreaBrowser> self(this);
    // Besides disabling the buttons, this keeps go() from replacing m_page, on which offset() and
    // total() in the loop depend.
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        QStringList columns;
        QList<std::pair<QString, QMap<QString, QString>>> records;
        qint64 at = 0;
        do {
            QVariantMap page;
            // The page on screen is reused instead of being loaded again. The test for an empty
            // page is needed because offset() is also 0 when nothing has been loaded.
            if (at == offset() && !m_page.isEmpty()) {
                page = m_page;
            } else {
                auto loading = m_loader(at);
                page = co_await loading;
                if (!self)
                    co_return;
            }
            if (page.contains(QStringLiteral("error")))
                throw AppError(page.value(QStringLiteral("error")).toString());
            const QStringList fields = page.value(QStringLiteral("fields")).toStringList();
            // Columns are gathered over the pages in the order they first appear. If one page has
            // A and B and the next A and C, the table has A, B, C, and rows of the first page get
            // an empty C.
            for (const QString& f : fields)
                if (!columns.contains(f))
                    columns.append(f);
            for (const QVariant& r : page.value(QStringLiteral("rows")).toList()) {
                const QVariantList values = r.toMap().value(QStringLiteral("values")).toList();
                QMap<QString, QString> record;
                for (int c = 0; c < fields.size() && c < values.size(); ++c)
                    record.insert(fields[c], textOf(values[c]));
                records.append({r.toMap().value(QStringLiteral("recno")).toString(), record});
            }
            // With a total of 250 the loop reads offsets 0, 100 and 200 and stops at 300; with
            // exactly 200 it stops after 100.
            at += kPage;
        } while (at < total());
        QList<QStringList> rows;
        for (const auto& [recno, record] : records) {
            QStringList row{recno};
            for (const QString& c : columns)
                row.append(record.value(c));
            rows.append(row);
        }
        auto exporting = exportZuvBrowse(this, m_title, QStringList{QStringLiteral("RecNo")} + columns, rows, xlsx);
        co_await exporting;
    } catch (const std::exception& e) {
        if (self)
            m_error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
    setFocus();
}

void ZuvAreaBrowser::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // The rows that fit below the header: the header stands above the table's viewport here, so
    // the viewport's own height counts whole.
    const int height = m_table->viewport()->height();
    // PageUp and PageDown move by the whole rows that fit: a viewport 430 high gives 10, one lower
    // than a row still gives 1. Without a visible table the step is 10.
    const qint64 step = height > 0 && m_table->isVisible() ? std::clamp<qint64>(height / kRowHeight, 1, 100) : 10;
    QScrollBar* across = m_table->horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!m_busy)
            emit closeRequested();
        break;
    case Qt::Key_Up: go(m_current - 1); break;
    case Qt::Key_Down: go(m_current + 1); break;
    // Stepping past either end is harmless, as go() holds the record between 1 and the total.
    case Qt::Key_PageUp: go(ctrl ? 1 : m_current - step); break;
    case Qt::Key_PageDown: go(ctrl ? total() : m_current + step); break;
    case Qt::Key_Left: across->setValue(across->value() - 80); break;
    case Qt::Key_Right: across->setValue(across->value() + 80); break;
    default: QWidget::keyPressEvent(event); return;
    }
    // Esc is accepted even when busy kept it from closing, so the key does not travel on to the
    // surrounding dialog. Unhandled keys have already returned above.
    event->accept();
}

// Finishes when the dialog is closed, so a caller that awaits it continues only after the browsing
// is over.
QCoro::Task<void> showZuvDebugArea(QWidget* context, QString title, qint64 recno, ZuvAreaPageLoader loader)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // Without a window to measure, 1000 by 700 is assumed, which gives a browser of 900 by 595.
    const QSize room = context && context->window() ? context->window()->size() : QSize(1000, 700);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* browser = new ZuvAreaBrowser(title, recno, loader, parent);
            // Its size is a share of the window, whatever its rows ask.
            browser->setFixedSize(int(room.width() * 0.9), int(room.height() * 0.85));
            QObject::connect(browser, &ZuvAreaBrowser::closeRequested, parent, [parent] { parent->finish(); });
            // The window's own closing waits for a page or an export as Esc and "Zatvori" do.
            parent->setCloseGuard([guarded = QPointer<ZuvAreaBrowser>(browser)]() -> QCoro::Task<bool> { co_return !guarded || !guarded->busy(); });
            // The first page once the browser is shown.
            QTimer::singleShot(0, browser, [b = QPointer<ZuvAreaBrowser>(browser), recno] {
                // Opens on the page that holds the starting record: for 250 that is offset 200,
                // and reveal() then selects row 49.
                if (b)
                    b->load(pageOf(recno > 0 ? recno : 1));
            });
            return browser;
        },
        options);
    auto closing = zuvDialogResult(surface);
    co_await closing;
}

namespace {

// The report job's side of the browser: the question holds the page; another page is asked by
// answering it and waiting for the next browse question.
struct ReportPages
{
    QVariantMap question;
    std::function<QCoro::Task<void>(QString, QJsonValue)> answer;
    std::function<QCoro::Task<QVariantMap>()> status;
};

// Serves as the page loader for a report job. The map of a browse question doubles as the page,
// with its offset, total, fields and rows. The shared state keeps the current question between
// calls, since the next request must answer the id that came with the latest page.
QCoro::Task<QVariantMap> reportPage(std::shared_ptr<ReportPages> pages, qint64 offset)
{
    if (pages->question.value(QStringLiteral("offset")).toLongLong() == offset) {
        const QVariantMap held = pages->question; // a copy: the question stays the current one
        co_return held;
    }
    const QString answered = pages->question.value(QStringLiteral("id")).toString();
    auto answering = pages->answer(answered, QJsonObject{{"offset", offset}});
    co_await answering;
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    while (true) {
        // The limit is counted from the moment the answer was delivered and tested between status
        // reads, so a read already under way is not cut short.
        if (QDateTime::currentMSecsSinceEpoch() - since > 40000)
            throw AppError(QStringLiteral("Isteklo je vreme učitavanja pregleda"));
        auto reading = pages->status();
        const QVariantMap status = co_await reading;
        const QString state = status.value(QStringLiteral("state")).toString();
        // A job that ended this way will send no further page, so waiting stops at once with its
        // own message or a general one.
        if (state == u"error" || state == u"cancelled") {
            const QString error = status.value(QStringLiteral("error")).toString();
            throw AppError(error.isEmpty() ? QStringLiteral("Obrada prekinuta") : error);
        }
        const QVariantMap next = status.value(QStringLiteral("question")).toMap();
        // Comparing ids matters: a status read too early can still show the question just
        // answered, whose rows belong to the former page.
        if (next.value(QStringLiteral("kind")).toString() == u"browse" && next.value(QStringLiteral("id")).toString() != answered) {
            pages->question = next;
            co_return next;
        }
        // Pauses between reads without blocking the event loop, so the window stays responsive.
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    }
}

} // namespace

QCoro::Task<QString> showZuvReportBrowse(QWidget* context, QVariantMap question,
                                         std::function<QCoro::Task<void>(QString questionId, QJsonValue answer)> answer,
                                         std::function<QCoro::Task<QVariantMap>()> status)
{
    // Shared with the loader, which replaces the question at page turns; the closing answer below
    // has to see the latest one.
    auto pages = std::make_shared<ReportPages>(ReportPages{question, std::move(answer), std::move(status)});
    QString title = question.value(QStringLiteral("title")).toString();
    if (title.isEmpty())
        title = question.value(QStringLiteral("alias")).toString();
    const ZuvAreaPageLoader loader = [pages](qint64 offset) { return reportPage(pages, offset); };
    auto browsing = showZuvDebugArea(context, title, question.value(QStringLiteral("recno")).toLongLong(), loader);
    co_await browsing;
    // Read after the browsing, not before: once another page has been fetched, the id differs from
    // that of the question passed in. The same id is then answered with "close" and returned.
    const QString last = pages->question.value(QStringLiteral("id")).toString();
    auto closing = pages->answer(last, QJsonObject{{"close", true}});
    co_await closing;
    co_return last;
}

} // namespace zuv
