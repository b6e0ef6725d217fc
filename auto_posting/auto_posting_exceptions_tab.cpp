/*
 * Shows the partners a firm keeps out of automatic posting, stores changes to that list and
 * gathers one partner's documents for viewing. The settings record is the shared state: the table
 * is rebuilt from it, and each change goes out as a complete new list through saveExceptions(),
 * the host's run() and saveNow(), which then reads the record back. Partners are compared by
 * autoPostingPartnerKey(), in the list as well as in the documents. The table exists only after
 * the first show, so earlier redraws have no effect and showEvent() does the first fill.
 */
#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_rows.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "erac/register/erac_repository.h"
#include "erac/window/erac_detail_dialog.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// `revision` must come from the same record as `values`, so that the save names the state the
// values were taken from.
ZuvRecord settingsSaveArguments(const QVariant& revision, QVariantMap values)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("scope"), QStringLiteral("FIRM"));
    arguments.insert(QStringLiteral("section"), QStringLiteral("OTHER"));
    arguments.insert(QStringLiteral("revision"), revision);
    arguments.insert(QStringLiteral("values"), values);
    return autoPostingRecord(arguments);
}

ZuvRecord offsetArguments(qint64 offset)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("offset"), offset);
    return autoPostingRecord(arguments);
}

ZuvRecord refreshArguments()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("refresh"), true);
    return autoPostingRecord(arguments);
}

// The OTHER section's values of the firm's settings, with the new exception list in them.
QVariantMap otherValues(const QVariantMap& record, const QList<QVariantMap>& exceptions)
{
    // The section is copied whole so that its other settings travel with the save unchanged. If
    // the firm has no OTHER section, the map starts empty and ends up holding the exception list
    // alone.
    QVariantMap values;
    for (const QVariantMap& section : autoPostingRows(record.value(QStringLiteral("firm")).toMap().value(QStringLiteral("rules")))) {
        if (section.value(QStringLiteral("section")).toString() == u"OTHER") {
            values = section.value(QStringLiteral("values")).toMap();
            break;
        }
    }
    QVariantList list;
    for (const QVariantMap& entry : exceptions)
        list.append(entry);
    // insert() replaces the old list under this key. Deleting the last partner therefore sends an
    // empty list, not a missing key.
    values.insert(QStringLiteral("separate_partners"), list);
    return values;
}

// `partnerKey` must already be in the form autoPostingPartnerKey() returns, since only the row's
// side is converted here. The item becomes a document row first because the partner number is read
// from the row, not from the raw item.
QList<QVariantMap> rowsOf(const QVariantMap& answer, const QString& source, const QString& partnerKey)
{
    QList<QVariantMap> rows;
    for (const QVariantMap& item : autoPostingRows(answer.value(QStringLiteral("items")))) {
        const QVariantMap row = AutoPostingApp::documentRow(item, source);
        if (autoPostingPartnerKey(row.value(QStringLiteral("pib"))) == partnerKey)
            rows.append(row);
    }
    return rows;
}

// Rebuilds the register row from the document's raw data. The three inserts overwrite whatever
// `raw` holds under those names, so the row's own id and `eserv` win, and the direction is fixed
// because the rows come from the "IN" list.
EracRow invoiceOf(const QVariantMap& row)
{
    QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    raw.insert(QStringLiteral("DIRECTION"), QStringLiteral("IN"));
    raw.insert(QStringLiteral("INVOICE_ID"), row.value(QStringLiteral("id")));
    raw.insert(QStringLiteral("ESERV"), row.value(QStringLiteral("eserv")));
    return EracRow::fromJson(raw);
}

} // namespace

AutoPostingExceptionsTab::AutoPostingExceptionsTab(AppSession session, QString source, AutoPostingTabHost host, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_source(std::move(source))
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("autoPostingExceptionsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    // `m_table` is still null here, so this returns without building anything.
    redraw();
}

// The selection is dropped because the old index could point at a different partner in the new
// list.
void AutoPostingExceptionsTab::setSettings(const QVariantMap& record)
{
    m_record = record;
    m_selected = -1;
    redraw();
}

// Reads the effective settings, while otherValues() takes the rest of the section from the firm's
// own rules. A missing level yields an empty map, so the chain needs no checks before the first
// setSettings().
QList<QVariantMap> AutoPostingExceptionsTab::exceptions() const
{
    return autoPostingRows(
        m_record.value(QStringLiteral("effective")).toMap().value(QStringLiteral("OTHER")).toMap().value(QStringLiteral("separate_partners")));
}

// `exceptions` is the entire list to store, not a change to it. The action holds its own copy and
// stays in this coroutine's frame until the host's run() has finished, so it does not depend on
// the caller's list.
QCoro::Task<void> AutoPostingExceptionsTab::saveExceptions(QList<QVariantMap> exceptions)
{
    const AutoPostingTabHost::Action saving = [this, exceptions]() { return saveNow(exceptions); };
    co_await m_host.run(saving);
}

QCoro::Task<void> AutoPostingExceptionsTab::saveNow(QList<QVariantMap> exceptions)
{
    // The tab may be destroyed while a call below is suspended; the guard tells this apart
    // afterwards.
    const QPointer<QObject> guard(this);
    // A record without the flag gives an invalid QVariant, which does not equal true, so the save
    // is refused before any request is made. The exception travels through the task to whoever
    // awaits it.
    if (m_record.value(QStringLiteral("can_save_firm")) != QVariant(true))
        throw AppError(QStringLiteral("Nema prava za izmenu izuzetaka firme."));
    const AutoPostingRepository repo(m_session, m_source);
    const ZuvRecord arguments = settingsSaveArguments(m_record.value(QStringLiteral("firm")).toMap().value(QStringLiteral("revision")),
                                                      otherValues(m_record, exceptions));
    // The read must come after the save: it brings the stored list and the revision that the next
    // save has to send. If either call throws, the record and the table stay as they were.
    co_await repo.call(QStringLiteral("settings/save"), arguments);
    const ZuvRecord refresh = refreshArguments();
    const ZuvRecord read = co_await repo.call(QStringLiteral("settings/read"), refresh);
    const QVariantMap fresh = autoPostingMap(read);
    // The settings are already stored at this point; only the update of the destroyed tab is
    // skipped.
    if (!guard)
        co_return;
    m_record = fresh;
    m_selected = -1;
    redraw();
    // Called last, when the record and the table already show the new state, and no member is
    // touched after it. The callback is optional.
    if (m_host.changed)
        m_host.changed();
}

// Accepts the same two sources as excludePartner(), which does not look at the right itself;
// saveNow() does.
bool AutoPostingExceptionsTab::canExclude(const QVariantMap& row) const
{
    const QString source = row.value(QStringLiteral("source")).toString();
    return (source == u"SEF" || source == u"FISK") && m_record.value(QStringLiteral("can_save_firm")) == QVariant(true);
}

// A row from another source, or one whose partner number gives an empty key, ends here without a
// message. Otherwise the old entries of the partner are left out and a new one is appended: with
// A, B, C in the list, excluding a row of A stores B, C, A.
QCoro::Task<void> AutoPostingExceptionsTab::excludePartner(QVariantMap row)
{
    const QString source = row.value(QStringLiteral("source")).toString();
    const QString key = autoPostingPartnerKey(row.value(QStringLiteral("pib")).toString().trimmed());
    if ((source != u"SEF" && source != u"FISK") || key.isEmpty())
        co_return;
    QList<QVariantMap> list;
    for (const QVariantMap& entry : exceptions()) {
        if (autoPostingPartnerKey(entry.value(QStringLiteral("pib"))) != key)
            list.append(entry);
    }
    QVariantMap added;
    // The key is stored, not the text of the row, so later comparisons start from the normalised
    // form.
    added.insert(QStringLiteral("pib"), key);
    added.insert(QStringLiteral("name"), postingPartnerName(row));
    list.append(added);
    co_await saveExceptions(list);
}

QCoro::Task<QList<QVariantMap>> AutoPostingExceptionsTab::exceptionDocuments(QString partnerKey) const
{
    // Each source only for an operator who works with it: e-invoices with "e", receipts with "x".
    QList<QVariantMap> rows;
    if (m_session.operApl.contains(u'e')) {
        const EracRepository register_(m_session);
        const QList<EracRow> invoices = co_await register_.list(QStringLiteral("IN"), true);
        rows = rowsOf(AutoPostingApp::registerItems(invoices, true), QStringLiteral("SEF"), partnerKey);
    }
    if (!m_session.operApl.contains(u'x'))
        co_return rows;
    const AutoPostingRepository receipts(m_session, QStringLiteral("FISK"));
    qint64 offset = 0;
    // Pages are filtered one by one, so a page without a row of this partner does not end the
    // loop; only the end of the data does.
    for (;;) {
        const ZuvRecord arguments = offsetArguments(offset);
        const ZuvRecord page = co_await receipts.call(QStringLiteral("documents"), arguments);
        const QVariantMap answer = autoPostingMap(page);
        rows += rowsOf(answer, QStringLiteral("FISK"), partnerKey);
        // A missing `next_offset` counts as no progress. The loop goes on only while `has_more` is
        // true and the offset grows: from 0 with next 100 it continues at 100, but a second answer
        // of 100 stops it, which prevents endless requests for the same page.
        const qint64 next = answer.contains(QStringLiteral("next_offset")) ? answer.value(QStringLiteral("next_offset")).toLongLong() : offset;
        if (answer.value(QStringLiteral("has_more")) != QVariant(true) || next <= offset)
            break;
        offset = next;
    }
    co_return rows;
}

QCoro::Task<void> AutoPostingExceptionsTab::openException(int index)
{
    // The list is copied before the wait, so `index` and the title keep referring to the partner
    // that was activated even if the settings change meanwhile. An index of -1 or past the end
    // opens nothing.
    const QList<QVariantMap> list = exceptions();
    if (m_host.busy() || index < 0 || index >= list.size())
        co_return;
    const QPointer<QObject> guard(this);
    const QVariantMap exception = list.at(index);
    QList<QVariantMap> rows;
    try {
        const QString key = autoPostingPartnerKey(exception.value(QStringLiteral("pib")));
        rows = co_await exceptionDocuments(key);
    } catch (const std::exception&) {
        // A list that could not be gathered opens nothing.
        co_return;
    }
    if (!guard)
        co_return;
    showDocuments(rows, exception.value(QStringLiteral("name")).toString() + QStringLiteral(" (")
                            + exception.value(QStringLiteral("pib")).toString() + u')');
}

void AutoPostingExceptionsTab::showDocuments(const QList<QVariantMap>& rows, const QString& title)
{
    const AppSession session = m_session;
    showZuvDialog(this, [&](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("autoPostingExceptionDocuments"));
        dialog->setKeyboardActions(false);
        dialog->setTitle(title);
        auto* table = new ZuvTable(dialog);
        table->setFixedSize(850, 450);
        QList<ZuvTableRow> shown;
        for (const QVariantMap& row : rows)
            shown.append(ZuvTableRow(row));
        ZuvTableConfig config;
        config.rowActions = {};
        config.columns = {autoPostingColumn("document", "Dokument", 200), autoPostingColumn("date", "Datum", 110, true),
                          autoPostingColumn("partner", "Partner", 300), autoPostingColumn("pib", "PIB[:JBKJS]", 160), autoPostingColumn("origin", "Izvor", 110)};
        ZuvTableParams params;
        params.editable = false;
        params.selectedIndex = 0;
        params.showFooter = true;
        // The handler holds copies of the rows and the session and calls a static method, so
        // opening a document needs nothing from the tab. `shown` was filled in the order of
        // `rows`, so the index fits both.
        params.onActivate = [table, rows, session](int index) {
            if (index >= 0 && index < rows.size())
                openDocument(table, session, rows.at(index));
        };
        table->build(std::move(shown), std::move(config), std::move(params));
        dialog->setContent(table);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, false);
        dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
        return dialog;
    });
}

// Session and row are taken by value, because the coroutine outlives the handler that starts it.
// Every source other than FISK is treated as an e-invoice.
QCoro::Task<void> AutoPostingExceptionsTab::openDocument(QWidget* context, AppSession session, QVariantMap row)
{
    if (row.value(QStringLiteral("source")).toString() == u"FISK") {
        // A receipt is never an e-invoice: it opens in the receipt dialog, found by its PFR number
        // (the document's id); the session and row live in this frame while it is open.
        QVariantMap which = row.value(QStringLiteral("raw")).toMap();
        // Replaces any `pfr` in the raw data, so the receipt is looked up by the id shown in the
        // list.
        which.insert(QStringLiteral("pfr"), row.value(QStringLiteral("id")));
        const QJsonObject receipt = QJsonObject::fromVariantMap(which);
        co_await showStoredFiskReceipt(context, session, receipt);
        co_return;
    }
    // Both locals stay in the coroutine's frame until the awaited dialog is done, so they remain
    // valid if it refers to them.
    const EracRepository repository(session);
    const EracRow invoice = invoiceOf(row);
    co_await showEracDetailDialog(context, repository, invoice);
}

void AutoPostingExceptionsTab::redraw()
{
    buildTable();
}

void AutoPostingExceptionsTab::showEvent(QShowEvent* event)
{
    // `m_table` is assigned nowhere else. The first fill uses whatever record has been set by
    // then, including one that arrived while the tab was hidden.
    if (autoPostingMakeGrid(this, m_table))
        buildTable();
    QWidget::showEvent(event);
}

void AutoPostingExceptionsTab::buildTable()
{
    if (!m_table)
        return;
    QList<ZuvTableRow> rows;
    for (const QVariantMap& entry : exceptions())
        rows.append(ZuvTableRow(entry));
    ZuvTableConfig config;
    config.columns = {autoPostingColumn("pib", "PIB[:JBKJS]", 200), autoPostingColumn("name", "Naziv partnera", 420)};
    // Evaluated once per build: a change in the host's busy state reaches the table only through
    // another redraw(). A host without a `busy` callback counts as idle.
    config.allowDelete = !(m_host.busy && m_host.busy()) && m_record.value(QStringLiteral("can_save_firm")) == QVariant(true);
    config.rowEditable = [](const ZuvTableRow&) -> std::optional<bool> { return true; };
    ZuvTableParams params;
    params.editable = false;
    params.showActions = true;
    params.showFooter = true;
    params.selectedIndex = m_selected;
    // Remembered so that a rebuild with the same record keeps the operator's row; a new record
    // resets it to -1.
    params.onSelectionChanged = [this](int index) { m_selected = index; };
    params.onActivate = [this](int index) { openException(index); };
    // Finishes at once and stores nothing: the list changes only through deleting a row or
    // excludePartner().
    params.onSaveRow = [](ZuvTableRow, ZuvTableRow) -> QCoro::Task<void> { co_return; };
    params.onDeleteRow = [this](ZuvTableRow row) -> QCoro::Task<void> {
        // Every entry of that partner goes.
        const QString key = autoPostingPartnerKey(row.toMap().value(QStringLiteral("pib")));
        QList<QVariantMap> rest;
        for (const QVariantMap& entry : exceptions()) {
            if (autoPostingPartnerKey(entry.value(QStringLiteral("pib"))) != key)
                rest.append(entry);
        }
        // The lambda is not a coroutine itself but passes on the task of saveExceptions(), which
        // owns its copy of `rest`. The task therefore does not rely on this closure, which belongs
        // to the table's parameters.
        return saveExceptions(rest);
    };
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

} // namespace zuv
