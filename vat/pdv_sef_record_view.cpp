/*
 * Provides the shared steps for showing SEF data: a request run on a worker thread, content hosted
 * in a resizable dialog, and rows rendered as a read-only grid or as a PDF. Grid and PDF take the
 * same column list and pass each value through the same cell function, so their text agrees. The
 * record view at the end joins these pieces: it flattens a JSON document into rows, shows them and
 * prints those same rows on demand. The dialog functions are coroutines that complete after the
 * dialog closes, so a caller can await them in sequence.
 */
#include "vat/pdv_sef_record_view.h"

#include "legacy/interpreter/zuv_value.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_api.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_sef_records.h"
#include "vat/books/pdv_table_export.h"
#include "vat/pdv_workflow_text.h"

#include <qcoro/qcorofuture.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

// The worker writes into a shared map that its closure co-owns, so the target stays alive even if
// this coroutine is destroyed while waiting. A failure comes back as an exception pointer and is
// rethrown here, in the awaiting coroutine.
QCoro::Task<ZuvJsonMap> pdvRequest(std::shared_ptr<PdvApi> api, QString action, ZuvJsonMap body)
{
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step =
        pdvOnWorker(*QThreadPool::globalInstance(), [api, action, body, reply] { *reply = api->request(action, body); });
    const std::exception_ptr failure = co_await step;
    // Must precede the read of the reply: after a failure the map is still empty and would pass
    // for an empty answer.
    if (failure)
        std::rethrow_exception(failure);
    co_return *reply;
}

QCoro::Task<void> pdvShowSefDialog(QWidget* context, ZuvDesktopSession session, QString geometryId, QSizeF initialSize, bool outsideCloses,
                                   std::function<QWidget*(QWidget* parent, std::function<void()> close)> content)
{
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = std::move(geometryId);
    frame.initialSize = initialSize;
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    frame.edgeResize = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, content](ZuvDialogSurface* s) {
            // Content may keep the close callback longer than the surface lives; the guard turns a
            // late call into a no-op.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [content, guard](QWidget* parent) {
                return content(parent, [guard] {
                    if (guard)
                        guard->finish();
                });
            });
        },
        ZuvDialogOptions{outsideCloses, true, std::nullopt, true, std::nullopt});
    // The dialog's result value is dropped; awaiting it only holds the caller until the dialog has
    // closed.
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await std::move(closed);
}

QCoro::Task<void> pdvShowSefPdf(QWidget* context, ZuvDesktopSession session, QByteArray pdf, QString fileName, QString title)
{
    ZuvPdfOpenOptions options;
    options.session = std::move(session);
    options.documentStyle = true;
    options.waitUntilClosed = true;
    QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, context, fileName, title, options);
    co_await std::move(shown);
}

// A missing key and a JSON null both give an empty cell, so a column's display function is never
// called without a value. Columns with no display function fall back to pdvValueText.
QString pdvGridCell(const PdvGridColumn& column, const ZuvJsonMap& row)
{
    const ZuvJsonValue* v = row.find(column.key);
    if (!v || v->isNull())
        return QString();
    return column.display ? column.display(*v) : pdvValueText(v);
}

// Takes the parameters by value, so the caller's other settings, such as the selected row, are
// kept while the override below stays local.
void pdvFillTable(ZuvTable* grid, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows,
                  ZuvTableParams params)
{
    ZuvTableConfig config;
    for (const PdvGridColumn& c : columns) {
        ZuvTableColumn shown;
        shown.key = c.key;
        shown.title = c.title;
        shown.width = c.width;
        shown.align = (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        config.columns.append(shown);
    }
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    QList<ZuvTableRow> shownRows;
    shownRows.reserve(rows.size());
    for (const ZuvJsonMap& row : rows) {
        ZuvTableRow r;
        // Cells receive finished display text, not the raw JSON value.
        for (const PdvGridColumn& c : columns)
            r.insert(c.key, pdvGridCell(c, row));
        shownRows.append(r);
    }
    // Set after the caller's values, so no caller can make this grid editable.
    params.editable = false;
    grid->build(shownRows, config, params);
}

// The parent owns the returned table through Qt; callers must not delete it separately.
ZuvTable* pdvReadOnlyTable(QWidget* parent, const QString& name, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows)
{
    auto* grid = new ZuvTable(parent);
    grid->setObjectName(name);
    ZuvTableParams params;
    params.selectedIndex = 0; // the first row highlighted
    pdvFillTable(grid, columns, rows, params);
    return grid;
}

QByteArray pdvGridPdf(const QString& title, const std::vector<PdvGridColumn>& columns, const QList<ZuvJsonMap>& rows)
{
    std::vector<PdvExportColumn> exported;
    // The last member stays empty because pdvGridCell has already formatted the text put into the
    // records below.
    for (const PdvGridColumn& c : columns)
        exported.push_back({c.key, c.title, c.width, c.right, {}});
    std::vector<ZuvRecord> records;
    records.reserve(size_t(rows.size()));
    for (const ZuvJsonMap& row : rows) {
        std::vector<ZuvRecordData::Field> fields;
        for (const PdvGridColumn& c : columns)
            fields.emplace_back(c.key, ZuvValue(pdvGridCell(c, row)));
        records.push_back(std::make_shared<ZuvRecordData>(std::move(fields)));
    }
    return pdvPdf(title, exported, records, {});
}

namespace {

class PdvRecordView : public QWidget
{
public:
    // The document is read only while the rows are being built, so the reference need not outlive
    // construction. Use m_title from here on, since title has been moved from.
    PdvRecordView(ZuvDesktopSession session, QString title, const ZuvJsonValue& document, std::function<void()> close, QWidget* parent)
        : QWidget(parent)
        , m_session(std::move(session))
        , m_title(std::move(title))
        , m_rows(pdvFlatten(document))
    {
        setObjectName(QStringLiteral("pdv-sef-record"));
        auto* column = new QVBoxLayout(this);
        auto* heading = new QLabel(m_title, this);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setObjectName(QStringLiteral("pdv-sef-record-title"));
        column->addWidget(heading);
        m_grid = pdvReadOnlyTable(this, QStringLiteral("pdv-sef-record-fields"), columns(), m_rows);
        column->addWidget(m_grid, 1);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("pdv-sef-record-status"));
        m_status->setWordWrap(true);
        column->addWidget(m_status);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* pdf = new QPushButton(QStringLiteral("PDF"), this);
        auto* closeButton = new QPushButton(QStringLiteral("Zatvori"), this);
        for (QPushButton* b : {pdf, closeButton}) {
            b->setAutoDefault(true);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        // The returned task is not awaited; showPdf catches its own exceptions, so a failure still
        // reaches the status label.
        connect(pdf, &QPushButton::clicked, this, [this] { showPdf(); });
        connect(closeButton, &QPushButton::clicked, this, std::move(close));
        setFocusProxy(m_grid);
    }

    // Used for both grid and PDF. The keys must match those in the flattened rows: pdvGridCell
    // would show a mismatch as blank cells, not as an error.
    static std::vector<PdvGridColumn> columns()
    {
        return {{QStringLiteral("FIELD"), QStringLiteral("Polje"), 560, false, {}},
                {QStringLiteral("VALUE"), QStringLiteral("Vrednost"), 400, false, {}}};
    }

private:
    QCoro::Task<void> showPdf()
    {
        // The view can be destroyed while the PDF is open, so the handler checks this pointer
        // before touching the label.
        QPointer<PdvRecordView> self(this);
        // Removes the message of an earlier failed attempt before trying again.
        m_status->clear();
        try {
            QCoro::Task<void> shown = pdvShowSefPdf(this, m_session, pdvGridPdf(m_title, columns(), m_rows), QStringLiteral("PDV_SEF_pregled.pdf"), m_title);
            co_await std::move(shown);
        } catch (...) {
            // Shown, not swallowed: the list stays open.
            if (self)
                m_status->setText(QStringLiteral("PDF nije napravljen: ") + pdvFailureText(std::current_exception()));
        }
    }

    ZuvDesktopSession m_session;
    QString m_title;
    // Kept after the grid is filled, because each PDF is built from these rows.
    QList<ZuvJsonMap> m_rows;
    ZuvTable* m_grid = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace

QCoro::Task<void> showPdvRecord(QWidget* context, ZuvDesktopSession session, QString title, ZuvJsonValue document)
{
    // Copies of the content function share this one document instead of each duplicating it.
    auto held = std::make_shared<ZuvJsonValue>(std::move(document));
    QCoro::Task<void> shown = pdvShowSefDialog(context, session, QStringLiteral("pdv-sef-record"), QSizeF(1100, 750), true,
                                               [session, title, held](QWidget* parent, std::function<void()> close) {
                                                   return new PdvRecordView(session, title, *held, std::move(close), parent);
                                               });
    co_await std::move(shown);
}

} // namespace zuv
