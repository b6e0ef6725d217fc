// The posting window's schemas and exceptions tabs: built over the window's run wrapper, fed with
// the rules and settings records of every load, and the exceptions applied to the document list.

#include "auto_posting/auto_posting_dialog.h"
#include "ui/desktop/zuv_preferences.h"

#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_rows.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/local_db/sifarnik_repository.h"
#include "platform/app_error.h"

#include <QCoro/QCoroFuture>

#include "ui/table/zuv_table_config.h"

#include <QPointer>
#include <QTabWidget>

namespace zuv {

// Puts the schemas and exceptions tabs to work for the window: both get the same callbacks, so a
// change saved in a tab comes back as a refiltered list or a new single-document record, then a
// redraw. The tabs hold the rules and settings, which are read through the repository and handed
// over with setRules and setSettings. The tabs must exist before loadTabs or setup's reload runs,
// since those use them untested. Coroutines that touch the window again after a wait first check a
// QPointer to it.
AutoPostingTabHost AutoPostingApp::tabHost()
{
    AutoPostingTabHost host;
    // The action is a by-value parameter, so it lives in this coroutine's frame until the awaited
    // run ends, as run requires of its caller.
    host.run = [this](AutoPostingTabHost::Action action) -> QCoro::Task<void> { co_await run(action); };
    host.busy = [this] { return m_s.busy; };
    host.setError = [this](const QString& text) {
        m_s.error = text;
        redraw();
    };
    host.documents = [this] { return m_s.shown; };
    host.selectedDocument = [this] { return m_s.selected; };
    host.changed = [this] {
        // The one document stays; its schema is read from the saved rules.
        if (m_s.single)
            m_s.singleRules = m_schemas->rulesRecord();
        else
            filterDocuments();
        redraw();
    };
    return host;
}

// Builds the schemas tab alone under the caller's parent, not as a page of m_tabs. No exceptions
// tab is made here, which is why redrawTabs and exclusionOption test m_exceptions for null.
AutoPostingSchemasTab* AutoPostingApp::buildSchemasTab(QWidget* parent)
{
    m_schemas = new AutoPostingSchemasTab(m_s.session, m_s.source, tabHost(), parent);
    return m_schemas;
}

// Needs m_tabs to exist already. Each tab gets its own host object, but the callbacks in both lead
// to the same window state.
void AutoPostingApp::buildTabs()
{
    m_schemas = new AutoPostingSchemasTab(m_s.session, m_s.source, tabHost(), m_tabs);
    m_exceptions = new AutoPostingExceptionsTab(m_s.session, m_s.source, tabHost(), m_tabs);
    m_tabs->addTab(m_schemas, QStringLiteral("Šeme knjiženja"));
    m_tabs->addTab(m_exceptions, QStringLiteral("Izuzeci"));
    installImportDrop();
}

// Both records are read before either is handed on, so a failure of the second read leaves both
// tabs with what they had. One guard check is enough: between the two waits only the local repo is
// used.
QCoro::Task<void> AutoPostingApp::loadTabs()
{
    const QPointer<QObject> guard(this);
    const AutoPostingRepository repo = api();
    const ZuvRecord rules = co_await repo.call(QStringLiteral("rules/read"));
    const ZuvRecord settings = co_await repo.call(QStringLiteral("settings/read"));
    if (!guard)
        co_return;
    m_schemas->setRules(autoPostingMap(rules));
    m_exceptions->setSettings(autoPostingMap(settings));
}

// Section "SEF", destination "F" and kind "date" give "eknj:<server>:<firm>:SEF:F:date". Server
// and firm are part of the key, so choices made for one firm don't show up in another.
QString AutoPostingApp::orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const
{
    return QStringLiteral("eknj:") + m_s.session.workServerUrl + u':' + m_s.session.firmId() + u':' + section + u':' + destination + u':'
           + kind;
}

QCoro::Task<void> AutoPostingApp::setup(QString section)
{
    if (m_s.busy || !autoPostingOffers(this, &AutoPostingServices::setupDialog))
        co_return;
    const AutoPostingServices::SetupDialog dialog = autoPostingNeeded(this, &AutoPostingServices::setupDialog, "Podešavanja knjiženja", m_s.error);
    if (!dialog) {
        redraw();
        co_return;
    }
    QVariantMap initial;
    QStringList keys;
    for (const QString& destination : {QStringLiteral("F"), QStringLiteral("R")}) {
        for (const QString& kind : {QStringLiteral("method"), QStringLiteral("date")}) {
            const QString key = orderPreferenceKey(section, destination, kind);
            // Keys are gathered for every section, four in all, because a firm-wide save removes
            // them whether or not a value was passed to the dialog.
            keys.append(key);
            const QVariant stored = ZuvPreferences::value(key);
            if ((section == u"SEF" || section == u"FISK") && stored.typeId() == QMetaType::QString)
                initial.insert(destination + u'_' + kind, stored);
        }
    }
    const QPointer<QObject> guard(this);
    // The dialog is awaited outside the run wrapper, so it doesn't itself mark the window busy. No
    // answer means nothing is removed or read again.
    const std::optional<QString> answer = co_await dialog(this, initial, section, m_s.session);
    if (!guard || !answer)
        co_return;
    // The firm's saved setup governs from now on.
    if (*answer == u"FIRM")
        (void)ZuvPreferences::remove(keys);
    // A named local keeps the action alive in this frame until the awaited run ends.
    const Action reading = [this]() { return reloadSettingsNow(); };
    co_await run(reading);
}

// Reads the settings only; the schemas tab keeps the rules it has.
QCoro::Task<void> AutoPostingApp::reloadSettingsNow()
{
    const QPointer<QObject> guard(this);
    const ZuvRecord settings = co_await api().call(QStringLiteral("settings/read"));
    if (!guard)
        co_return;
    m_exceptions->setSettings(autoPostingMap(settings));
    redraw();
}

QCoro::Task<QList<QVariantMap>> AutoPostingApp::partnerRows() const
{
    try {
        const SifarnikRepository codeLists(m_s.session);
        co_return co_await codeLists.loadRows(QStringLiteral("s_pp"));
    } catch (const std::exception&) {
        // Without the local list the rows keep the addresses they came with.
        co_return QList<QVariantMap>();
    }
}

void AutoPostingApp::completeAddresses(QList<std::pair<QString, QVariantMap>>& answers, const QList<QVariantMap>& partners)
{
    if (partners.isEmpty())
        return;
    for (auto& [source, answer] : answers) {
        if (source != u"SEF" && source != u"OUT" && source != u"FISK")
            continue;
        // `items` is a copy of the list inside the answer, so the completed rows must be inserted
        // back or the addresses would be lost.
        QVariantList items = answer.value(QStringLiteral("items")).toList();
        postingCompleteAddresses(items, partners);
        answer.insert(QStringLiteral("items"), items);
    }
}

ZuvTableOption AutoPostingApp::exclusionOption()
{
    ZuvTableOption option;
    option.label = QStringLiteral("Premesti u izuzetke");
    option.rowSpecific = true;
    option.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && m_exceptions && m_exceptions->canExclude(row.toMap());
    };
    // Relies on `enabled` having held, because m_exceptions isn't tested again here.
    option.action = [this](ZuvTableRow row) { return m_exceptions->excludePartner(row.toMap()); };
    return option;
}

QString AutoPostingApp::documentType(const QVariantMap& row)
{
    const QString type = row.value(QStringLiteral("document_type")).toString();
    if (!type.isEmpty())
        return type;
    // A row of the window's own list names its type only in its register row.
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    // "CODE" wins over "code"; the second is used only when the first key is absent, not when it
    // is present but empty.
    return raw.value(QStringLiteral("CODE"), raw.value(QStringLiteral("code"))).toString();
}

void AutoPostingApp::showSchemasView()
{
    if (m_s.single)
        m_s.showingSchemas = true;
    else
        m_tabs->setCurrentWidget(m_schemas);
    redraw();
}

void AutoPostingApp::leaveSchemasView()
{
    if (m_s.busy)
        return;
    // Both flags are cleared, so leaving the schemas leads to the document's panel even if a
    // preview was open before.
    m_s.showingSchemas = false;
    m_s.previewing = false;
    redraw();
}

QCoro::Task<void> AutoPostingApp::openDocumentRules()
{
    if (m_s.busy || !m_schemas || m_s.selected < 0 || m_s.selected >= m_s.shown.size())
        co_return;
    const QPointer<QObject> guard(this);
    // Copied before the first wait, since the list and the selection may change while the rules
    // are read.
    const QVariantMap document = m_s.shown.at(m_s.selected);
    QVariantMap record;
    QString failure;
    try {
        const AutoPostingRepository repo = api();
        const ZuvRecord rules = co_await repo.call(QStringLiteral("rules/read"));
        record = autoPostingMap(rules);
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        m_s.error = QStringLiteral("Šema nije ponovo učitana: ") + failure;
        redraw();
        co_return;
    }
    // The fresh record replaces the held one; the scope and the selection are decided below.
    const int selectedSchema = m_schemas->selectedIndex();
    m_schemas->setRules(record);
    if (m_s.single)
        m_s.singleRules = record;
    const QString partner = autoPostingPartnerKey(document.value(QStringLiteral("pib")));
    const QString ownType = documentType(document);
    const QString type = ownType.isEmpty() ? QStringLiteral("380") : ownType;

    // Several schemas of the document: the operator chooses in the schemas view, as it stands.
    if (m_s.schemaSelection && !*m_s.schemaSelection) {
        // setRules came in between, so the selection noted before it is applied again; the scope
        // isn't touched.
        m_schemas->select(selectedSchema);
        showSchemasView();
        co_return;
    }
    // The schema editor belongs to the setup subsystem: in a window put together without it the
    // schemas view is the way on.
    const bool editorLinked = autoPostingOffers(this, &AutoPostingServices::ruleEditor);
    // FIRM is looked at first and the first scope with a match decides. With one match in FIRM and
    // two in USER, the FIRM schema opens in the editor if it may be saved, and USER is never
    // examined.
    for (const QString& scope : {QStringLiteral("FIRM"), QStringLiteral("USER")}) {
        const QString key = scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm");
        QList<QVariantMap> matching;
        for (const QVariantMap& rule : autoPostingRows(record.value(key).toMap().value(QStringLiteral("rules")))) {
            if (autoPostingPartnerKey(rule.value(QStringLiteral("partner"))) == partner
                && rule.value(QStringLiteral("document_type")).toString() == type)
                matching.append(rule);
        }
        if (matching.isEmpty())
            continue;
        m_schemas->setScope(scope);
        if (matching.size() == 1) {
            // select takes a position in the tab's own partner list, not in `matching`, so the
            // partner is looked up there by the same normalized key.
            const QList<QVariantMap> rows = m_schemas->partners();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (autoPostingPartnerKey(rows[i].value(QStringLiteral("partner"))) == partner) {
                    m_schemas->select(int(i));
                    break;
                }
            }
            if (m_schemas->canSave() && editorLinked) {
                co_await m_schemas->edit(matching.first());
                co_return;
            }
        }
        showSchemasView();
        co_return;
    }
    // Reached only when neither scope has a schema for this partner and type.
    m_schemas->setScope(QStringLiteral("FIRM"));
    if (!editorLinked) {
        showSchemasView();
        co_return;
    }
    co_await m_schemas->edit(std::nullopt, true);
}

void AutoPostingApp::redrawTabs()
{
    if (m_schemas)
        m_schemas->redraw();
    if (m_exceptions)
        m_exceptions->redraw();
}

} // namespace zuv
