// The posting window's schemas and exceptions tabs: built over the window's run wrapper, fed with
// the rules and settings records of every load, and the exceptions applied to the document list.

#include "auto_posting/auto_posting_dialog.h"

#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_repository.h"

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

void AutoPostingApp::redrawTabs()
{
    if (m_schemas)
        m_schemas->redraw();
    if (m_exceptions)
        m_exceptions->redraw();
}

bool AutoPostingApp::excludedByException(const QVariantMap& row) const
{
    const QString source = row.value(QStringLiteral("source")).toString();
    if (!m_exceptions || (source != u"SEF" && source != u"FISK"))
        return false;
    const QString key = autoPostingPartnerKey(row.value(QStringLiteral("pib")));
    const QList<QVariantMap> exceptions = m_exceptions->exceptions();
    return std::any_of(exceptions.begin(), exceptions.end(), [&](const QVariantMap& entry) {
        return autoPostingPartnerKey(entry.value(QStringLiteral("pib"))) == key;
    });
}

} // namespace zuv
