/*
 * Shows one scope's posting schemas as a table with one row per partner, and changes them through
 * a rules service. The held record feeds rules(), which feeds partners(), and the table rows, the
 * selection and the buttons follow from that. Delete, import and edit each build the scope's
 * complete new list and hand it to save(), which sends it with the held revision, compares the
 * reply, reads the rules again and compares once more. Waiting steps watch the tab through a
 * QPointer, because it can be closed before an answer arrives.
 */
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_rows.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_services.h"

#include "platform/app_error.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_table.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The limit is in bytes, 2 * 1024 * 1024. Both checks use "greater than", so a file of exactly
// 2097152 bytes is still accepted.
constexpr qint64 kLegacyLimit = 2097152;

// Identity of a schema within one scope: the partner key and the document type. The control
// character between them keeps the two texts apart; without it "12" with "3" and "1" with "23"
// would both give "123".
QString schemaKey(const QVariantMap& rule)
{
    return autoPostingPartnerKey(rule.value(QStringLiteral("partner"))) + QChar(0x1F) + rule.value(QStringLiteral("document_type")).toString();
}

// One-way comparison of what was sent with what came back. Maps may gain keys in the actual value
// but may not lose or change any that were sent, so {a: 1} matches {a: 1, b: 2} and not the other
// way round. Lists must agree in length and order. It recurses, so the same rules hold for maps
// inside lists.
bool sameValue(const QVariant& expected, const QVariant& actual)
{
    if (expected.typeId() == QMetaType::QVariantMap) {
        if (actual.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariantMap want = expected.toMap();
        const QVariantMap have = actual.toMap();
        for (auto it = want.begin(); it != want.end(); ++it) {
            // These two keys are skipped at every depth, so a nested entry may also come back with
            // another id or without one.
            if (it.key() == u"id" || it.key() == u"scope")
                continue;
            if (!have.contains(it.key()) || !sameValue(it.value(), have.value(it.key())))
                return false;
        }
        return true;
    }
    if (expected.typeId() == QMetaType::QVariantList) {
        if (actual.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList want = expected.toList();
        const QVariantList have = actual.toList();
        if (want.size() != have.size())
            return false;
        for (qsizetype i = 0; i < want.size(); ++i) {
            if (!sameValue(want[i], have[i]))
                return false;
        }
        return true;
    }
    // A text "1" is not the number 1.
    return expected.typeId() == actual.typeId() && expected == actual;
}

// Wraps each rule in a QVariant so the list can travel as one value of the arguments map.
QVariantList asList(const QList<QVariantMap>& rules)
{
    QVariantList list;
    for (const QVariantMap& rule : rules)
        list.append(rule);
    return list;
}

// The revision is passed on as the QVariant it was read as, so its type does not change on the way
// back to the service.
ZuvRecord saveArguments(const QString& scope, const QVariant& revision, const QList<QVariantMap>& rules)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("scope"), scope);
    arguments.insert(QStringLiteral("revision"), revision);
    arguments.insert(QStringLiteral("rules"), asList(rules));
    return autoPostingRecord(arguments);
}

ZuvRecord refreshArguments()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("refresh"), true);
    return autoPostingRecord(arguments);
}

// Base64 is plain ASCII, so the Latin-1 conversion loses nothing. The text is a third longer than
// the file: 2097152 bytes become 2796204 characters.
ZuvRecord legacyArguments(const QByteArray& bytes)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("content_base64"), QString::fromLatin1(bytes.toBase64()));
    return autoPostingRecord(arguments);
}

// The partner count is taken from the preview, while the schema count is the number of converted
// rules that will really be merged.
QString importQuestion(const QVariantMap& preview, qsizetype converted, const QString& destination)
{
    return QStringLiteral("Pročitano partnera: ") + preview.value(QStringLiteral("partners")).toString() + QStringLiteral(", šema: ")
        + QString::number(converted) + QStringLiteral(".\n\nOdredište: ") + destination
        + QStringLiteral(".\nŠeme sa istim PIB/JBKJS i vrstom dokumenta biće zamenjene, ostale ostaju. Prethodna verzija se čuva.")
        + QStringLiteral("\n\nIzvorni VAR ostaje nepromenjen. Sačuvati?");
}

QString findingsText(const QVariantMap& preview)
{
    QStringList messages;
    for (const QVariantMap& finding : autoPostingRows(preview.value(QStringLiteral("findings")))) {
        // Checked before appending, so ten messages are shown at most and an eleventh finding ends
        // the loop. With no findings the text is just the opening sentence.
        if (messages.size() == 10)
            break;
        messages.append(finding.value(QStringLiteral("message")).toString());
    }
    return QStringLiteral("Uvoz nije sačuvan. ") + messages.join(u'\n');
}

// The current rules, then the converted ones, by partner and document type: a converted rule
// replaces the current one in its place.
QList<QVariantMap> mergedRules(const QList<QVariantMap>& current, const QList<QVariantMap>& converted)
{
    QList<QVariantMap> merged;
    // Maps a key to its position in `merged`. Positions stay valid because the list only grows and
    // replacements happen in place. Current A, B with converted B2, C gives A, B2, C, where B2 has
    // the key of B. A key repeated within one list keeps its first place and its last rule.
    QHash<QString, qsizetype> at;
    for (const QList<QVariantMap>* list : {&current, &converted}) {
        for (const QVariantMap& rule : *list) {
            const QString key = rule.value(QStringLiteral("partner")).toString() + u'|' + rule.value(QStringLiteral("document_type")).toString();
            if (const auto found = at.constFind(key); found != at.constEnd()) {
                merged[*found] = rule;
            } else {
                at.insert(key, merged.size());
                merged.append(rule);
            }
        }
    }
    return merged;
}

// Starting point for a schema that does not exist yet. edit() passes an empty map when no document
// is selected, and the document type then falls back to "380" if none can be told from it.
QVariantMap newSchema(const QVariantMap& document)
{
    QVariantMap schema;
    schema.insert(QStringLiteral("partner"), autoPostingPartnerKey(document.value(QStringLiteral("pib"))));
    const QString type = AutoPostingApp::documentType(document);
    schema.insert(QStringLiteral("document_type"), type.isEmpty() ? QStringLiteral("380") : type);
    schema.insert(QStringLiteral("destination"), QStringLiteral("F"));
    schema.insert(QStringLiteral("vnal"), QString());
    schema.insert(QStringLiteral("entries"), QVariantList());
    return schema;
}

} // namespace

AutoPostingSchemasTab::AutoPostingSchemasTab(AppSession session, QString source, AutoPostingTabHost host, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_source(std::move(source))
    , m_host(std::move(host))
    , m_chooseFile([](QWidget* parent) {
        // Default chooser; setFileChooser() replaces it. An empty answer makes importLegacy()
        // stop.
        return zuvAskOpenFileName(parent, QStringLiteral("Učitaj stare šeme"), QStringLiteral("ZUV šeme (*.var)"));
    })
{
    setObjectName(QStringLiteral("autoPostingSchemasTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    m_scopeBox = new QComboBox(this);
    m_scopeBox->addItem(QStringLiteral("FIRMA — posebne šeme"), QStringLiteral("FIRM"));
    m_scopeBox->addItem(QStringLiteral("USER agencije — globalne šeme"), QStringLiteral("USER"));
    m_edit = new QPushButton(QStringLiteral("Izmeni"), this);
    m_delete = new QPushButton(QStringLiteral("Obriši"), this);
    m_import = new QPushButton(QStringLiteral("Učitaj stare šeme"), this);
    bar->addWidget(m_scopeBox);
    bar->addWidget(m_edit);
    bar->addWidget(m_delete);
    bar->addStretch(1);
    bar->addWidget(m_import);
    layout->addLayout(bar);

    // QComboBox emits activated only for a choice by the user, so the setCurrentIndex() in
    // redraw() does not come back here and start a loop.
    connect(m_scopeBox, &QComboBox::activated, this, [this](int index) { setScope(m_scopeBox->itemData(index).toString()); });
    // The returned task is dropped: a QCoro task starts running when it is called, so the click
    // needs nothing more. The index is checked against the current partners before it is used.
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_selected >= 0 && m_selected < partners().size())
            edit(partners().at(m_selected));
    });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_import, &QPushButton::clicked, this, [this] { importLegacy(); });
    // No record is held yet, so canSave() is false and this first call leaves the edit, delete and
    // import buttons disabled until setRules() brings a record that permits saving.
    redraw();
}

// The selection is a position in partners(), which means nothing in another record, so it is
// cleared before drawing.
void AutoPostingSchemasTab::setRules(const QVariantMap& record)
{
    m_record = record;
    m_selected = -1;
    redraw();
}

// Any text other than "USER" selects "FIRM", so m_scope holds one of just two values and the
// comparisons elsewhere need no third case.
void AutoPostingSchemasTab::setScope(const QString& scope)
{
    m_scope = scope == u"USER" ? QStringLiteral("USER") : QStringLiteral("FIRM");
    m_selected = -1;
    redraw();
}

// An index outside the current partners becomes -1, the value for no selection.
void AutoPostingSchemasTab::select(int index)
{
    m_selected = index >= 0 && index < partners().size() ? index : -1;
    redraw();
}

// The record names its scopes in lower case, while the service arguments and m_scope use upper
// case.
QString AutoPostingSchemasTab::scopeKey() const
{
    return m_scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm");
}

// A record without this scope, or one not loaded yet, gives an empty list, because toMap() of a
// missing value is an empty map.
QList<QVariantMap> AutoPostingSchemasTab::rules() const
{
    return autoPostingRows(m_record.value(scopeKey()).toMap().value(QStringLiteral("rules")));
}

// Rules A1, B1, A2 give the rows A1, B1: A2 is met first and fixes A's place, then A1 overwrites
// its row. Table rows and m_selected both index this list, so its order must not differ between
// calls on the same record.
QList<QVariantMap> AutoPostingSchemasTab::partners() const
{
    // From the last rule to the first: a partner's place is that of its last rule, its row its
    // first rule.
    const QList<QVariantMap> all = rules();
    QStringList order;
    QHash<QString, QVariantMap> row;
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const QString key = autoPostingPartnerKey(all[i].value(QStringLiteral("partner")));
        if (!row.contains(key))
            order.append(key);
        row.insert(key, all[i]);
    }
    QList<QVariantMap> partners;
    for (const QString& key : order)
        partners.append(row.value(key));
    return partners;
}

// The right comes from the record itself, separately for each scope. It must be a real boolean: a
// missing flag, a number 1 or a text "true" all count as no.
bool AutoPostingSchemasTab::canSave() const
{
    const QVariant flag = m_record.value(m_scope == u"USER" ? QStringLiteral("can_save_user") : QStringLiteral("can_save_firm"));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

// Order does not matter, because rules are paired by schemaKey(). The sizes must agree, so an
// extra rule on the service's side fails the check. Two empty lists match, which is the case after
// the last partner is deleted.
bool AutoPostingSchemasTab::postingRulesMatch(const QList<QVariantMap>& expected, const QList<QVariantMap>& actual)
{
    if (expected.size() != actual.size())
        return false;
    for (const QVariantMap& rule : expected) {
        const QString key = schemaKey(rule);
        const QVariantMap* found = nullptr;
        int count = 0;
        for (const QVariantMap& candidate : actual) {
            if (schemaKey(candidate) == key) {
                found = &candidate;
                ++count;
            }
        }
        // `found` is read only when count is 1, so it is never null here. Two candidates with one
        // key fail, since it would be unclear which of them answers the sent rule.
        if (count != 1 || !sameValue(rule, *found))
            return false;
    }
    return true;
}

// With `refresh` the request carries refresh = true, otherwise its arguments are an empty record.
// It returns the answer without storing it, so the caller decides when m_record changes.
QCoro::Task<QVariantMap> AutoPostingSchemasTab::readRules(bool refresh) const
{
    const AutoPostingRepository repo(m_session, m_source);
    // Arguments are named, never temporaries of the awaited expression (this compiler destroys
    // those twice).
    const ZuvRecord arguments = refresh ? refreshArguments() : ZuvRecord();
    const ZuvRecord reply = co_await repo.call(QStringLiteral("rules/read"), arguments);
    co_return autoPostingMap(reply);
}

// The list is taken by value, so the coroutine keeps its own copy across both requests and the two
// comparisons use what was really sent. Callers pass the complete list of the scope, not only the
// changed rules.
QCoro::Task<void> AutoPostingSchemasTab::save(QList<QVariantMap> rules)
{
    const QPointer<QObject> guard(this);
    // Without a loaded document there is no revision to save over, so the save stops before
    // anything is sent.
    const QVariant document = m_record.value(scopeKey());
    if (document.typeId() != QMetaType::QVariantMap)
        throw AppError(QStringLiteral("Šeme nisu učitane. Osvežite prozor."));
    // Scope and key are fixed before the first wait. A change of m_scope meanwhile cannot make the
    // reply land under the other scope.
    const QString scope = m_scope;
    const QString key = scopeKey();
    const AutoPostingRepository repo(m_session, m_source);
    const ZuvRecord arguments = saveArguments(scope, document.toMap().value(QStringLiteral("revision")), rules);
    const ZuvRecord saved = co_await repo.call(QStringLiteral("rules/save"), arguments);
    const QVariantMap reply = autoPostingMap(saved);
    const QVariantMap stored = reply.value(QStringLiteral("document")).toMap();
    if (!postingRulesMatch(rules, autoPostingRows(stored.value(QStringLiteral("rules")))))
        throw AppError(QStringLiteral("Server nije potvrdio sve izmene šeme. Dijalog ostaje otvoren."));
    if (!guard)
        co_return;
    // The stored document brings its revision with it. If the second read below fails, a further
    // save starts from this document and not from the one held before.
    m_record.insert(key, stored);
    const QVariantMap fresh = co_await readRules(true);
    if (!guard)
        co_return;
    if (!postingRulesMatch(rules, autoPostingRows(fresh.value(key).toMap().value(QStringLiteral("rules")))))
        throw AppError(QStringLiteral("Ponovno čitanje nije potvrdilo izmene šeme."));
    // The whole record is replaced only after the second check, so the other scope and the save
    // rights are refreshed too. This must come before changed(), whose handler may take a copy of
    // rulesRecord().
    m_record = fresh;
    m_selected = -1;
    redraw();
    if (m_host.changed)
        m_host.changed();
}

// Removes every rule of the selected partner in the current scope, whatever its document type,
// then saves what is left. Rules A/380, A/381 and B/380 with A selected leave B/380.
QCoro::Task<void> AutoPostingSchemasTab::deleteSelected()
{
    if (m_host.busy() || !canSave() || m_selected < 0 || m_selected >= partners().size())
        co_return;
    const QPointer<QObject> guard(this);
    // The partner is remembered by key before the question, because the selected index may point
    // elsewhere by the time it is answered.
    const QString partner = autoPostingPartnerKey(partners().at(m_selected).value(QStringLiteral("partner")));
    const QString question = QStringLiteral("Obrisati sve šeme knjiženja izabranog partnera ?");
    const bool yes = co_await autoPostingConfirm(this, question, true);
    if (!guard || !yes)
        co_return;
    QList<QVariantMap> rest;
    for (const QVariantMap& rule : rules()) {
        if (autoPostingPartnerKey(rule.value(QStringLiteral("partner"))) != partner)
            rest.append(rule);
    }
    // Only the save runs inside the window's wrapper; the question was asked before it, while the
    // window was not yet busy.
    const AutoPostingTabHost::Action saving = [this, rest]() { return save(rest); };
    co_await m_host.run(saving);
}

QCoro::Task<void> AutoPostingSchemasTab::importLegacy()
{
    if (m_host.busy() || !canSave())
        co_return;
    const QPointer<QObject> guard(this);
    // The chooser returns only when it has been answered, and the tab may be gone by then, so the
    // guard is looked at before the path.
    const QString path = m_chooseFile(this);
    if (!guard || path.isEmpty())
        co_return;
    co_await importLegacyFile(path);
}

// Repeats the checks of importLegacy() because it can be called directly with a path.
QCoro::Task<void> AutoPostingSchemasTab::importLegacyFile(QString path)
{
    if (m_host.busy() || !canSave())
        co_return;
    // An early answer without reading the file. QFileInfo gives size 0 for a file that does not
    // exist, so such a path passes here and is reported when opening fails.
    if (QFileInfo(path).size() > kLegacyLimit) {
        m_host.setError(QStringLiteral("VAR je veći od dozvoljena 2 MB."));
        co_return;
    }
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine. It is
    // therefore a named local, which stays alive while run() is awaited.
    const AutoPostingTabHost::Action importing = [this, path]() -> QCoro::Task<void> {
        const QPointer<QObject> guard(this);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("VAR fajl nije moguće pročitati: ") + file.errorString());
        const QByteArray bytes = file.readAll();
        // Read again: the file may have grown since it was chosen.
        if (bytes.size() > kLegacyLimit)
            throw AppError(QStringLiteral("VAR je veći od dozvoljena 2 MB."));
        const AutoPostingRepository repo(m_session, m_source);
        const ZuvRecord arguments = legacyArguments(bytes);
        const ZuvRecord answer = co_await repo.call(QStringLiteral("legacy/preview"), arguments);
        const QVariantMap preview = autoPostingMap(answer);
        if (!guard)
            co_return;
        // A preview without the flag is refused as well, since a missing value does not equal
        // true. Nothing has been saved at this point.
        if (preview.value(QStringLiteral("can_save")) != QVariant(true))
            throw AppError(findingsText(preview));
        const QList<QVariantMap> converted = autoPostingRows(preview.value(QStringLiteral("rules")));
        const QString destination = m_scope == u"USER"
            ? QStringLiteral("USER agencije ") + m_record.value(QStringLiteral("agency_user")).toString()
            : QStringLiteral("FIRMA ") + m_session.displayFirmName();
        const QString question = importQuestion(preview, converted.size(), destination);
        const bool yes = co_await autoPostingConfirm(this, question);
        if (!guard || !yes)
            co_return;
        // The current rules are read after the question, so the merge starts from the record held
        // now and save() uses that same record's revision.
        const QList<QVariantMap> merged = mergedRules(rules(), converted);
        // Awaited directly, as this code already runs inside m_host.run().
        co_await save(merged);
    };
    co_await m_host.run(importing);
}

// Opens the rule editor on one existing schema, or on a new one when `add` is set. The editor gets
// a callback and saves through it, so its own result is not used here.
QCoro::Task<void> AutoPostingSchemasTab::edit(std::optional<QVariantMap> selected, bool add)
{
    // A window whose services leave the editor out stops here silently. A window given no services
    // passes this test and gets the error text below.
    if (!autoPostingOffers(this, &AutoPostingServices::ruleEditor) || m_host.busy() || !canSave())
        co_return;
    QString missing;
    const AutoPostingServices::RuleEditor editor = autoPostingNeeded(this, &AutoPostingServices::ruleEditor, "Uređivanje šeme knjiženja", missing);
    if (!editor) {
        m_host.setError(missing);
        co_return;
    }
    const QPointer<QObject> guard(this);
    // The rules are read again before editing, so the editor starts from the present content and
    // the later save carries the present revision.
    try {
        m_record = co_await readRules(false);
    } catch (const AppError& e) {
        if (guard)
            m_host.setError(QStringLiteral("Šema nije ponovo učitana: ") + e.message());
        co_return;
    }
    // The right to save is checked a second time because the record that grants it has just been
    // replaced.
    if (!guard || !canSave())
        co_return;
    QVariantMap schema;
    if (add) {
        const QList<QVariantMap> documents = m_host.documents();
        const int index = m_host.selectedDocument();
        schema = newSchema(index >= 0 && index < documents.size() ? documents.at(index) : QVariantMap());
    } else {
        // `selected` may come from an older record, so its rule is looked up again by key. None
        // found means it was removed meanwhile, and more than one leaves it unclear which to edit;
        // both end with the message.
        QList<QVariantMap> found;
        for (const QVariantMap& rule : rules()) {
            if (selected && schemaKey(rule) == schemaKey(*selected))
                found.append(rule);
        }
        if (found.size() != 1) {
            m_host.setError(QStringLiteral("Sačuvana šema je promenjena. Osvežite izbor."));
            co_return;
        }
        schema = found.first();
    }
    // A schema without a name borrows it from the first listed document of the same partner. With
    // no such document the name stays empty.
    if (schema.value(QStringLiteral("name")).toString().isEmpty()) {
        for (const QVariantMap& document : m_host.documents()) {
            if (autoPostingPartnerKey(document.value(QStringLiteral("pib"))) == autoPostingPartnerKey(schema.value(QStringLiteral("partner")))) {
                schema.insert(QStringLiteral("name"), postingPartnerName(document));
                break;
            }
        }
    }
    // Shared with the callback, so that a second save from the same editor builds on the rules of
    // the first instead of the list as it was when the editor opened.
    auto scopeRules = std::make_shared<QList<QVariantMap>>(rules());
    const auto saveCallback = [this, guard, scopeRules](QVariantList edited) -> QCoro::Task<void> {
        // Edited rules replace those with the same key and the others are appended, which keeps
        // the rest of the scope in the list that save() sends.
        for (const QVariant& value : edited) {
            const QVariantMap rule = value.toMap();
            const auto same = std::find_if(scopeRules->begin(), scopeRules->end(),
                                           [&](const QVariantMap& r) { return schemaKey(r) == schemaKey(rule); });
            if (same != scopeRules->end()) {
                *same = rule;
            } else {
                QVariantMap added = rule;
                added.remove(QStringLiteral("id"));
                scopeRules->append(added);
            }
        }
        // An error from save() passes to whoever awaits the callback, here the editor, and not to
        // the window's wrapper.
        if (guard)
            co_await save(*scopeRules);
    };
    const QString name = schema.value(QStringLiteral("name")).toString();
    const QList<QVariantMap> listed = *scopeRules;
    co_await editor(this, m_session, m_source, schema, name, listed, saveCallback);
}

// Brings the controls and the table in line with m_record, m_scope, m_selected and the busy state.
// It changes none of these, so it may be called at any time.
void AutoPostingSchemasTab::redraw()
{
    // An unset busy callback counts as not busy here.
    const bool busy = m_host.busy && m_host.busy();
    const bool selected = m_selected >= 0 && m_selected < partners().size();
    m_scopeBox->setEnabled(!busy);
    m_scopeBox->setCurrentIndex(m_scope == u"USER" ? 1 : 0);
    m_edit->setEnabled(!busy && canSave() && selected && autoPostingOffers(this, &AutoPostingServices::ruleEditor));
    m_delete->setEnabled(!busy && canSave() && selected);
    m_import->setEnabled(!busy && canSave());
    buildTable();
}

// Rules set before the first showing are not lost: they wait in m_record, and the new grid is
// filled from them here.
void AutoPostingSchemasTab::showEvent(QShowEvent* event)
{
    if (autoPostingMakeGrid(this, m_table))
        buildTable();
    QWidget::showEvent(event);
}

// Rebuilds the whole grid from partners(), so row i is partner i. Until the tab has been shown
// there is no grid and it does nothing.
void AutoPostingSchemasTab::buildTable()
{
    if (!m_table)
        return;
    QList<ZuvTableRow> rows;
    for (const QVariantMap& partner : partners())
        rows.append(ZuvTableRow(partner));
    // The list's own tool row and totals band, as every list of the window but the documents has;
    // nothing here is deleted or edited in the grid (the editor and "Obriši" do that).
    ZuvTableConfig config;
    config.columns = {autoPostingColumn("partner", "PIB[:JBKJS]", 170), autoPostingColumn("name", "Naziv", 210)};
    ZuvTableParams params;
    params.editable = false;
    params.showActions = true;
    params.showFooter = true;
    params.selectedIndex = m_selected;
    // select() redraws and so builds the table again with the selected index. The comparison stops
    // a report of that same index from starting another round.
    params.onSelectionChanged = [this](int index) {
        if (index != m_selected)
            select(index);
    };
    // The list is fetched when a row is activated, not captured at build time. Rights and busy
    // state are not checked here because edit() does that.
    params.onActivate = [this](int index) {
        const QList<QVariantMap> list = partners();
        if (index >= 0 && index < list.size())
            edit(list.at(index));
    };
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

} // namespace zuv
