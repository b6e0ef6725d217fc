/*
 * Turns a financial list into a printed or exported report. run() drives one output from start to
 * end: it lets the page finish its edits, takes a snapshot of the source, asks for scope and
 * format where needed, then has render() build the bytes and deliver() show or save them. The
 * steps are coroutines, and the page may go away during a wait, so the shared alive flag is read
 * again before the page or its host is used. m_busy allows one output at a time, and the host is
 * told when it changes.
 */
#include "finance/code_lists/page/zuv_financial_dictionary_output.h"

#include "app/export/zuv_browse_export.h"
#include "code_lists/common/zuv_dictionary_report_collection.h"
#include "code_lists/common/zuv_dictionary_report_progress.h"
#include "code_lists/common/zuv_dictionary_report_worker.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "reports/screens/zuv_document_pdf_page.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QJsonArray>
#include <QPromise>
#include <QPushButton>

namespace zuv {

namespace {

// The financial table as the dictionary report reads it.
DictionaryReportSpecs financialReportSpecs()
{
    // Keys absent from the JSON become empty strings, false flags or empty lists, so a list
    // without a child or parent needs no special case.
    DictionaryReportSpecs specs;
    const QJsonObject table = zuvFinancialDictionarySpecs();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const QJsonObject e = it.value().toObject();
        DictionaryReportSpec spec;
        spec.title = e.value("title").toString();
        for (const QJsonValue& k : e.value("key").toArray())
            spec.key.append(k.toString());
        for (const QJsonValue& v : e.value("columns").toArray()) {
            const QJsonObject c = v.toObject();
            DictionaryReportColumn column;
            column.field = c.value("field").toString();
            column.title = c.value("title").toString();
            column.date = c.value("date").toBool();
            column.numeric = c.value("numeric").toBool();
            // Set just when the key exists: toInt() on a missing value would give 0, which could
            // not be told from a column that really asks for 0 decimals.
            if (c.contains("decimals"))
                column.decimals = c.value("decimals").toInt();
            // Without a choices object the column's choices are left untouched, which differs from
            // assigning an empty map.
            if (c.value("choices").isObject()) {
                QMap<QString, QString> choices;
                const QJsonObject o = c.value("choices").toObject();
                for (auto ch = o.constBegin(); ch != o.constEnd(); ++ch)
                    choices.insert(ch.key(), ch.value().toString());
                column.choices = choices;
            }
            spec.columns.append(column);
        }
        spec.child = e.value("child").toString();
        const QJsonObject parent = e.value("parent").toObject();
        for (auto p = parent.constBegin(); p != parent.constEnd(); ++p)
            spec.parent.append({p.key(), p.value().toString()});
        specs.insert(it.key(), spec);
    }
    return specs;
}

// A server call as the report's readers take it; a stopped output leaves the answer unread.
QFuture<QVariantMap> futureOf(QCoro::Task<QJsonObject> call)
{
    // The promise is shared with the coroutine below, whose frame keeps it alive after this
    // function has returned the future.
    auto promise = std::make_shared<QPromise<QVariantMap>>();
    promise->start();
    QFuture<QVariantMap> future = promise->future();
    // The lambda captures nothing and takes both objects as parameters. Parameters are moved into
    // the coroutine frame, whereas captures would die with the temporary lambda at the end of this
    // statement, while the call may still be waiting.
    [](std::shared_ptr<QPromise<QVariantMap>> promise, QCoro::Task<QJsonObject> call) -> QCoro::Task<> {
        try {
            const QJsonObject reply = co_await std::move(call);
            promise->addResult(reply.toVariantMap());
        } catch (...) {
            // A failed call travels through the future, so whoever reads the result gets the
            // original exception.
            promise->setException(std::current_exception());
        }
        // Reached after success and failure alike; without it a reader waiting on the future would
        // never be woken.
        promise->finish();
    }(promise, std::move(call));
    return future;
}

QJsonObject toJsonObject(const QVariantMap& map)
{
    return QJsonObject::fromVariantMap(map);
}

} // namespace

ZuvFinancialDictionaryOutputs& zuvFinancialDictionaryOutputs()
{
    // One instance for the whole process, created on first use and returned by reference, so a
    // hook set by any caller applies to later outputs until it is replaced.
    static ZuvFinancialDictionaryOutputs hooks;
    return hooks;
}

ZuvFinancialListOutput::ZuvFinancialListOutput(QWidget* page, AppSession session, std::shared_ptr<bool> alive, ZuvFinancialListOutputHost host)
    : m_page(page)
    , m_session(std::move(session))
    , m_alive(std::move(alive))
    , m_host(std::move(host))
{
}

// Answers with three states: true for the whole list, false for the current row, and no value when
// the operator backs out.
QCoro::Task<std::optional<bool>> ZuvFinancialListOutput::askScope(bool hasCurrent)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        m_page,
        [hasCurrent](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("financial-output-scope"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Obuhvat izveštaja"));
            dialog->setText(QStringLiteral("Prikazati samo aktuelni red prve tabele ili ceo šifarnik sa svim povezanim "
                                           "podacima? Ceo šifarnik obuhvata i redove skrivene filterom."));
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant(), ZuvConfirmDialog::ActionStyle::Text);
            // Without a current row this button is disabled, and the last argument goes to the
            // whole-list button instead, so exactly one of the two gets it.
            QPushButton* current = dialog->addCloseAction(QStringLiteral("Samo aktuelni red"), false,
                                                          ZuvConfirmDialog::ActionStyle::Filled, hasCurrent);
            current->setEnabled(hasCurrent);
            dialog->addCloseAction(QStringLiteral("Ceo šifarnik"), true, ZuvConfirmDialog::ActionStyle::Text, !hasCurrent);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // Tested before toBool(), because the cancel button's empty QVariant would otherwise read as
    // false and print the current row.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toBool();
}

// The answer is "xlsx", "pdf" or empty for a cancel. The same text later serves as the extension
// of the suggested file name, so the values must stay valid extensions.
QCoro::Task<QString> ZuvFinancialListOutput::askFormat()
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        m_page,
        [](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("financial-output-format"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Export"));
            dialog->addCloseAction(QStringLiteral("Excel"), QStringLiteral("xlsx"), ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->addCloseAction(QStringLiteral("PDF"), QStringLiteral("pdf"), ZuvConfirmDialog::ActionStyle::Text);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant(), ZuvConfirmDialog::ActionStyle::Text);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && !answer.isNull() ? answer.toString() : QString();
}

void ZuvFinancialListOutput::finish()
{
    // Cleared before the host is notified, so a host that reads the state in changed() already
    // sees the output as idle.
    m_busy = false;
    m_host.changed();
}

// Every way out after m_busy is set must go through finish() while the page lives, or later
// outputs would be refused by the check below.
QCoro::Task<> ZuvFinancialListOutput::run(bool print)
{
    if (m_busy)
        co_return;
    // A local copy of the flag: after a wait this object may be gone, and then m_alive could not
    // be read either.
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    m_host.changed();
    try {
        QCoro::Task<bool> finishing = m_host.finishEdits();
        // A row that cannot be stored keeps its editing: the output ends without a word.
        if (!co_await std::move(finishing) || !*alive) {
            if (*alive)
                finish();
            co_return;
        }
        // Taken after the edits are finished, so the snapshot can hold what was just stored.
        const ZuvFinancialListSource source = m_host.source();
        bool whole = false;
        bool go = true;
        // A one-panel source is not asked for a scope; whole stays false and render() takes the
        // rows shown.
        if (!source.onePanel) {
            QCoro::Task<std::optional<bool>> asking = askScope(source.current.has_value());
            const std::optional<bool> scope = co_await std::move(asking);
            go = scope.has_value();
            whole = scope.value_or(false);
        }
        // Printing keeps this default and skips the format question.
        QString format = QStringLiteral("pdf");
        if (go && *alive && !print) {
            QCoro::Task<QString> choosing = askFormat();
            format = co_await std::move(choosing);
            go = !format.isEmpty();
        }
        // Covers a cancel in either dialog as well as a page that vanished; in the second case
        // nothing of this object is touched.
        if (!go || !*alive) {
            if (*alive)
                finish();
            co_return;
        }
        const bool xlsx = format == u"xlsx";
        // A single work order gets the singular title. For "radni_nalozi" with the current row it
        // is "Radni nalog", with the whole list it is the source's own title.
        const QString title = source.entity == u"radni_nalozi" && !whole ? QStringLiteral("Radni nalog") : source.title;
        const QString reportTitle
            = title + QStringLiteral(" — ") + m_session.displayFirmName() + QStringLiteral(" / ") + m_session.displayPosGod();
        QCoro::Task<std::optional<QByteArray>> rendering = render(source, whole, xlsx, print, reportTitle);
        const std::optional<QByteArray> bytes = co_await std::move(rendering);
        if (bytes && *alive) {
            QCoro::Task<> delivering = deliver(*bytes, source.entity, format, print, reportTitle);
            co_await std::move(delivering);
        }
    } catch (const std::exception& e) {
        // After the message the flow continues to finish() below, so an error does not leave the
        // output busy.
        if (*alive)
            m_host.message(zuvErrorText(e));
    }
    if (!*alive)
        co_return;
    finish();
    // The panels took no input meanwhile: the keys go back to the list.
    m_host.returnFocus();
}

// The rows of the chosen scope collected with their child lists and rendered, under the progress
// dialog; none when cancelled.
QCoro::Task<std::optional<QByteArray>> ZuvFinancialListOutput::render(ZuvFinancialListSource source, bool whole, bool xlsx, bool print,
                                                                      QString reportTitle)
{
    // The needed fields are copied to locals so that the job's [=] takes copies of them. The job
    // uses no member, so it does not depend on this object while it runs.
    const bool onePanel = source.onePanel;
    const QList<QVariantMap> shown = source.shown;
    const std::optional<QVariantMap> current = source.current;
    const QString entity = source.entity;
    const QVariantMap parent = source.parent;
    // The output's own client: the page's loads go on beside it.
    const ZuvFinancialApi api(m_session);
    // Each query becomes a "list" request; the lookup below goes to reportGoods instead. Both
    // adapt the client's JSON calls to the futures of variant maps that the report code takes.
    const DictionaryReportCall read = [api](const QVariantMap& query) {
        return futureOf(api.request(QStringLiteral("list"), toJsonObject(query)));
    };
    const DictionaryReportCall lookup = [api](const QVariantMap& query) {
        return futureOf(api.reportGoods(toJsonObject(query)));
    };
    // A coroutine lambda reads its captures from the function object, so that object has to
    // outlive the run; it is moved into the progress call below for that.
    std::function<QCoro::Task<QByteArray>(DictionaryReportTask&)> job =
        [=](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        task.update(QStringLiteral("Učitavanje podataka"));
        QList<QVariantMap> rows;
        // Three sources of rows: those the page already shows, a fresh read of the whole list
        // under its parent, or the one current row. If the scope is the current row and there is
        // none, rows stays empty.
        if (onePanel) {
            rows = shown;
        } else if (whole) {
            QCoro::Task<QList<QVariantMap>> reading = readDictionaryReportRows(entity, parent, read, task);
            rows = co_await std::move(reading);
        } else if (current) {
            rows.append(*current);
        }
        task.check();
        // Rows taken over from the page are counted here; the whole-list read is given the task
        // itself.
        if (onePanel)
            task.addRows(rows.size());
        // Stops before collecting, so an empty scope ends with this text instead of a report
        // without data.
        if (rows.isEmpty())
            throw AppError(QStringLiteral("Nema podataka za izabrani obuhvat izveštaja."));
        // Adds the child lists to the chosen rows, following the child and parent entries of the
        // converted table.
        QCoro::Task<QList<DictionaryReportGroup>> collecting
            = collectDictionaryReport(entity, read, lookup, rows, task, financialReportSpecs());
        const QList<DictionaryReportGroup> groups = co_await std::move(collecting);
        // Progress starts again at 0, now out of the number of groups: 12 groups give 0 of 12.
        task.update(xlsx ? QStringLiteral("Formiranje Excel fajla") : QStringLiteral("Formiranje PDF-a"), {}, 0,
                    int(groups.size()));
        // The font is loaded here and handed to the worker as plain bytes, for Excel as well as
        // for PDF.
        QCoro::Task<QByteArray> font = dictionaryReportFontBytes(task);
        const QByteArray fontBytes = co_await std::move(font);
        QCoro::Task<QByteArray> rendering = renderDictionaryReportInWorker(xlsx, fontBytes, groups, task, reportTitle);
        co_return co_await std::move(rendering);
    };
    QCoro::Task<std::optional<QByteArray>> running = showDictionaryReportProgress<QByteArray>(m_page, {}, print, std::move(job), {});
    co_return co_await std::move(running);
}

// A printed list goes to the viewer, an exported one into the file the operator names.
QCoro::Task<> ZuvFinancialListOutput::deliver(QByteArray bytes, QString entity, QString format, bool print, QString reportTitle)
{
    // Copied for the same reason as in run(): the save dialog may outlast the page.
    const std::shared_ptr<bool> alive = m_alive;
    const bool xlsx = format == u"xlsx";
    const ZuvFinancialDictionaryOutputs& hooks = zuvFinancialDictionaryOutputs();
    if (print) {
        const QString fileName = zuvDocumentPdfFileName(reportTitle);
        // A hook, when set, takes the place of the built-in viewer, and gets the file name as well
        // as the title.
        if (hooks.showPdf) {
            QCoro::Task<> showing = hooks.showPdf(m_page, bytes, fileName, reportTitle);
            co_await std::move(showing);
        } else {
            QCoro::Task<> showing = showZuvDocumentPdf(m_page, m_session, bytes, reportTitle);
            co_await std::move(showing);
        }
        co_return;
    }
    // Entity and format make the name, for example "kurs.xlsx" or "kurs.pdf".
    const QString suggested = entity + u'.' + format;
    const QString chosen = hooks.saveLocation ? hooks.saveLocation(m_page, suggested, xlsx)
                                              : zuvAskSaveFileName(m_page, QString(), suggested,
                                                                   xlsx ? QStringLiteral("Excel (*.xlsx)") : QStringLiteral("PDF (*.pdf)"));
    // An empty name means no file was chosen, and nothing is written; the same holds if the page
    // went away while the dialog was open.
    if (!chosen.isEmpty() && *alive)
        writeZuvExportFile(zuvExportTargetPath(chosen, xlsx), bytes);
}

} // namespace zuv
