// The posting window's schemas and exceptions tabs: built over the window's run wrapper, fed with
// the rules and settings records of every load, and the exceptions applied to the document list.

#include "auto_posting/auto_posting_settings_tabs.h"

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

AutoPostingSettingsTabs::AutoPostingSettingsTabs(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingSettingsTabs::~AutoPostingSettingsTabs() = default;

// The callbacks through which a tab reaches the window. They read the state when called, so a tab
// sees the present documents, selection and busy flag, and they capture `this`, which must outlive
// the tabs. `busy` has to be set, as the schemas tab calls it unchecked before deleting, importing
// or editing.
AutoPostingTabHost AutoPostingSettingsTabs::tabHost()
{
    AutoPostingTabHost host;
    // The task gets a name before it is awaited, the same rule that readRules() in the schemas tab
    // keeps for its arguments.
    host.run = [this](AutoPostingTabHost::Action action) -> QCoro::Task<void> {
        QCoro::Task<void> running = m_host.run(action);
        co_await running;
    };
    host.busy = [this] { return m_s.busy; };
    host.setError = [this](const QString& text) {
        m_s.error = text;
        m_host.redraw();
    };
    host.documents = [this] { return m_s.shown; };
    host.selectedDocument = [this] { return m_s.selected; };
    // The schemas tab calls this at the end of save(), when its record has already passed both
    // checks, so the copy taken here is the confirmed one.
    host.changed = [this] {
        // The one document stays; its schema is read from the saved rules.
        if (m_s.single)
            m_s.singleRules = m_schemas->rulesRecord();
        else
            m_host.filterDocuments();
        m_host.redraw();
    };
    return host;
}

// Makes the schemas tab alone, without a tab strip and without the exceptions tab. That is why
// redraw() and exclusionOption() test the pointers first.
AutoPostingSchemasTab* AutoPostingSettingsTabs::buildSchemasView(QWidget* parent)
{
    m_schemas = new AutoPostingSchemasTab(m_s.session, m_s.source, tabHost(), parent);
    return m_schemas;
}

void AutoPostingSettingsTabs::build(QTabWidget* tabs)
{
    m_tabs = tabs;
    m_schemas = new AutoPostingSchemasTab(m_s.session, m_s.source, tabHost(), m_tabs);
    m_exceptions = new AutoPostingExceptionsTab(m_s.session, m_s.source, tabHost(), m_tabs);
    m_tabs->addTab(m_schemas, QStringLiteral("Šeme knjiženja"));
    m_tabs->addTab(m_exceptions, QStringLiteral("Izuzeci"));
}

// Needs build() to have run, as it fills both tabs. Neither is touched until both answers are
// there: if the second read fails, the first is not shown either and the tabs keep what they had.
// Errors go to the caller.
QCoro::Task<void> AutoPostingSettingsTabs::load()
{
    const QPointer<QObject> guard(this);
    const AutoPostingRepository repo = m_host.api();
    const QString rulesRead = QStringLiteral("rules/read");
    QCoro::Task<ZuvRecord> readingRules = repo.call(rulesRead);
    const ZuvRecord rules = co_await readingRules;
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> readingSettings = repo.call(settingsRead);
    const ZuvRecord settings = co_await readingSettings;
    if (!guard)
        co_return;
    m_schemas->setRules(autoPostingMap(rules));
    m_exceptions->setSettings(autoPostingMap(settings));
}

// Server and firm are part of the key, so two firms on one device keep separate choices. The last
// three parts read, for example, SEF:F:date.
QString AutoPostingSettingsTabs::orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const
{
    return QStringLiteral("eknj:") + m_s.session.workServerUrl + u':' + m_s.session.firmId() + u':' + section + u':' + destination + u':'
           + kind;
}

// Opens the setup dialog for one section and reloads the settings after a save. As with the schema
// editor, a window put together without the dialog stops silently, while one given no services
// shows the error text.
QCoro::Task<void> AutoPostingSettingsTabs::setup(QString section)
{
    if (m_s.busy || !autoPostingOffers(m_host.hostWidget(), &AutoPostingServices::setupDialog))
        co_return;
    const AutoPostingServices::SetupDialog dialog = autoPostingNeeded(m_host.hostWidget(), &AutoPostingServices::setupDialog, "Podešavanja knjiženja", m_s.error);
    if (!dialog) {
        m_host.redraw();
        co_return;
    }
    QVariantMap initial;
    QStringList keys;
    // Two destinations by two kinds give four keys. All four are collected for a later removal,
    // but a stored value is offered to the dialog only for the sections SEF and FISK and only when
    // it is text, under names such as F_method.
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
    const std::optional<QString> answer = co_await dialog(m_host.hostWidget(), initial, section, m_s.session);
    // No answer means the dialog was closed without a save, so neither the preferences nor the
    // settings are touched. After "USER" the stored preferences stay; after "FIRM" they are
    // removed.
    if (!guard || !answer)
        co_return;
    // The firm's saved setup governs from now on.
    if (*answer == u"FIRM")
        (void)ZuvPreferences::remove(keys);
    const AutoPostingHost::Action reading = [this]() { return reloadSettingsNow(); };
    QCoro::Task<void> running = m_host.run(reading);
    co_await running;
}

// Reads only the settings; the schemas tab keeps its record. setup() runs it inside the window's
// wrapper.
QCoro::Task<void> AutoPostingSettingsTabs::reloadSettingsNow()
{
    const QPointer<QObject> guard(this);
    const AutoPostingRepository repo = m_host.api();
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> reading = repo.call(settingsRead);
    const ZuvRecord settings = co_await reading;
    if (!guard)
        co_return;
    m_exceptions->setSettings(autoPostingMap(settings));
    m_host.redraw();
}

ZuvTableOption AutoPostingSettingsTabs::exclusionOption()
{
    ZuvTableOption option;
    option.label = QStringLiteral("Premesti u izuzetke");
    option.rowSpecific = true;
    // Evaluated for the given row when asked, so it follows the busy flag. A missing exceptions
    // tab disables the option, and the action below relies on that.
    option.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && m_exceptions && m_exceptions->canExclude(row.toMap());
    };
    option.action = [this](ZuvTableRow row) { return m_exceptions->excludePartner(row.toMap()); };
    return option;
}

// A single-document window switches by a flag, since its schemas view does not sit in the tab
// strip.
void AutoPostingSettingsTabs::showSchemasView()
{
    if (m_s.single)
        m_s.showingSchemas = true;
    else
        m_tabs->setCurrentWidget(m_schemas);
    m_host.redraw();
}

void AutoPostingSettingsTabs::leaveSchemasView()
{
    if (m_s.busy)
        return;
    m_s.showingSchemas = false;
    m_s.previewing = false;
    m_host.redraw();
}

// Takes the operator from the selected document to its schema. One matching schema opens in the
// editor, several lead to the schemas view, and none starts a new firm schema. Where the editor is
// not offered, the view is shown instead.
QCoro::Task<void> AutoPostingSettingsTabs::openDocumentRules()
{
    if (m_s.busy || !m_schemas || m_s.selected < 0 || m_s.selected >= m_s.shown.size())
        co_return;
    const QPointer<QObject> guard(this);
    // A copy, because the shown list may be filtered anew while the rules are being read.
    const QVariantMap document = m_s.shown.at(m_s.selected);
    QVariantMap record;
    QString failure;
    // A failure is only noted as text here. It is shown after the guard check, as the window may
    // be gone when the read ends.
    try {
        const AutoPostingRepository repo = m_host.api();
        const QString rulesRead = QStringLiteral("rules/read");
        QCoro::Task<ZuvRecord> reading = repo.call(rulesRead);
        const ZuvRecord rules = co_await reading;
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
        m_host.redraw();
        co_return;
    }
    // The fresh record replaces the held one; the scope and the selection are decided below.
    const int selectedSchema = m_schemas->selectedIndex();
    // setRules() clears the selection, so the index was taken just before and can be put back when
    // the operator has to choose.
    m_schemas->setRules(record);
    if (m_s.single)
        m_s.singleRules = record;
    const QString partner = autoPostingPartnerKey(document.value(QStringLiteral("pib")));
    const QString ownType = AutoPostingApp::documentType(document);
    const QString type = ownType.isEmpty() ? QStringLiteral("380") : ownType;

    // Several schemas of the document: the operator chooses in the schemas view, as it stands.
    if (m_s.schemaSelection && !*m_s.schemaSelection) {
        m_schemas->select(selectedSchema);
        showSchemasView();
        co_return;
    }
    // The schema editor belongs to the setup subsystem: in a window put together without it the
    // schemas view is the way on.
    const bool editorLinked = autoPostingOffers(m_host.hostWidget(), &AutoPostingServices::ruleEditor);
    // The firm's schemas go before the agency's, and the first scope with a match decides. A
    // partner with one match in each scope gets the one in FIRM, and USER is not looked at.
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
        // With one match the partner's row is selected, so the view is already on it if the editor
        // cannot be used. With two or more nothing is selected, because setScope() has just
        // cleared the selection.
        if (matching.size() == 1) {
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
    // Neither scope has a schema for this partner and document type, so a new one belongs to FIRM.
    // The scope is set first because edit() checks the rights of the current scope and saves into
    // it.
    m_schemas->setScope(QStringLiteral("FIRM"));
    if (!editorLinked) {
        showSchemasView();
        co_return;
    }
    // No existing rule is passed: edit() builds the new schema from the document selected in the
    // window at that moment.
    co_await m_schemas->edit(std::nullopt, true);
}

// Either tab may be absent, as buildSchemasView() makes only the first and before building there
// is neither.
void AutoPostingSettingsTabs::redraw()
{
    if (m_schemas)
        m_schemas->redraw();
    if (m_exceptions)
        m_exceptions->redraw();
}

} // namespace zuv
