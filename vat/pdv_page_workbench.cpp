// The VAT page's workbench: the current book with its heading, totals, filter and exports, the
// report list, and a book row's details and SEF actions.

#include "vat/pdv_page_workbench.h"
#include "vat/pdv_page_helpers.h"
#include "vat/pdv_page_host.h"
#include "vat/pdv_page_prints.h"
#include "vat/pdv_page_state.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/export/zuv_browse_export.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "vat/pdv_book_details.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_saved_form.h"
#include "vat/books/pdv_table_export.h"
#include "vat/workflow/pdv_book_labels.h"
#include "ui/table/zuv_table.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// Keeps three views in step with the calculation on the page: a list of books, a list of reports
// and the rows of the chosen book. A new result enters through followResult, which rebuilds the
// book codes; showBook then derives the visible rows and footer from book, filter and position,
// and the fill methods draw them. The members m_shown and m_footer feed the grid, the row menu,
// the preview and the exports alike, so those work on what is on screen. Long actions are
// coroutines that set the shared busy flag, refresh the host, await their work and clear the flag,
// testing a QPointer to this widget before they touch it again.
constexpr int kStripHeight = 190;
constexpr int kStripGap = 12;

} // namespace

using namespace pdv_page_helpers;

// State, host and prints are held by reference, so they must outlive this widget. The two build
// calls add to one vertical layout, so their order is the order on screen. The grids get no
// content here; that comes with followResult and refreshWorkbench.
PdvPageWorkbench::PdvPageWorkbench(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_host(host)
    , m_prints(prints)
{
    auto* bench = new QVBoxLayout(this);
    bench->setContentsMargins(0, 0, 0, 0);
    buildChoice(bench);
    buildRows(bench);
}

void PdvPageWorkbench::buildChoice(QVBoxLayout* bench)
{
    // A strip of the book list and the report list, equal halves 12 apart and 190 high, so the
    // rows below keep the page's height; then a divider, the book's heading and its filter.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pdv-bench-strip"));
    strip->setFixedHeight(kStripHeight);
    auto* benchTop = new QHBoxLayout(strip);
    benchTop->setContentsMargins(0, 0, 0, 0);
    benchTop->setSpacing(kStripGap);
    // The books of the result that have rows, with their counts: one book at a time below, its
    // rows and its footer of totals; Enter or a double click previews it.
    m_book = new ZuvTable(strip);
    m_book->setObjectName(QStringLiteral("pdv-book"));
    // The filter lets eventFilter see the list's resize events and work out the title column's
    // width anew. The report list below is hooked for the same reason.
    m_book->installEventFilter(this);
    benchTop->addWidget(m_book, 1);
    // The reports of the calculation: Enter or a double click opens the chosen one.
    m_reportList = new ZuvTable(strip);
    m_reportList->setObjectName(QStringLiteral("pdv-reports"));
    m_reportList->installEventFilter(this);
    benchTop->addWidget(m_reportList, 1);
    bench->addWidget(strip);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("pdv-bench-divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    bench->addWidget(divider);

    auto* headingRow = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("pdv-book-heading"));
    headingRow->addWidget(m_heading, 1);
    m_pdf = button(QStringLiteral("PDF"), this);
    // The click starts a coroutine and drops its Task. A QCoro task starts at once and runs on
    // without its Task object, so exportBook has to deal with its own failures and with this
    // widget going away meanwhile.
    connect(m_pdf, &QPushButton::clicked, this, [this] { exportBook(true); });
    m_excel = button(QStringLiteral("Excel"), this);
    connect(m_excel, &QPushButton::clicked, this, [this] { exportBook(false); });
    headingRow->addWidget(m_pdf);
    headingRow->addWidget(m_excel);
    bench->addLayout(headingRow);
    auto* filterRow = new QHBoxLayout;
    m_filterLine = new QLabel(this);
    m_filterLine->setObjectName(QStringLiteral("pdv-book-filter"));
    filterRow->addWidget(m_filterLine, 1);
    m_clearFilter = button(QStringLiteral("Ukloni filter"), this);
    // An empty filter means all rows. The row number matters to the "position" filter alone, so -1
    // is enough here.
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { filterRows(QString(), -1); });
    filterRow->addWidget(m_clearFilter);
    bench->addLayout(filterRow);
}

namespace {

// A read-only grid of the workbench: no row is edited, added or deleted, and the row menu offers
// none of the grid's own entries.
ZuvTableConfig readOnlyConfig(QList<ZuvTableColumn> columns)
{
    ZuvTableConfig config;
    config.columns = std::move(columns);
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    return config;
}

// Text is centred vertically in both cases; right alignment is asked for by the row count and by
// the money columns of a book.
ZuvTableColumn gridColumn(const QString& key, const QString& title, double width, bool right)
{
    ZuvTableColumn column;
    column.key = key;
    column.title = title;
    column.width = width;
    column.align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    return column;
}

// A title column of the strip: its drawn width, or what the half leaves beside the fixed ones, so
// that at the default size "Redova" is not pushed out of sight by a 600-wide title.
double stripTitleWidth(const ZuvTable* grid, double drawn, double beside)
{
    const double room = grid->contentsRect().width() - beside;
    return room > 80 ? qMin(drawn, room) : drawn;
}

// Key under which a grid row carries its place in m_shown. No column is made for it, so it is not
// displayed, yet a callback that receives just the row can find the full record again.
const QString kRowIndex = QStringLiteral("__row");

// Gives -1 when the row has no readable index. Callers pass the result on without a test of their
// own, because the methods that take a row number refuse a negative one.
int rowIndexOf(const ZuvTableRow& row)
{
    bool ok = false;
    const int index = row.value(kRowIndex).toInt(&ok);
    return ok ? index : -1;
}

} // namespace

void PdvPageWorkbench::buildRows(QVBoxLayout* bench)
{
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("pdv-book-table"));
    bench->addWidget(m_table, 1);
}

// Brings the books in line with m_state.result. The comparison is by result object, so repeated
// calls with the same object cost nothing and leave the user's book, filter and selection alone.
// The object is remembered before the books are built, so a result that fails to build is not
// tried again on the next call.
void PdvPageWorkbench::followResult()
{
    // The books follow the result object on screen.
    if (m_state.result == m_booksResult)
        return;
    m_booksResult = m_state.result;
    m_state.books.reset();
    if (m_state.result) {
        try {
            m_state.books = std::make_unique<PdvBooks>(*m_state.result);
        } catch (const ZuvError& e) {
            // The books stay null after a failure, so the code list below comes out empty and
            // showBook clears the rows and the footer.
            m_state.status = QStringLiteral("Obračun nije završen: ") + e.message();
        }
    }
    // Read before the codes are cleared, because currentBook looks up m_bookIndex in that list. If
    // the new result still has rows for this book, the user stays on it.
    const QString keep = currentBook();
    m_bookCodes.clear();
    if (m_state.books)
        for (const auto& [code, columns] : m_state.books->columnsByBook)
            if (!m_state.books->rows(code).empty())
                m_bookCodes.append(code);
    // indexOf gives -1 for a book that is no longer listed, and qMax turns that into 0, the first
    // book. With no books at all the index is also 0, and currentBook then returns an empty
    // string.
    m_bookIndex = qMax(0, int(m_bookCodes.indexOf(keep)));
    m_filter.clear();
    showBook();
}

// Recomputes everything that depends on the chosen book and filter, then redraws. Callers set
// m_bookIndex, m_filter and m_filterPosition first. Rows and footer are emptied at the start, so
// with no books or no current book the grid is drawn empty.
void PdvPageWorkbench::showBook()
{
    m_shown.clear();
    m_footer.clear();
    if (m_state.books && !currentBook().isEmpty()) {
        const QString code = currentBook();
        const auto& columns = m_state.books->columns(code);
        m_shown = pdvFilteredBookRows(m_state.books->rows(code), m_filter, m_filterPosition);
        // The book's own totals hold for the whole book only. Under a filter the footer is
        // computed from the rows left in m_shown, so it agrees with what is listed above it.
        m_footer = m_filter.isEmpty() ? m_state.books->totals(code) : pdvBookFooter(columns, m_shown);
    }
    // Compared with the book last drawn, not with the last call: changing the filter within one
    // book keeps the selection and scroll position, while another book starts at the top. The old
    // code must be compared before the next line overwrites it.
    const bool newBook = currentBook() != m_rowsBook;
    m_rowsBook = currentBook();
    fillBookList();
    fillRows(newBook);
    refreshWorkbench();
}

void PdvPageWorkbench::fillBookList()
{
    QList<ZuvTableRow> rows;
    for (const QString& code : m_bookCodes)
        rows.append(ZuvTableRow{{QStringLiteral("CODE"), code},
                                {QStringLiteral("TITLE"), PdvBooks::title(code) + QStringLiteral(" (") + code + u')'},
                                {QStringLiteral("COUNT"), QString::number(m_state.books ? m_state.books->rows(code).size() : 0)}});
    // The callbacks are kept by the grid and may run later, so they hold a guarded pointer and
    // test it before use.
    QPointer<PdvPageWorkbench> self(this);
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_bookCodes.isEmpty() ? -1 : m_bookIndex;
    // Moving the selection, a click among them, shows that book; Enter or a double click also
    // previews it.
    params.onSelectionChanged = [self](int index) {
        // The test against m_bookIndex stops a loop: showBook rebuilds this very list with
        // m_bookIndex selected, and a selection reported for that index does nothing. While the
        // page is busy the choice is ignored, so the rows under a running action stay as they are.
        if (self && index >= 0 && index != self->m_bookIndex && index < self->m_bookCodes.size() && !self->m_state.busy) {
            self->m_bookIndex = index;
            self->m_filter.clear();
            self->showBook();
        }
    };
    params.onActivate = [self](int index) {
        if (!self || self->m_state.busy || index < 0 || index >= self->m_bookCodes.size())
            return;
        // Activation may arrive for a book that is not yet shown. It is shown first, without a
        // filter, since preview works from the current book and m_shown.
        if (index != self->m_bookIndex) {
            self->m_bookIndex = index;
            self->m_filter.clear();
            self->showBook();
        }
        self->preview();
    };
    m_book->build(rows,
                  readOnlyConfig({gridColumn(QStringLiteral("TITLE"), QStringLiteral("Knjige"), stripTitleWidth(m_book, 600, 75 + 18), false),
                                  gridColumn(QStringLiteral("COUNT"), QStringLiteral("Redova"), 75, true)}),
                  params);
}

void PdvPageWorkbench::fillReportList()
{
    const QStringList codes = reportActions();
    QList<ZuvTableRow> rows;
    for (const QString& code : codes)
        rows.append(ZuvTableRow{{QStringLiteral("TITLE"), PdvPagePrints::reportTitle(code)}});
    // Keeps the remembered choice within the list. With 5 reports an index of 7 becomes 4; with
    // none the upper bound is qMax(0, -1) = 0, so qBound still gets a valid range, and the
    // selection below is -1.
    m_reportIndex = qBound(0, m_reportIndex, qMax(0, int(codes.size()) - 1));
    QPointer<PdvPageWorkbench> self(this);
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = codes.isEmpty() ? -1 : m_reportIndex;
    params.onSelectionChanged = [self](int index) {
        if (self && index >= 0 && !self->m_state.busy)
            self->m_reportIndex = index;
    };
    params.onActivate = [self](int index) {
        if (self && index >= 0 && !self->m_state.busy) {
            // Stored before opening, because the page refreshes while a report is made and
            // refreshWorkbench rebuilds this list from m_reportIndex.
            self->m_reportIndex = index;
            self->openReport(index);
        }
    };
    m_reportList->build(rows, readOnlyConfig({gridColumn(QStringLiteral("TITLE"), QStringLiteral("Pregledi obračuna"),
                                                         stripTitleWidth(m_reportList, 675, 18), false)}),
                        params);
}

// Draws m_shown into the grid. Each cell holds the display text that PdvBooks makes for its
// column, so code needing a field that is not a column, or the raw value, must go back to m_shown
// through the row index.
void PdvPageWorkbench::fillRows(bool newBook)
{
    QList<ZuvTableColumn> columns;
    QList<ZuvTableRow> rows;
    if (m_state.books && !currentBook().isEmpty()) {
        const auto& bookColumns = m_state.books->columns(currentBook());
        for (const PdvBooks::Column& c : bookColumns)
            columns.append(gridColumn(c.field, c.title, c.width, c.money));
        rows.reserve(qsizetype(m_shown.size()));
        for (size_t r = 0; r < m_shown.size(); ++r) {
            ZuvTableRow row;
            for (const PdvBooks::Column& c : bookColumns)
                row.insert(c.field, PdvBooks::display(c, m_shown[r]->find(c.field)));
            // Must be the position in m_shown at the time of this build. The two are replaced
            // together in showBook, which keeps the index valid for the menu and the double click.
            row.insert(kRowIndex, int(r));
            rows.append(row);
        }
    }
    ZuvTableConfig config = readOnlyConfig(columns);
    config.options = rowMenu();
    QPointer<PdvPageWorkbench> self(this);
    ZuvTableParams params;
    params.editable = false;
    // Within the same book the selection survives a rebuild, clamped to the new row count: row 7
    // with 3 rows left after a filter becomes row 2, and no selection (-1) becomes row 0. It is
    // read here because the build below replaces the grid's content.
    params.selectedIndex = rows.isEmpty() ? -1 : (newBook ? 0 : qBound(0, m_table->selectedIndex(), int(rows.size()) - 1));
    params.showFooter = !columns.isEmpty();
    params.footerTexts = m_footer;
    // Enter opens the row's document data.
    params.onActivate = [self](int index) {
        if (self && index >= 0 && index < int(self->m_shown.size()))
            self->showRowDetails(index, false);
    };
    // A double click opens the row's linked SEF record in the "SEF_VEZE" column, its POPDV
    // allocation in the POPDV column, else its document data.
    params.onCellDoubleTap = [self](const ZuvTableRow& row, const QString& key) {
        if (!self)
            return;
        if (key == u"SEF_VEZE")
            self->bookRowAction(QStringLiteral("SEF"), rowIndexOf(row));
        else
            self->showRowDetails(rowIndexOf(row), key == u"POPDV_STAV");
    };
    m_table->build(rows, config, params);
    // Another book starts at its top left.
    if (newBook) {
        m_table->horizontalScrollBar()->setValue(0);
        if (!rows.isEmpty())
            m_table->selectShownRow(0);
    }
}

QStringList PdvPageWorkbench::reportActions() const
{
    return PdvPagePrints::reportActions(m_state.session);
}

// QStringList::value returns an empty string for an index outside the list, so an empty result
// means that no book is shown, and callers test for that.
QString PdvPageWorkbench::currentBook() const
{
    return m_bookCodes.value(m_bookIndex);
}

// Returns -1 for a book that is not listed, which includes a book without rows, since followResult
// leaves those out.
int PdvPageWorkbench::bookRow(const QString& code) const
{
    return int(m_bookCodes.indexOf(code));
}

// The number counts the rows left by the filter, not the whole book: a book of 40 rows filtered to
// 12 reads "12 redova". With no book the title is empty and the count is 0.
QString PdvPageWorkbench::bookHeadingText() const
{
    const QString code = currentBook();
    return (code.isEmpty() ? QString() : PdvBooks::title(code)) + QStringLiteral(" · ") + QString::number(m_shown.size())
           + QStringLiteral(" redova");
}

// Puts the busy flag, the filter and the row count on the controls. PDF and Excel need at least
// one shown row, as exportBook does. The report list is rebuilt as well, since its entries depend
// on the session.
void PdvPageWorkbench::refreshWorkbench()
{
    m_heading->setText(bookHeadingText());
    m_pdf->setEnabled(!m_state.busy && !m_shown.empty());
    m_excel->setEnabled(!m_state.busy && !m_shown.empty());
    m_filterLine->setText(m_filter.isEmpty() ? QString() : QStringLiteral("Prikaz: ") + pdvBookFilterLabel(m_filter));
    m_filterLine->setVisible(!m_filter.isEmpty());
    m_clearFilter->setVisible(!m_filter.isEmpty());
    m_clearFilter->setEnabled(!m_state.busy);
    fillReportList();
    m_reportList->setEnabled(!m_state.busy);
}

// Accepts an empty filter for all rows, "position" for rows sharing the given row's POPDV
// position, and the other keys that pdvFilteredBookRows knows. Ignored while busy, because the
// shown rows must not change under a running action.
void PdvPageWorkbench::filterRows(const QString& filter, int row)
{
    if (m_state.busy || !m_state.books)
        return;
    QString position;
    if (filter == u"position") {
        if (row < 0 || row >= int(m_shown.size()))
            return;
        // The position is taken from m_shown before showBook clears it. The row number refers to
        // the rows shown now, which may already be filtered, and means nothing after the redraw.
        const ZuvValue* v = m_shown[size_t(row)]->find(u"POPDV_STAV");
        position = v && v->isText() ? v->text() : QString();
    }
    m_filter = filter;
    m_filterPosition = position;
    try {
        showBook();
    } catch (const ZuvError& e) {
        m_state.status = e.message();
    }
    m_host.refresh();
    m_table->setFocus();
}

// Builds the row menu anew for each fillRows. The labels are fixed here, but the enabled tests and
// labelFor take the row they are asked about and read the page's state at that moment.
QList<ZuvTableOption> PdvPageWorkbench::rowMenu()
{
    QPointer<PdvPageWorkbench> self(this);
    // The row's SEF mark, read from the book's own row (the grid's copy holds the shown columns).
    const auto linked = [self](const ZuvTableRow& row) {
        const int index = rowIndexOf(row);
        return self && index >= 0 && index < int(self->m_shown.size()) && pdvBookHasSef(self->m_shown[size_t(index)]);
    };
    // Trimmed display text of a field in the full record. A missing field, a stale index and a
    // closed page all give an empty string, so the tests below need to check for emptiness only.
    const auto text = [self](const ZuvTableRow& row, const char16_t* field) {
        const int index = rowIndexOf(row);
        if (!self || index < 0 || index >= int(self->m_shown.size()))
            return QString();
        const ZuvValue* v = self->m_shown[size_t(index)]->find(field);
        return v ? zuvDisplayText(*v).trimmed() : QString();
    };
    const auto idle = [self] { return self && !self->m_state.busy; };
    const auto entry = [&](const QString& label, std::function<bool(const ZuvTableRow&)> enabled,
                           std::function<QCoro::Task<void>(ZuvTableRow)> action) {
        ZuvTableOption option;
        option.label = label;
        // Each entry is refused while the page is busy, whatever its own test says. The idle test
        // comes first, so the entry's test is not run on a closed page.
        option.enabled = [idle, enabled](const ZuvTableRow& row) { return std::optional<bool>(idle() && enabled(row)); };
        option.action = std::move(action);
        return option;
    };
    const auto always = [](const ZuvTableRow&) { return true; };
    const auto filter = [self](QString f) {
        // In a coroutine lambda the captures live in the lambda object, not in the coroutine's
        // frame. This one does not suspend before it ends, so self and f are not read after the
        // lambda could be gone. An added co_await would need local copies of them first.
        return [self, f](ZuvTableRow row) -> QCoro::Task<void> {
            if (self)
                self->filterRows(f, rowIndexOf(row));
            co_return;
        };
    };
    QList<ZuvTableOption> options;
    options.append(entry(QStringLiteral("Prikaži sve redove"), always, filter(QString())));
    ZuvTableOption same = entry(QStringLiteral("Prikaži samo isti POPDV stav"),
                                [text](const ZuvTableRow& row) { return !text(row, u"POPDV_STAV").isEmpty(); }, filter(QStringLiteral("position")));
    same.labelFor = [self](const ZuvTableRow& row) -> std::optional<QString> {
        const int index = rowIndexOf(row);
        const ZuvValue* v = self && index >= 0 && index < int(self->m_shown.size()) ? self->m_shown[size_t(index)]->find(u"POPDV_STAV") : nullptr;
        return QStringLiteral("Prikaži samo redove sa POPDV stavom: ") + (v && v->isText() ? v->text() : QString());
    };
    options.append(same);
    options.append(entry(QStringLiteral("Prikaži sve redove bez POPDV stava"), always, filter(QStringLiteral("without-position"))));
    options.append(entry(QStringLiteral("Prikaži sve redove bez dodeljene veze na SEF-u"), always, filter(QStringLiteral("without-sef"))));
    for (const bool positions : {true, false})
        options.append(entry(positions ? QStringLiteral("Raspodela POPDV stavova i iznosa") : QStringLiteral("Podaci dokumenta i partnera"), always,
                             [self, positions](ZuvTableRow row) -> QCoro::Task<void> {
                                 if (self)
                                     self->showRowDetails(rowIndexOf(row), positions);
                                 // The dialog's task is started but not awaited, so the menu
                                 // action ends at once and does not wait for the dialog to close.
                                 co_return;
                             }));
    // The row's SEF record: the linked one, or a new individual record of an output book row.
    const auto rowAction = [self](QString action) {
        return [self, action](ZuvTableRow row) -> QCoro::Task<void> {
            if (self)
                self->bookRowAction(action, rowIndexOf(row));
            co_return;
        };
    };
    options.append(entry(QStringLiteral("Otvori povezanu SEF evidenciju"), linked, rowAction(QStringLiteral("SEF"))));
    // Offered when a snapshot exists, the calculation is not approved, the book is IR, PA or IO,
    // and the row has a PIB but no SEF link. For example, an IR row with an empty PIB shows the
    // entry disabled.
    options.append(entry(QStringLiteral("Pripremi pojedinačnu evidenciju na SEF-u"),
                         [self, linked, text](const ZuvTableRow& row) {
                             const QString code = self ? self->currentBook() : QString();
                             return self && self->m_state.snapshot && !self->m_state.approved && (code == u"IR" || code == u"PA" || code == u"IO")
                                    && !linked(row) && !text(row, u"PIB").isEmpty();
                         },
                         rowAction(QStringLiteral("SEND_PE"))));
    return options;
}

QString PdvPageWorkbench::workbenchHeading(const QString& code) const
{
    return m_state.session.firmName() + QStringLiteral(" · ") + m_host.fromText() + QStringLiteral(" — ") + m_host.toText() + QStringLiteral(" — ")
           + PdvBooks::title(code);
}

// Takes its arguments by value, because a coroutine's frame keeps value parameters across a
// suspension while references could dangle. The filter is read before the first suspension, and no
// member is used after one, so a page closed meanwhile does no harm to this method.
QCoro::Task<QByteArray> PdvPageWorkbench::bookPdf(QString code, QString heading, std::vector<PdvExportColumn> columns, std::vector<ZuvRecord> rows,
                                         QStringList footer)
{
    // A whole book prints in the firm's own layout; a filtered one, and the book "XX", as a table.
    if (m_filter.isEmpty() && code != u"XX") {
        QCoro::Task<QByteArray> printing = m_prints.legacyPdf(code, std::nullopt);
        const QByteArray printed = co_await std::move(printing);
        co_return printed;
    }
    // Made on a worker: a long book does not hold the screen.
    auto bytes = std::make_shared<QByteArray>();
    // The worker gets copies and a shared buffer, so nothing it uses belongs to the widget.
    // onWorker hands an exception back as the future's value; it is thrown again here so that the
    // caller's catch receives it like any other failure.
    QFuture<std::exception_ptr> step = onWorker([=] { *bytes = pdvPdf(heading, columns, rows, footer); });
    if (const std::exception_ptr failure = co_await step)
        std::rethrow_exception(failure);
    co_return *bytes;
}

// Saves the current book as PDF or Excel. Columns, rows, footer and heading are copied before the
// first wait, so the file matches the screen as it was when the button was pressed. For the book
// IR the suggested name is PDV_IR.pdf or PDV_IR.xlsx.
QCoro::Task<void> PdvPageWorkbench::exportBook(bool pdf)
{
    QPointer<PdvPageWorkbench> self(this);
    if (m_state.busy || m_shown.empty() || !m_state.books)
        co_return;
    const QString code = currentBook();
    const std::vector<PdvExportColumn> columns = pdvBookExportColumns(m_state.books->columns(code));
    const std::vector<ZuvRecord> rows = m_shown;
    const QStringList footer = m_footer;
    const QString heading = workbenchHeading(code);
    const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    // Set before the location is asked for, so a second export or a book change cannot start while
    // the user is choosing a file.
    m_state.busy = true;
    m_state.status.clear();
    m_host.refresh();
    const QString path = m_host.saveLocation(QStringLiteral("PDV_") + code + u'.' + extension,
                                      (pdf ? QStringLiteral("PDF") : QStringLiteral("Excel")) + QStringLiteral(" (*.") + extension + u')');
    if (!self)
        co_return;
    // An empty path means that no file was chosen. The work is skipped and the page goes back to
    // idle without a message.
    if (!path.isEmpty()) {
        std::exception_ptr failure;
        std::optional<QByteArray> printed;
        if (pdf) {
            try {
                QCoro::Task<QByteArray> printing = bookPdf(code, heading, columns, rows, footer);
                printed = co_await std::move(printing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
        }
        if (!failure) {
            // Written on a worker: a long book does not hold the screen.
            QFuture<std::exception_ptr> step = onWorker([=] {
                // For a PDF the bytes are already made and are just written here. For Excel
                // printed is empty, so the workbook is both built and written on the worker.
                writeZuvExportFile(path, printed ? *printed : pdvExcel(heading, columns, rows, footer));
            });
            failure = co_await step;
            if (!self)
                co_return;
        }
        if (failure)
            self->m_state.status = QStringLiteral("Izvoz nije uspeo: ") + failureText(failure);
    }
    // Reached after success, failure and a cancelled choice alike. The earlier returns happen when
    // the widget is gone, and then its state reference must not be used either.
    self->m_state.busy = false;
    self->m_host.refresh();
}

// Hands the report to the prints object and touches no member after the await, which is why it
// needs no guarded pointer. The index is checked against a fresh list, as the session decides
// which reports exist.
QCoro::Task<void> PdvPageWorkbench::openReport(int index)
{
    const QStringList codes = reportActions();
    if (m_state.busy || index < 0 || index >= codes.size())
        co_return;
    QCoro::Task<void> running = m_prints.reportAction(codes[index]);
    co_await std::move(running);
}

// Handles "SEND_PE", which prepares a new individual record, and "SEF", which opens the linked
// one. A "SEF" row without an individual record falls through to its document data. Both flags are
// set for the whole run, so no second row dialog or other page action starts in between.
QCoro::Task<void> PdvPageWorkbench::bookRowAction(QString action, int row)
{
    QPointer<PdvPageWorkbench> self(this);
    if (m_state.busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    const ZuvRecord record = m_shown[size_t(row)];
    const auto text = [&](const char16_t* field) {
        const ZuvValue* v = record->find(field);
        return v ? zuvDisplayText(*v).trimmed() : QString();
    };
    const std::optional<QDate> from = parseDate(m_host.fromText());
    const std::optional<QDate> to = parseDate(m_host.toText());
    // Left before any flag is set, so an unreadable period leaves nothing to undo.
    if (!from || !to)
        co_return;
    // The screen's other actions wait while a row's SEF dialog is open.
    m_rowDetailsOpen = true;
    m_state.busy = true;
    m_state.status.clear();
    m_host.phase(action == u"SEND_PE" ? QStringLiteral("Priprema pojedinačne evidencije…") : QStringLiteral("Otvaranje povezane evidencije…"));
    m_host.refresh();
    // Remembers which firm and period year label the request was made for; it is compared again
    // once the replies are in.
    const QString context = m_state.session.firmId() + u'|' + m_state.session.displayPosGod();
    try {
        const ZuvJsonMap period = pdvSefPeriodMap(*from, *to, std::nullopt);
        if (action == u"SEND_PE") {
            // The menu has tested this already, but approval, snapshot and link are checked again
            // on the record itself before a form opens. The exception ends in this method's own
            // catch and appears as the page's status.
            const bool linked = !(text(u"SEF_BOX").isEmpty() && text(u"SEF_ID").isEmpty() && text(u"SEF_VEZE").isEmpty());
            if (m_state.approved || !m_state.snapshot || linked)
                throw AppError(QStringLiteral("Odobren obračun ili već povezana stavka ne dozvoljava novo slanje."));
            ZuvJsonMap initial;
            initial.set(QStringLiteral("CalculationNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("DocumentNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("RelatedPartyIdentifier"), text(u"PIB"));
            const ZuvValue* tip = record->find(u"TIP");
            // A row whose TIP reads "IO" becomes Inbound; any other value, or no TIP at all,
            // becomes Outbound.
            initial.set(QStringLiteral("DocumentDirection"), tip && zuvDisplayText(*tip) == u"IO" ? QStringLiteral("Inbound") : QStringLiteral("Outbound"));
            QCoro::Task<void> opened = openPdvNewRecord(m_host.widget(), m_host.sharedApi(), m_state.session, QStringLiteral("PE"), period, initial);
            co_await std::move(opened);
        } else if (pdvIsIndividualRecord(text(u"SEF_BOX")) && !text(u"SEF_ID").isEmpty()) {
            ZuvJsonMap body = period;
            body.set(QStringLiteral("kind"), QStringLiteral("PE"));
            body.set(QStringLiteral("id"), text(u"SEF_ID"));
            body.set(QStringLiteral("part"), QStringLiteral("record"));
            body.set(QStringLiteral("refresh"), false);
            QCoro::Task<ZuvJsonMap> detail = pdvRequest(m_host.sharedApi(), QStringLiteral("sef-detail"), body);
            const ZuvJsonMap reply = co_await std::move(detail);
            ZuvJsonMap t = period;
            t.set(QStringLiteral("kind"), QStringLiteral("PE"));
            QCoro::Task<ZuvJsonMap> templ = pdvRequest(m_host.sharedApi(), QStringLiteral("sef-template"), t);
            const ZuvJsonMap fields = co_await std::move(templ);
            const ZuvJsonValue* document = reply.find(QStringLiteral("document"));
            const ZuvJsonValue* list = fields.find(QStringLiteral("fields"));
            // Both replies are checked for shape before use: the document must be a map and the
            // fields a list. Otherwise the user gets a message instead of an empty form.
            if (!document || !document->isMap() || !list || !list->isList())
                throw AppError(QStringLiteral("Server nije vratio evidenciju."));
            PdvSavedFormOptions options;
            for (const ZuvJsonValue& f : list->list()) {
                if (!f.isMap())
                    throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
                options.fields.append(f.map());
            }
            // The requests take time. If the page has closed or its session now names another firm
            // or displayPosGod, the record is dropped silently rather than shown in the wrong
            // context.
            if (self && context == m_state.session.firmId() + u'|' + m_state.session.displayPosGod()) {
                QCoro::Task<void> shown = showPdvSavedForm(m_host.widget(), zuvDesktopSession(m_state.session), document->map(), text(u"SEF_ID"), QStringLiteral("PE"),
                                                           QStringLiteral("record"), pdvJsonText(reply, "service"), options);
                co_await std::move(shown);
            }
        } else {
            QCoro::Task<void> shown = showPdvBookDetails(m_host.widget(), zuvDesktopSession(m_state.session), record, false);
            co_await std::move(shown);
        }
    } catch (...) {
        if (self) {
            m_state.status = pdvFailureText(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // Because the catch above takes every exception, failures come through here too, and the flags
    // and the phase begun earlier are all ended. The refresh comes after them so that the controls
    // are drawn enabled.
    m_rowDetailsOpen = false;
    m_state.busy = false;
    m_host.endPhase();
    m_host.refresh();
    m_table->setFocus();
}

// Opens the document data of a shown row, or its POPDV allocation when positions is true. It
// shares m_rowDetailsOpen with bookRowAction, so a second Enter or double click does nothing while
// a dialog is open.
QCoro::Task<void> PdvPageWorkbench::showRowDetails(int row, bool positions)
{
    QPointer<PdvPageWorkbench> self(this);
    // The dialog is modal; the screen's own work state stays as it is.
    if (m_state.busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    m_rowDetailsOpen = true;
    QCoro::Task<void> shown = showPdvBookDetails(m_host.widget(), zuvDesktopSession(m_state.session), m_shown[size_t(row)], positions);
    co_await std::move(shown);
    if (!self)
        co_return;
    m_rowDetailsOpen = false;
    m_table->setFocus();
}

bool PdvPageWorkbench::eventFilter(QObject* watched, QEvent* event)
{
    // The strip's titles take what their half leaves as the page is resized.
    if (event->type() == QEvent::Resize && watched == m_book)
        fillBookList();
    else if (event->type() == QEvent::Resize && watched == m_reportList)
        fillReportList();
    // The event is passed on, so the grid still handles its own resize; the rebuild above only
    // adds the new title width.
    return QWidget::eventFilter(watched, event);
}

// Shows the book in the PDF viewer as bookPdf makes it: the whole book in the firm's layout, or
// the filtered rows as a table. An empty book is refused, as for the exports.
QCoro::Task<void> PdvPageWorkbench::preview()
{
    QPointer<PdvPageWorkbench> self(this);
    if (m_state.busy || m_shown.empty() || !m_state.books || currentBook().isEmpty())
        co_return;
    const QString code = currentBook();
    const QString heading = workbenchHeading(code);
    m_state.busy = true;
    m_state.status.clear();
    m_host.refresh();
    QByteArray bytes;
    // Failures of both steps are collected here and reported once at the end. C++ allows no
    // co_await inside a catch block, so the handlers just store the exception and the flow goes on
    // outside them.
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> printing = bookPdf(code, heading, pdvBookExportColumns(m_state.books->columns(code)), m_shown, m_footer);
        bytes = co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        try {
            ZuvPdfOpenOptions options;
            options.documentStyle = true;
            // The awaited task is meant to last until the viewer is closed, so the page stays busy
            // behind it and the focus returns to the book list afterwards.
            options.waitUntilClosed = true;
            options.session = zuvDesktopSession(m_state.session);
            QCoro::Task<void> shown = ZuvPdfDialog::open(bytes, m_host.widget(), QStringLiteral("PDV_pregled.pdf"), heading, options);
            co_await std::move(shown);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (failure)
        m_state.status = QStringLiteral("Pregled nije otvoren: ") + failureText(failure);
    m_state.busy = false;
    m_host.refresh();
    m_book->setFocus();
}

} // namespace zuv
