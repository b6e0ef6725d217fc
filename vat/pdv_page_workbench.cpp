// The VAT page's workbench: the current book with its heading, totals, filter and exports, the
// report list, and a book row's details and SEF actions.

#include "vat/pdv_page.h"
#include "vat/pdv_page_parts.h"

#include "app/assets/zuv_asset_report_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/export/zuv_browse_export.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/session/zuv_device_config.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_disk_sources.h"
#include "reports/host/zuv_run_request.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "platform/zuv_desktop_services.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_ledger_changes.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_native_programs.h"
#include "vat/pdv_api.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_book_details.h"
#include "vat/pdv_position_selector.h"
#include "vat/pdv_books.h"
#include "vat/pdv_config_dialog.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_table_export.h"
#include "vat/pdv_tax_xml.h"
#include "vat/pdv_xml_dialog.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_book_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUtf8StringView>
#include <QVBoxLayout>

#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_saved_form.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <future>
#include <QScopeGuard>

namespace zuv {

using namespace pdv_page_parts;

void PdvPage::showBook()
{
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_totals->clear();
    m_shown.clear();
    m_footer.clear();
    if (!m_books || currentBook().isEmpty()) {
        refreshWorkbench();
        return;
    }
    const QString code = currentBook();
    const auto& columns = m_books->columns(code);
    m_shown = pdvFilteredBookRows(m_books->rows(code), m_filter, m_filterPosition);
    m_footer = m_filter.isEmpty() ? m_books->totals(code) : pdvBookFooter(columns, m_shown);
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

QStringList PdvPage::reportActions() const
{
    QStringList codes;
    for (const PdvReportEntry& r : kReports)
        if (QLatin1String(r.code) != QLatin1String("XML") || businessYear(m_session) <= 2026)
            codes.append(QString::fromLatin1(r.code));
    return codes;
}

QString PdvPage::currentBook() const
{
    const QTableWidgetItem* item = m_book->currentRow() >= 0 ? m_book->item(m_book->currentRow(), 0) : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

int PdvPage::bookRow(const QString& code) const
{
    for (int r = 0; r < m_book->rowCount(); ++r)
        if (m_book->item(r, 0) && m_book->item(r, 0)->data(Qt::UserRole).toString() == code)
            return r;
    return -1;
}

QString PdvPage::bookHeadingText() const
{
    const QString code = currentBook();
    return (code.isEmpty() ? QString() : PdvBooks::title(code)) + QStringLiteral(" · ") + QString::number(m_shown.size())
           + QStringLiteral(" redova");
}

void PdvPage::refreshWorkbench()
{
    m_heading->setText(bookHeadingText());
    m_pdf->setEnabled(!m_busy && !m_shown.empty());
    m_excel->setEnabled(!m_busy && !m_shown.empty());
    m_filterLine->setText(m_filter.isEmpty() ? QString() : QStringLiteral("Prikaz: ") + pdvBookFilterLabel(m_filter));
    m_filterLine->setVisible(!m_filter.isEmpty());
    m_clearFilter->setVisible(!m_filter.isEmpty());
    m_clearFilter->setEnabled(!m_busy);
    const QStringList codes = reportActions();
    if (m_reportList->count() != codes.size()) {
        m_reportList->clear();
        for (const QString& code : codes)
            for (const PdvReportEntry& r : kReports)
                if (code == QLatin1String(r.code))
                    m_reportList->addItem(QString::fromUtf8(r.title));
    }
    m_reportList->setEnabled(!m_busy);
}

void PdvPage::filterRows(const QString& filter, int row)
{
    if (m_busy || !m_books)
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
        m_status = e.message();
    }
    refresh();
    m_table->setFocus();
}

void PdvPage::rowMenu(const QPoint& at)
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
        a->setEnabled(onRow && enabled && !m_busy);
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
        a->setEnabled(onRow && !m_busy);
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
    open->setEnabled(linked && !m_busy);
    connect(open, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEF"), row); });
    const QString code = currentBook();
    QAction* prepare = menu.addAction(QStringLiteral("Pripremi pojedinačnu evidenciju na SEF-u"));
    prepare->setObjectName(QStringLiteral("pdv-row-send-pe"));
    prepare->setEnabled(onRow && !m_busy && m_snapshot && !m_approved && (code == u"IR" || code == u"PA" || code == u"IO") && !linked
                        && !blank(u"PIB"));
    connect(prepare, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEND_PE"), row); });
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

QString PdvPage::saveLocation(const QString& suggested, const QString& filter)
{
    if (m_saveLocation)
        return m_saveLocation(this, suggested, filter);
    return zuvAskSaveFileName(this, QStringLiteral("Sačuvaj"), suggested, filter);
}

QString PdvPage::workbenchHeading(const QString& code) const
{
    return m_session.firmName() + QStringLiteral(" · ") + m_from->text() + QStringLiteral(" — ") + m_to->text() + QStringLiteral(" — ")
           + PdvBooks::title(code);
}

QCoro::Task<QByteArray> PdvPage::bookPdf(QString code, QString heading, std::vector<PdvExportColumn> columns, std::vector<ZuvRecord> rows,
                                         QStringList footer)
{
    // A whole book prints in the firm's own layout; a filtered one, and the book "XX", as a table.
    if (m_filter.isEmpty() && code != u"XX") {
        QCoro::Task<QByteArray> printing = legacyPdf(code, std::nullopt);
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

QCoro::Task<void> PdvPage::exportBook(bool pdf)
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_shown.empty() || !m_books)
        co_return;
    const QString code = currentBook();
    const std::vector<PdvExportColumn> columns = pdvBookExportColumns(m_books->columns(code));
    const std::vector<ZuvRecord> rows = m_shown;
    const QStringList footer = m_footer;
    const QString heading = workbenchHeading(code);
    const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    m_busy = true;
    m_status.clear();
    refresh();
    const QString path = saveLocation(QStringLiteral("PDV_") + code + u'.' + extension,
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
            self->m_status = QStringLiteral("Izvoz nije uspeo: ") + failureText(failure);
    }
    self->m_busy = false;
    self->refresh();
}

QCoro::Task<void> PdvPage::openReport(int index)
{
    const QStringList codes = reportActions();
    if (m_busy || index < 0 || index >= codes.size())
        co_return;
    QCoro::Task<void> running = reportAction(codes[index]);
    co_await std::move(running);
}

QCoro::Task<void> PdvPage::bookRowAction(QString action, int row)
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    const ZuvRecord record = m_shown[size_t(row)];
    const auto text = [&](const char16_t* field) {
        const ZuvValue* v = record->find(field);
        return v ? zuvDisplayText(*v).trimmed() : QString();
    };
    const std::optional<QDate> from = parseDate(m_from->text());
    const std::optional<QDate> to = parseDate(m_to->text());
    if (!from || !to)
        co_return;
    // The screen's other actions wait while a row's SEF dialog is open.
    m_rowDetailsOpen = true;
    m_busy = true;
    m_status.clear();
    phase(action == u"SEND_PE" ? QStringLiteral("Priprema pojedinačne evidencije…") : QStringLiteral("Otvaranje povezane evidencije…"));
    refresh();
    const QString context = m_session.firmId() + u'|' + m_session.displayPosGod();
    try {
        const ZuvJsonMap period = pdvSefPeriodMap(*from, *to, std::nullopt);
        if (action == u"SEND_PE") {
            const bool linked = !(text(u"SEF_BOX").isEmpty() && text(u"SEF_ID").isEmpty() && text(u"SEF_VEZE").isEmpty());
            if (m_approved || !m_snapshot || linked)
                throw AppError(QStringLiteral("Odobren obračun ili već povezana stavka ne dozvoljava novo slanje."));
            ZuvJsonMap initial;
            initial.set(QStringLiteral("CalculationNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("DocumentNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("RelatedPartyIdentifier"), text(u"PIB"));
            const ZuvValue* tip = record->find(u"TIP");
            initial.set(QStringLiteral("DocumentDirection"), tip && zuvDisplayText(*tip) == u"IO" ? QStringLiteral("Inbound") : QStringLiteral("Outbound"));
            QCoro::Task<void> opened = openPdvNewRecord(this, (api(), m_api), m_session, QStringLiteral("PE"), period, initial);
            co_await std::move(opened);
        } else if (pdvIsIndividualRecord(text(u"SEF_BOX")) && !text(u"SEF_ID").isEmpty()) {
            ZuvJsonMap body = period;
            body.set(QStringLiteral("kind"), QStringLiteral("PE"));
            body.set(QStringLiteral("id"), text(u"SEF_ID"));
            body.set(QStringLiteral("part"), QStringLiteral("record"));
            body.set(QStringLiteral("refresh"), false);
            QCoro::Task<ZuvJsonMap> detail = pdvRequest((api(), m_api), QStringLiteral("sef-detail"), body);
            const ZuvJsonMap reply = co_await std::move(detail);
            ZuvJsonMap t = period;
            t.set(QStringLiteral("kind"), QStringLiteral("PE"));
            QCoro::Task<ZuvJsonMap> templ = pdvRequest((api(), m_api), QStringLiteral("sef-template"), t);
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
            if (self && context == m_session.firmId() + u'|' + m_session.displayPosGod()) {
                QCoro::Task<void> shown = showPdvSavedForm(this, zuvDesktopSession(m_session), document->map(), text(u"SEF_ID"), QStringLiteral("PE"),
                                                           QStringLiteral("record"), pdvJsonText(reply, "service"), options);
                co_await std::move(shown);
            }
        } else {
            QCoro::Task<void> shown = showPdvBookDetails(this, zuvDesktopSession(m_session), record, false);
            co_await std::move(shown);
        }
    } catch (...) {
        if (self) {
            m_status = pdvFailureText(std::current_exception());
            m_statusLabel->setText(zuvDisplay(m_status));
        }
    }
    if (!self)
        co_return;
    m_rowDetailsOpen = false;
    m_busy = false;
    endPhase();
    refresh();
    m_table->setFocus();
}

QCoro::Task<void> PdvPage::showRowDetails(int row, bool positions)
{
    QPointer<PdvPage> self(this);
    // The dialog is modal; the screen's own work state stays as it is.
    if (m_busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    m_rowDetailsOpen = true;
    QCoro::Task<void> shown = showPdvBookDetails(this, zuvDesktopSession(m_session), m_shown[size_t(row)], positions);
    co_await std::move(shown);
    if (!self)
        co_return;
    m_rowDetailsOpen = false;
    m_table->setFocus();
}

bool PdvPage::eventFilter(QObject* watched, QEvent* event)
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

QCoro::Task<void> PdvPage::preview()
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_shown.empty() || !m_books || currentBook().isEmpty())
        co_return;
    const QString code = currentBook();
    const QString heading = workbenchHeading(code);
    m_busy = true;
    m_status.clear();
    refresh();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> printing = bookPdf(code, heading, pdvBookExportColumns(m_books->columns(code)), m_shown, m_footer);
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
            options.session = zuvDesktopSession(m_session);
            QCoro::Task<void> shown = ZuvPdfDialog::open(bytes, this, QStringLiteral("PDV_pregled.pdf"), heading, options);
            co_await std::move(shown);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (failure)
        m_status = QStringLiteral("Pregled nije otvoren: ") + failureText(failure);
    m_busy = false;
    refresh();
    m_book->setFocus();
}

} // namespace zuv
