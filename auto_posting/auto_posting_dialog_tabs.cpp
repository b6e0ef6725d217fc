// The posting window's schemas and exceptions tabs: built over the window's run wrapper, fed with
// the rules and settings records of every load, and the exceptions applied to the document list.

#include "auto_posting/auto_posting_dialog.h"
#include "ui/desktop/zuv_preferences.h"

#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_rows.h"
#include "auto_posting/engine/auto_posting_repository.h"
#include "app/local_db/sifarnik_repository.h"

#include <QCoro/QCoroFuture>

#include "ui/table/zuv_table_config.h"

#include <QPointer>
#include <QTabWidget>

namespace zuv {

void AutoPostingApp::buildTabs()
{
    AutoPostingTabHost host;
    host.run = [this](AutoPostingTabHost::Action action) -> QCoro::Task<void> { co_await run(action); };
    host.busy = [this] { return m_busy; };
    host.setError = [this](const QString& text) {
        m_error = text;
        redraw();
    };
    host.documents = [this] { return m_shown; };
    host.selectedDocument = [this] { return m_selected; };
    host.changed = [this] {
        filterDocuments();
        redraw();
    };
    m_schemas = new AutoPostingSchemasTab(m_session, m_source, host, m_tabs);
    m_exceptions = new AutoPostingExceptionsTab(m_session, m_source, host, m_tabs);
    m_tabs->addTab(m_schemas, QStringLiteral("Šeme knjiženja"));
    m_tabs->addTab(m_exceptions, QStringLiteral("Izuzeci"));
    installImportDrop();
}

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

QString AutoPostingApp::orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const
{
    return QStringLiteral("eknj:") + m_session.workServerUrl + u':' + m_session.firmId() + u':' + section + u':' + destination + u':'
           + kind;
}

QCoro::Task<void> AutoPostingApp::setup(QString section)
{
    const AutoPostingEditors::SetupDialog dialog = AutoPostingEditors::setupDialog();
    if (m_busy || !dialog)
        co_return;
    QVariantMap initial;
    QStringList keys;
    for (const QString& destination : {QStringLiteral("F"), QStringLiteral("R")}) {
        for (const QString& kind : {QStringLiteral("method"), QStringLiteral("date")}) {
            const QString key = orderPreferenceKey(section, destination, kind);
            keys.append(key);
            const QVariant stored = ZuvPreferences::value(key);
            if ((section == u"SEF" || section == u"FISK") && stored.typeId() == QMetaType::QString)
                initial.insert(destination + u'_' + kind, stored);
        }
    }
    const QPointer<QObject> guard(this);
    const std::optional<QString> answer = co_await dialog(this, initial, section, m_session);
    if (!guard || !answer)
        co_return;
    // The firm's saved setup governs from now on.
    if (*answer == u"FIRM")
        (void)ZuvPreferences::remove(keys);
    const Action reading = [this]() { return reloadSettingsNow(); };
    co_await run(reading);
}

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
        const SifarnikRepository codeLists(m_session);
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
        return !m_busy && m_exceptions && m_exceptions->canExclude(row.toMap());
    };
    option.action = [this](ZuvTableRow row) { return m_exceptions->excludePartner(row.toMap()); };
    return option;
}

void AutoPostingApp::redrawTabs()
{
    if (m_schemas)
        m_schemas->redraw();
    if (m_exceptions)
        m_exceptions->redraw();
}

} // namespace zuv
