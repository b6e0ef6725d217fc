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

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

constexpr int kStripHeight = 190;
constexpr int kStripGap = 12;

} // namespace

using namespace pdv_page_helpers;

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
    m_book = new QTableWidget(0, 2, strip);
    m_book->setObjectName(QStringLiteral("pdv-book"));
    m_book->setHorizontalHeaderLabels({QStringLiteral("Knjige"), QStringLiteral("Redova")});
    m_book->setColumnWidth(0, 600);
    m_book->setColumnWidth(1, 75);
    stripGrid(m_book);
    // The counts keep their 75 and the titles take what the half leaves, so that at the default
    // size "Redova" is not pushed out of sight by a 600-wide title column.
    m_book->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_book->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_book->installEventFilter(this);
    connect(m_book, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (m_filling || row == previous)
            return;
        m_filter.clear();
        showBook();
    });
    connect(m_book, &QTableWidget::cellDoubleClicked, this, [this] { preview(); });
    benchTop->addWidget(m_book, 1);

    // The reports of the calculation: Enter or a double click opens the chosen one.
    m_reportList = new QTableWidget(0, 1, strip);
    m_reportList->setObjectName(QStringLiteral("pdv-reports"));
    m_reportList->setHorizontalHeaderLabels({QStringLiteral("Pregledi obračuna")});
    m_reportList->setColumnWidth(0, 675);
    stripGrid(m_reportList);
    connect(m_reportList, &QTableWidget::activated, this, [this](const QModelIndex& index) { openReport(index.row()); });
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
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { filterRows(QString(), -1); });
    filterRow->addWidget(m_clearFilter);
    bench->addLayout(filterRow);
}

void PdvPageWorkbench::stripGrid(QTableWidget* grid)
{
    // Read-only rows, one chosen at a time, in compact lines.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setMinimumSectionSize(grid->fontMetrics().lineSpacing() + 2);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().lineSpacing() + 2);
    grid->horizontalHeader()->setMinimumHeight(grid->fontMetrics().lineSpacing() + 4);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void PdvPageWorkbench::buildRows(QVBoxLayout* bench)
{
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("pdv-book-table"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row menu, by the mouse or the keyboard's menu key.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { rowMenu(at); });
    // Enter opens the row's document data; a double click its POPDV allocation in the POPDV column.
    m_table->installEventFilter(this);
    // A double click opens the row's linked SEF record in the "SEF_VEZE" column, its POPDV
    // allocation in the POPDV column, else its document data.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        QString field;
        if (m_state.books && !currentBook().isEmpty() && column >= 0) {
            const auto& columns = m_state.books->columns(currentBook());
            if (column < int(columns.size()))
                field = columns[size_t(column)].field;
        }
        if (field == u"SEF_VEZE")
            bookRowAction(QStringLiteral("SEF"), row);
        else
            showRowDetails(row, field == u"POPDV_STAV");
    });
    bench->addWidget(m_table, 1);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("pdv-book-totals"));
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bench->addWidget(m_totals);
}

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
            m_state.status = QStringLiteral("Obračun nije završen: ") + e.message();
        }
    }
    m_filling = true;
    const QString keep = currentBook();
    m_book->setRowCount(0);
    if (m_state.books)
        for (const auto& [code, columns] : m_state.books->columnsByBook) {
            const qsizetype count = qsizetype(m_state.books->rows(code).size());
            if (count == 0)
                continue;
            const int row = m_book->rowCount();
            m_book->insertRow(row);
            auto* title = new QTableWidgetItem(PdvBooks::title(code) + QStringLiteral(" (") + code + u')');
            title->setData(Qt::UserRole, code);
            m_book->setItem(row, 0, title);
            auto* rows = new QTableWidgetItem(QString::number(count));
            rows->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_book->setItem(row, 1, rows);
        }
    const int at = bookRow(keep);
    if (at >= 0 || m_book->rowCount() > 0)
        m_book->setCurrentCell(at >= 0 ? at : 0, 0);
    m_filling = false;
    m_filter.clear();
    showBook();
}

void PdvPageWorkbench::showBook()
{
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_totals->clear();
    m_shown.clear();
    m_footer.clear();
    if (!m_state.books || currentBook().isEmpty()) {
        refreshWorkbench();
        return;
    }
    const QString code = currentBook();
    const auto& columns = m_state.books->columns(code);
    m_shown = pdvFilteredBookRows(m_state.books->rows(code), m_filter, m_filterPosition);
    m_footer = m_filter.isEmpty() ? m_state.books->totals(code) : pdvBookFooter(columns, m_shown);
    m_table->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const PdvBooks::Column& c : columns)
        titles.append(c.title);
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setRowCount(int(m_shown.size()));
    for (int r = 0; r < int(m_shown.size()); ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            auto* item = new QTableWidgetItem(PdvBooks::display(columns[c], m_shown[r]->find(columns[c].field)));
            item->setTextAlignment(columns[c].money ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    for (int c = 0; c < int(columns.size()); ++c)
        m_table->setColumnWidth(c, columns[c].width);
    QStringList footer;
    for (int c = 0; c < int(columns.size()) && c < m_footer.size(); ++c)
        if (!m_footer[c].isEmpty())
            footer.append(c == 0 ? m_footer[c] : columns[c].title + QStringLiteral(": ") + m_footer[c]);
    m_totals->setText(footer.join(QStringLiteral("   ")));
    refreshWorkbench();
}

QStringList PdvPageWorkbench::reportActions() const
{
    return PdvPagePrints::reportActions(m_state.session);
}

QString PdvPageWorkbench::currentBook() const
{
    const QTableWidgetItem* item = m_book->currentRow() >= 0 ? m_book->item(m_book->currentRow(), 0) : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

int PdvPageWorkbench::bookRow(const QString& code) const
{
    for (int r = 0; r < m_book->rowCount(); ++r)
        if (m_book->item(r, 0) && m_book->item(r, 0)->data(Qt::UserRole).toString() == code)
            return r;
    return -1;
}

QString PdvPageWorkbench::bookHeadingText() const
{
    const QString code = currentBook();
    return (code.isEmpty() ? QString() : PdvBooks::title(code)) + QStringLiteral(" · ") + QString::number(m_shown.size())
           + QStringLiteral(" redova");
}

void PdvPageWorkbench::refreshWorkbench()
{
    m_heading->setText(bookHeadingText());
    m_pdf->setEnabled(!m_state.busy && !m_shown.empty());
    m_excel->setEnabled(!m_state.busy && !m_shown.empty());
    m_filterLine->setText(m_filter.isEmpty() ? QString() : QStringLiteral("Prikaz: ") + pdvBookFilterLabel(m_filter));
    m_filterLine->setVisible(!m_filter.isEmpty());
    m_clearFilter->setVisible(!m_filter.isEmpty());
    m_clearFilter->setEnabled(!m_state.busy);
    const QStringList codes = reportActions();
    if (m_reportList->rowCount() != codes.size()) {
        m_reportList->setRowCount(int(codes.size()));
        for (int r = 0; r < codes.size(); ++r)
            m_reportList->setItem(r, 0, new QTableWidgetItem(PdvPagePrints::reportTitle(codes[r])));
    }
    m_reportList->setEnabled(!m_state.busy);
}

void PdvPageWorkbench::filterRows(const QString& filter, int row)
{
    if (m_state.busy || !m_state.books)
        return;
    QString position;
    if (filter == u"position") {
        if (row < 0 || row >= int(m_shown.size()))
            return;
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

void PdvPageWorkbench::rowMenu(const QPoint& at)
{
    const QModelIndex index = m_table->indexAt(at);
    const int row = index.isValid() ? index.row() : m_table->currentRow();
    const bool onRow = row >= 0 && row < int(m_shown.size());
    const ZuvValue* position = onRow ? m_shown[size_t(row)]->find(u"POPDV_STAV") : nullptr;
    const QString positionText = position && position->isText() ? position->text() : QString();
    QMenu menu(m_table);
    menu.setObjectName(QStringLiteral("pdv-row-menu"));
    const auto entry = [&](const QString& text, bool enabled, const QString& filter) {
        QAction* a = menu.addAction(text);
        a->setEnabled(onRow && enabled && !m_state.busy);
        connect(a, &QAction::triggered, this, [this, filter, row] { filterRows(filter, row); });
    };
    entry(QStringLiteral("Prikaži sve redove"), true, QString());
    entry(onRow ? QStringLiteral("Prikaži samo redove sa POPDV stavom: ") + positionText
                : QStringLiteral("Prikaži samo isti POPDV stav"),
          !pdvBookBlank(position), QStringLiteral("position"));
    entry(QStringLiteral("Prikaži sve redove bez POPDV stava"), true, QStringLiteral("without-position"));
    entry(QStringLiteral("Prikaži sve redove bez dodeljene veze na SEF-u"), true, QStringLiteral("without-sef"));
    for (const bool positions : {true, false}) {
        QAction* a = menu.addAction(positions ? QStringLiteral("Raspodela POPDV stavova i iznosa") : QStringLiteral("Podaci dokumenta i partnera"));
        a->setEnabled(onRow && !m_state.busy);
        connect(a, &QAction::triggered, this, [this, row, positions] { showRowDetails(row, positions); });
    }
    // The row's SEF record: the linked one, or a new individual record of an output book row.
    const ZuvRecord shownRow = onRow ? m_shown[size_t(row)] : ZuvRecord();
    const auto blank = [&](const char16_t* field) {
        const ZuvValue* v = shownRow ? shownRow->find(field) : nullptr;
        return !v || zuvDisplayText(*v).trimmed().isEmpty();
    };
    const bool linked = onRow && !(blank(u"SEF_BOX") && blank(u"SEF_ID") && blank(u"SEF_VEZE"));
    QAction* open = menu.addAction(QStringLiteral("Otvori povezanu SEF evidenciju"));
    open->setObjectName(QStringLiteral("pdv-row-sef"));
    open->setEnabled(linked && !m_state.busy);
    connect(open, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEF"), row); });
    const QString code = currentBook();
    QAction* prepare = menu.addAction(QStringLiteral("Pripremi pojedinačnu evidenciju na SEF-u"));
    prepare->setObjectName(QStringLiteral("pdv-row-send-pe"));
    prepare->setEnabled(onRow && !m_state.busy && m_state.snapshot && !m_state.approved && (code == u"IR" || code == u"PA" || code == u"IO") && !linked
                        && !blank(u"PIB"));
    connect(prepare, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEND_PE"), row); });
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

QString PdvPageWorkbench::workbenchHeading(const QString& code) const
{
    return m_state.session.firmName() + QStringLiteral(" · ") + m_host.fromText() + QStringLiteral(" — ") + m_host.toText() + QStringLiteral(" — ")
           + PdvBooks::title(code);
}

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
    QFuture<std::exception_ptr> step = onWorker([=] { *bytes = pdvPdf(heading, columns, rows, footer); });
    if (const std::exception_ptr failure = co_await step)
        std::rethrow_exception(failure);
    co_return *bytes;
}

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
    m_state.busy = true;
    m_state.status.clear();
    m_host.refresh();
    const QString path = m_host.saveLocation(QStringLiteral("PDV_") + code + u'.' + extension,
                                      (pdf ? QStringLiteral("PDF") : QStringLiteral("Excel")) + QStringLiteral(" (*.") + extension + u')');
    if (!self)
        co_return;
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
                writeZuvExportFile(path, printed ? *printed : pdvExcel(heading, columns, rows, footer));
            });
            failure = co_await step;
            if (!self)
                co_return;
        }
        if (failure)
            self->m_state.status = QStringLiteral("Izvoz nije uspeo: ") + failureText(failure);
    }
    self->m_state.busy = false;
    self->m_host.refresh();
}

QCoro::Task<void> PdvPageWorkbench::openReport(int index)
{
    const QStringList codes = reportActions();
    if (m_state.busy || index < 0 || index >= codes.size())
        co_return;
    QCoro::Task<void> running = m_prints.reportAction(codes[index]);
    co_await std::move(running);
}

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
    if (!from || !to)
        co_return;
    // The screen's other actions wait while a row's SEF dialog is open.
    m_rowDetailsOpen = true;
    m_state.busy = true;
    m_state.status.clear();
    m_host.phase(action == u"SEND_PE" ? QStringLiteral("Priprema pojedinačne evidencije…") : QStringLiteral("Otvaranje povezane evidencije…"));
    m_host.refresh();
    const QString context = m_state.session.firmId() + u'|' + m_state.session.displayPosGod();
    try {
        const ZuvJsonMap period = pdvSefPeriodMap(*from, *to, std::nullopt);
        if (action == u"SEND_PE") {
            const bool linked = !(text(u"SEF_BOX").isEmpty() && text(u"SEF_ID").isEmpty() && text(u"SEF_VEZE").isEmpty());
            if (m_state.approved || !m_state.snapshot || linked)
                throw AppError(QStringLiteral("Odobren obračun ili već povezana stavka ne dozvoljava novo slanje."));
            ZuvJsonMap initial;
            initial.set(QStringLiteral("CalculationNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("DocumentNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("RelatedPartyIdentifier"), text(u"PIB"));
            const ZuvValue* tip = record->find(u"TIP");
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
            if (!document || !document->isMap() || !list || !list->isList())
                throw AppError(QStringLiteral("Server nije vratio evidenciju."));
            PdvSavedFormOptions options;
            for (const ZuvJsonValue& f : list->list()) {
                if (!f.isMap())
                    throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
                options.fields.append(f.map());
            }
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
    m_rowDetailsOpen = false;
    m_state.busy = false;
    m_host.endPhase();
    m_host.refresh();
    m_table->setFocus();
}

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
    if ((watched == m_table || watched == m_book) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Enter on a row opens its document data; on the book list the book's preview.
            if (watched == m_table)
                showRowDetails(m_table->currentRow(), false);
            else
                preview();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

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
