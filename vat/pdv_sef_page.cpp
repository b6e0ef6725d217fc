/*
 * Shows one period's saved SEF VAT records, lets the user refresh, open, create and send them, and
 * builds the period's archive entries. PdvSefPage holds compact PE, ZE and EPP panels and
 * PdvPreliminaryPage one full PPP panel; all are PdvEvidencePanel, told apart by kind and the
 * compact flag. A "sef-list" reply goes through load into m_records, then through pdvEvidenceRows
 * into the rows refreshView draws. Panel work runs in coroutines that can outlast the widget or
 * the list they began with, hence the QPointer guards and m_generation, which load moves on.
 * Buttons follow two separate flags: the panel's m_loading and the page's busy state given by
 * setPageBusy.
 */
#include "vat/pdv_sef_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "vat/pdv_api.h"
#include "vat/pdv_draft_store.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_prescribed_form.h"
#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_pppdv2027.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_sef_saved_form.h"
#include "vat/pdv_workflow_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QDateTime>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// Gives yyyy-MM-dd, the form the requests and the draft scope use for dates; an invalid date gives
// an empty text.
QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// The object name is set on each button so it can be found by name. Auto-default is off by default
// outside a dialog; turned on, Enter presses the focused button as Space does.
QPushButton* actionButton(const QString& text, QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(true);
    return b;
}

// Each column key must be one that pdvEvidenceRows sets, since the grid reads a row's cells by
// these keys. PE, ZE and EPP have their own sets; any other kind, in practice PPP, falls through
// to the last one.
std::vector<PdvGridColumn> columnsOf(const QString& kind)
{
    const auto money = [](const ZuvJsonValue& v) { return salesDisplayMoney(pdvValueText(&v)); };
    if (kind == u"PE")
        return {{QStringLiteral("DATE_STATUS"), QStringLiteral("Datum - Status"), 230, false, {}},
                {QStringLiteral("NUMBER"), QStringLiteral("Broj evidencije"), 220, false, {}},
                {QStringLiteral("TYPE"), QStringLiteral("Tip dokumenta"), 260, false, {}},
                {QStringLiteral("BOOK"), QStringLiteral("Knjiga"), 120, false, {}},
                {QStringLiteral("VAT"), QStringLiteral("PDV"), 130, true, money}};
    if (kind == u"ZE")
        return {{QStringLiteral("DATE_STATUS"), QStringLiteral("Datum - Status"), 220, false, {}},
                {QStringLiteral("NUMBER_ID"), QStringLiteral("Broj evidencije"), 220, false, {}}};
    if (kind == u"EPP")
        return {{QStringLiteral("PERIOD_STATUS"), QStringLiteral("Period (status)"), 220, false, {}},
                {QStringLiteral("NUMBER"), QStringLiteral("Broj evidencije"), 220, false, {}}};
    // The service sends its dates as ISO text; they read as every date of the program does.
    const auto date = [](const ZuvJsonValue& v) {
        // A plain date also parses as a moment at midnight, so the length decides:
        // "2025-03-01T08:05:00" reads "01.03.2025 08:05", while "2025-03-01" has 10 characters and
        // reads "01.03.2025" without a made-up 00:00. The clock time is shown as the text gives
        // it, with no change of time zone. A text that fits neither form is shown as it came.
        const QString text = pdvValueText(&v).trimmed();
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
        if (moment.isValid() && text.size() > 10)
            return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
        return day.isValid() && text.size() == 10 ? day.toString(QStringLiteral("dd.MM.yyyy")) : text;
    };
    return {{QStringLiteral("ID"), QStringLiteral("ID"), 100, false, {}},
            {QStringLiteral("FROM"), QStringLiteral("Period od"), 150, false, date},
            {QStringLiteral("TO"), QStringLiteral("Period do"), 150, false, date},
            {QStringLiteral("DATA"), QStringLiteral("Datum podataka"), 150, false, date},
            {QStringLiteral("CREATED"), QStringLiteral("Datum sačinjavanja"), 150, false, date},
            {QStringLiteral("ADMIN"), QStringLiteral("Poslata administraciji"), 220, false, {}}};
}

// Gives 0 for an id that is empty, not a whole number or too large for 64 bits, so pdvSortEvidence
// puts such records after those with positive ids instead of failing.
qint64 wholeNumber(const QString& id)
{
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    return ok ? n : 0;
}

// The binding's scope: the draft scope of the period with the list's service last.
ZuvJsonMap bindingScope(const AppSession& session, const QDate& from, const QDate& to, const QString& service)
{
    // PdvEvidencePanel::select stores the chosen return under this scope and load looks it up
    // again, so both must build it from the same session, period and service; a change to the keys
    // here loses the choices remembered before it.
    ZuvJsonMap scope;
    for (const auto& [key, value] : PdvDraftStore::scope(session, iso(from), iso(to)))
        scope.set(key, value);
    scope.set(QStringLiteral("service"), service);
    return scope;
}

// Takes field a unless it is absent or JSON null, else whatever field b gives. The result can
// still be a null pointer, so a caller must test it before reading the value.
const ZuvJsonValue* firstOf(const ZuvJsonMap& record, const char* a, const char* b)
{
    const ZuvJsonValue* v = pdvField(record, QLatin1String(a));
    return v && !v->isNull() ? v : pdvField(record, QLatin1String(b));
}

} // namespace

// The period part shared by the SEF requests. "supersedes" is left out altogether when there is
// none, rather than sent as null, and it comes first because the map keeps the order in which keys
// are set.
ZuvJsonMap pdvSefPeriodMap(const QDate& from, const QDate& to, const std::optional<QString>& supersedes)
{
    ZuvJsonMap map;
    if (supersedes)
        map.set(QStringLiteral("supersedes"), *supersedes);
    map.set(QStringLiteral("date_from"), iso(from));
    map.set(QStringLiteral("date_to"), iso(to));
    return map;
}

// Asks the server to refresh one kind after another and gathers the failures as "kind: reason"
// lines, so one failed kind does not stop the rest. The parameters are taken by value because the
// coroutine keeps using them after its caller has moved on. An empty result means no error was
// gathered, not that every kind was fetched: a run that went stale also ends with what it has, so
// the caller must ask isCurrent itself.
QCoro::Task<QStringList> pdvRefreshSefForPeriod(std::shared_ptr<PdvApi> api, QDate from, QDate to, bool includeRecords,
                                                std::function<bool()> isCurrent, std::function<void(const QString&)> onProgress,
                                                std::optional<QString> supersedes, bool includePreliminary)
{
    // Refused before any request: a period such as 5 to 20 March yields this one message as the
    // only entry, in the same list that carries the server errors.
    if (!pdvWholeMonthOrQuarter(from, to))
        co_return QStringList{QStringLiteral("Automatsko preuzimanje sa SEF-a zahteva ceo mesec ili kvartal.")};
    QStringList kinds;
    if (includeRecords)
        kinds << QStringLiteral("PE") << QStringLiteral("ZE") << QStringLiteral("EPP");
    if (includePreliminary)
        kinds << QStringLiteral("PPP");
    QStringList errors;
    for (const QString& kind : kinds) {
        // Asked before each kind, so leaving the tab or changing the period stops the remaining
        // downloads; a request already under way still runs to its end.
        if (!isCurrent())
            co_return errors;
        onProgress(QStringLiteral("Preuzimanje ") + pdvSefKindLabel(kind) + QStringLiteral(" sa SEF-a…"));
        // The period is built without "supersedes", which is then added last, after "kind" and
        // "refresh"; passing it here as well would only move its place in the ordered body.
        ZuvJsonMap body = pdvSefPeriodMap(from, to, std::nullopt);
        body.set(QStringLiteral("kind"), kind);
        body.set(QStringLiteral("refresh"), true);
        if (supersedes)
            body.set(QStringLiteral("supersedes"), *supersedes);
        try {
            QCoro::Task<ZuvJsonMap> asked = pdvRequest(api, QStringLiteral("sef-list"), body);
            co_await std::move(asked);
        } catch (...) {
            // A failure that arrives after the view has moved on is dropped, since its text would
            // speak of a period no longer shown.
            if (isCurrent())
                errors.append(pdvSefKindLabel(kind) + QStringLiteral(": ") + pdvFailureText(std::current_exception()));
        }
    }
    co_return errors;
}

namespace {

// A saved document's rows for its archive PDF: keys joined by "/", list elements by their 0-based
// index, every other value its text (null "null", truth values "true" and "false").
void archiveFlatten(const ZuvJsonValue& value, const QString& prefix, QList<ZuvJsonMap>& rows)
{
    // At the top level the prefix is empty and the key stands alone, so no path starts with "/".
    // For example {"A":{"B":[5,null]}} gives the rows "A/B/0" = 5 and "A/B/1" = null.
    const auto under = [&prefix](const QString& key) { return prefix.isEmpty() ? key : prefix + u'/' + key; };
    if (value.isMap()) {
        // An empty map or list adds no row of its own, so it leaves no trace in the PDF; the JSON
        // entry written beside it still holds it.
        for (const ZuvJsonMapEntry& e : value.map().entries())
            archiveFlatten(e.value, under(e.key), rows);
        return;
    }
    if (value.isList()) {
        int i = 0;
        for (const ZuvJsonValue& element : value.list())
            archiveFlatten(element, under(QString::number(i++)), rows);
        return;
    }
    ZuvJsonMap row;
    row.set(QStringLiteral("FIELD"), prefix);
    row.set(QStringLiteral("VALUE"), value.isNull() ? QStringLiteral("null") : pdvValueText(&value));
    rows.append(row);
}

// A preliminary return's forms: Appendix 1, the return, Appendix 2 when the record has it.
void addReturnForms(PdvBundleEntries& entries, const QString& id, const ZuvJsonMap& record, const QString& firmName)
{
    // The identity heads all the forms of the return. The firm's name from the caller is used only
    // when the record itself yields no company.
    QHash<QString, QString> identity = pdvReturnIdentity(record, id);
    if (identity.value(QStringLiteral("company")).isEmpty())
        identity.insert(QStringLiteral("company"), firmName);
    const std::optional<ZuvJsonValue> appendix1 = pdvSavedValue(record, {QStringLiteral("Appendix1")});
    // Appendix 1 is required and is checked before any form is added. The exception passes through
    // pdvSefArchiveEntries, so one return without it fails the whole archive instead of leaving a
    // gap in it.
    if (!appendix1 || !appendix1->isMap())
        throw AppError(QStringLiteral("Prijava ") + id + QStringLiteral(" nema sačuvan Prilog 1."));
    const QString folder = QStringLiteral("prijava_") + id + u'/';
    entries.append({folder + QStringLiteral("Prilog_1.pdf"), pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("P1"), pdvSavedPositionRows(appendix1->map()), identity))});
    entries.append({folder + QStringLiteral("PPP_PDV.pdf"), pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("PPP"), pdvSavedPositionRows(record), identity))});
    const std::optional<ZuvJsonValue> appendix2 = pdvSavedValue(record, {QStringLiteral("Appendix2")});
    // Appendix 2 is optional: without it the return simply has two PDFs instead of three.
    if (!appendix2 || !appendix2->isMap())
        return;
    QList<ZuvJsonMap> rows;
    int n = 0;
    // The order of the keys is the numbering of the form: EquipmentAmount becomes position 1 and
    // TotalAmount position 4. An amount that is absent keeps its row with an empty value, so the
    // later positions do not shift.
    for (const char* key : {"EquipmentAmount", "BuildingsAmount", "InvestmentInBuildingsAmount", "TotalAmount"}) {
        ZuvJsonMap row;
        row.set(QStringLiteral("POS"), QString::number(++n));
        row.set(QStringLiteral("AMOUNT"), pdvSavedValue(appendix2->map(), {QLatin1String(key)}).value_or(ZuvJsonValue()));
        rows.append(row);
    }
    entries.append({folder + QStringLiteral("Prilog_2.pdf"), pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("P2"), rows, identity))});
}

} // namespace

// Turns the server's saved documents of the period into archive files, in the order the server
// lists them. Each document is stored as compact JSON under SEF/, and PDFs are added by the kind
// of its name: the prescribed forms for a PPP record, the analytics grid for analytics, a field
// and value list for other maps. Any exception ends the whole build, so a caller gets all the
// entries or none.
QCoro::Task<PdvBundleEntries> pdvSefArchiveEntries(std::shared_ptr<PdvApi> api, QDate from, QDate to, QString firmName)
{
    QCoro::Task<ZuvJsonMap> asking = pdvRequest(api, QStringLiteral("archive-data"), pdvSefPeriodMap(from, to, std::nullopt));
    const ZuvJsonMap data = co_await std::move(asking);
    // The server names what it has not saved yet. One such name is enough to refuse the archive,
    // and the message lists them all so the user can open or download them first.
    if (const ZuvJsonValue* missing = data.find(QStringLiteral("missing")); missing && missing->isList() && !missing->list().empty()) {
        QStringList names;
        for (const ZuvJsonValue& name : missing->list())
            names.append(pdvValueText(&name));
        throw AppError(QStringLiteral("Arhiva nije potpuna. Najpre otvorite/preuzmite sačuvane zapise i analitiku: ") + names.join(QStringLiteral(", ")));
    }
    const ZuvJsonValue* documents = data.find(QStringLiteral("documents"));
    if (!documents || !documents->isMap())
        throw AppError(QStringLiteral("Server nije vratio sačuvane SEF dokumente perioda."));
    const ZuvJsonValue* lists = data.find(QStringLiteral("lists"));
    // The lists entry is written even when the reply has no "lists", then with an empty value, so
    // SEF/liste.json is present in every archive.
    PdvBundleEntries entries{{QStringLiteral("SEF/liste.json"), zuvCompactJson(lists ? *lists : ZuvJsonValue())}};
    for (const ZuvJsonMapEntry& d : documents->map().entries()) {
        const QString& name = d.key;
        entries.append({QStringLiteral("SEF/") + name, zuvCompactJson(d.value)});
        // This test comes before the general map branch, so a PPP record gets its prescribed forms
        // and not a field list as well.
        if (name.startsWith(u"PPP-") && name.endsWith(u"-record.json")) {
            // The id comes from the record's own "Id" field, not from the file name, and becomes
            // part of the folder "prijava_<id>/" where the forms are put.
            const QString id = pdvValueText(d.value.isMap() ? pdvField(d.value.map(), QStringLiteral("Id")) : nullptr);
            addReturnForms(entries, id, d.value.isMap() ? d.value.map() : ZuvJsonMap(), firmName);
        } else if (name.endsWith(u"-analytics.json")) {
            // The id is the second part of the name between dashes: "PPP-123-analytics.json" gives
            // "123". The analytics therefore land in the same folder "prijava_123/" as the forms
            // of the return with that id.
            const QString id = name.section(u'-', 1, 1);
            const ZuvJsonValue* content = d.value.isMap() ? d.value.map().find(QStringLiteral("content")) : nullptr;
            const QByteArray bytes = QByteArray::fromBase64(content && content->isText() ? content->text().toLatin1() : QByteArray());
            const PdvPositionAnalytics analytics = PdvPositionAnalytics::decode(id, bytes);
            const QString folder = QStringLiteral("prijava_") + id + u'/';
            // A ZIP file begins with the letters PK, so these two bytes choose the extension. The
            // bytes are stored exactly as decoded from base64; only the PDF below is made from the
            // parsed rows.
            entries.append({folder + (bytes.startsWith("PK") ? QStringLiteral("analitika.zip") : QStringLiteral("analitika.csv")), bytes});
            // The header texts are not used as keys. Columns are keyed C0, C1 and so on by
            // position, so two equal headers still make two columns, and the header only gives the
            // title and decides whether the column holds amounts.
            std::vector<PdvGridColumn> columns;
            for (int i = 0; i < analytics.header().size(); ++i)
                columns.push_back({QStringLiteral("C") + QString::number(i), analytics.header()[i], 125, pdvAnalyticsAmountColumn(analytics.header()[i]), {}});
            entries.append({folder + QStringLiteral("Analitika_Priloga_1.pdf"),
                            pdvGridPdf(QStringLiteral("SEF analitika Priloga 1 · ID ") + id, columns, analytics.rows())});
        } else if (d.value.isMap()) {
            // The remaining maps get a PDF beside their JSON with the same base name:
            // "EPP-7-record.json" is joined by "SEF/EPP-7-record.pdf". A document that is not a
            // map keeps its JSON entry alone.
            QList<ZuvJsonMap> rows;
            archiveFlatten(d.value, {}, rows);
            entries.append({QStringLiteral("SEF/") + QString(name).replace(QStringLiteral(".json"), QStringLiteral(".pdf")),
                            pdvGridPdf(name, {{QStringLiteral("FIELD"), QStringLiteral("Polje"), 380, false, {}},
                                              {QStringLiteral("VALUE"), QStringLiteral("Sačuvana vrednost"), 450, false, {}}},
                                       rows)});
        }
    }
    co_return entries;
}

// ---- one kind's panel ----

PdvEvidencePanel::PdvEvidencePanel(bool compact, QString kind, PdvSefOptions options, std::function<void()> onDetail, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_kind(std::move(kind))
    , m_options(std::move(options))
    , m_onDetail(std::move(onDetail))
    , m_analytics(std::make_shared<std::optional<PdvPositionAnalytics>>())
    , m_groupStates(std::make_shared<PdvFormGroupStates>())
{
    setObjectName(QStringLiteral("pdv-evidence-panel-") + m_kind);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_header = new QLabel(this);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    column->addWidget(m_header);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("pdv-evidence-busy-") + m_kind);
    column->addWidget(m_progress);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("pdv-evidence-") + m_kind);
    // The PPP grid has a height limit and no stretch, so the spare height of PdvPreliminaryPage
    // goes to the stretch below the panel; for the other kinds the grid takes the spare height
    // itself.
    if (m_kind == u"PPP")
        m_grid->setMaximumHeight(218);
    column->addWidget(m_grid, m_kind == u"PPP" ? 0 : 1);

    // The compact row is one line; the full bar wraps its buttons into as many lines as the width needs.
    auto* buttonRow = new QWidget(this);
    buttonRow->setObjectName(QStringLiteral("pdv-evidence-buttons-") + m_kind);
    // Exactly one of the two layouts is made: compactRow is null in the full panel, so it may be
    // used only under m_compact, while buttons points to whichever exists.
    auto* compactRow = m_compact ? new QHBoxLayout(buttonRow) : nullptr;
    QLayout* buttons = compactRow;
    if (!m_compact) {
        auto* flow = new ZuvFlowLayout(buttonRow);
        buttons = flow;
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The wrapped row is taller when it is narrower. Without the height-for-width flag on the
        // widget's policy, the column would not give the lower lines of buttons their room.
        policy.setHeightForWidth(true);
        buttonRow->setSizePolicy(policy);
    }
    buttons->setContentsMargins(0, 0, 0, 0);
    // Registers a button together with the rule that enables it. The rules are asked again by
    // refreshView and select, so a change to a flag they read shows only after one of those has
    // run.
    const auto add = [&](QPushButton* b, std::function<bool()> enabled) {
        buttons->addWidget(b);
        m_buttons.append({b, std::move(enabled)});
    };
    // The rules that use idle also wait for the page. Those that test only m_loading, such as
    // refresh, open and export, stay available while the page itself is busy.
    const auto idle = [this] { return !m_loading && !m_pageBusy; };
    const bool pe = m_kind == u"PE";
    if (pe) {
        m_recorded = new QCheckBox(QString::fromUtf8("Prikaži samo sa statusom „snimljen”"), this);
        m_recorded->setObjectName(QStringLiteral("pdv-evidence-recorded"));
        // The filter changes which rows exist, so the selection is dropped: otherwise the buttons
        // could act on a record that is no longer in the grid.
        connect(m_recorded, &QCheckBox::toggled, this, [this](bool on) {
            m_onlyRecorded = on;
            m_selectedId.reset();
            refreshView();
        });
    }
    if (m_compact) {
        if (pe) {
            compactRow->addWidget(m_recorded, 1);
        } else {
            auto* detail = actionButton(QStringLiteral("Detaljna lista"), this, QStringLiteral("pdv-evidence-detail"));
            connect(detail, &QPushButton::clicked, this, [this] {
                if (m_onDetail)
                    m_onDetail();
            });
            add(detail, idle);
            compactRow->addStretch(1);
        }
        auto* add1 = actionButton(QStringLiteral("+ Nova"), this, QStringLiteral("pdv-evidence-new"));
        connect(add1, &QPushButton::clicked, this, [this] { createNew(); });
        add(add1, [this, idle] { return idle() && !m_options.approved; });
    } else {
        const bool ppp = m_kind == u"PPP";
        auto* refresh = actionButton(QStringLiteral("Osveži sa SEF-a"), this, QStringLiteral("pdv-evidence-refresh"));
        connect(refresh, &QPushButton::clicked, this, [this] { load(true); });
        // An approved period stops the refresh of PE, ZE and EPP, but a PPP list may still be
        // refreshed, for example to see whether the administration status has changed.
        add(refresh, [this, ppp] { return !m_loading && (ppp || !m_options.approved); });
        auto* open1 = actionButton(ppp ? QStringLiteral("Otvori izabranu prijavu") : QStringLiteral("Otvori evidenciju"), this,
                                   QStringLiteral("pdv-evidence-open"));
        connect(open1, &QPushButton::clicked, this, [this] { open(); });
        add(open1, [this] { return !m_loading && m_selectedId.has_value(); });
        auto* new1 = actionButton(ppp ? QStringLiteral("Sačini novu preliminarnu prijavu") : QStringLiteral("+ Nova"), this,
                                  QStringLiteral("pdv-evidence-new"));
        connect(new1, &QPushButton::clicked, this, [this] { createNew(); });
        add(new1, [this, idle] { return idle() && !m_options.approved; });
        if (ppp) {
            // The compare button exists only when a handler was given at construction, which is
            // why its click calls onCompare without testing it.
            if (m_options.onCompare) {
                auto* compare = actionButton(QStringLiteral("Poređenje sa ZUV predlogom"), this, QStringLiteral("pdv-evidence-compare"));
                connect(compare, &QPushButton::clicked, this, [this] {
                    if (m_selectedId)
                        m_options.onCompare(*m_selectedId);
                });
                add(compare, [this, idle] { return idle() && m_selectedId.has_value(); });
            }
            auto* profile = actionButton(QString::fromUtf8("Podaci podnosioca …"), this, QStringLiteral("pdv-evidence-profile"));
            connect(profile, &QPushButton::clicked, this, [this] { xml2027(true); });
            add(profile, [this] { return !m_loading; });
            auto* xml = actionButton(QStringLiteral("Izvoz PPPDV2027 XML"), this, QStringLiteral("pdv-evidence-xml"));
            connect(xml, &QPushButton::clicked, this, [this] { xml2027(false); });
            add(xml, [this] { return !m_loading && m_selectedId.has_value(); });
            auto* admin = actionButton(QStringLiteral("Pošalji izabranu administraciji"), this, QStringLiteral("pdv-evidence-admin"));
            connect(admin, &QPushButton::clicked, this, [this] { sendAdministration(); });
            // A return counts as sent when its record shows an administration status or when this
            // panel has already tried to send it. The second part covers the time before a
            // reloaded list carries the status.
            add(admin, [this] {
                return !m_loading && m_selectedId && !m_options.approved && !selectedSubmitted() && !m_sentToAdministration.contains(*m_selectedId);
            });
        }
        if (pe)
            buttons->addWidget(m_recorded);
    }
    column->addWidget(buttonRow);
    // At most three lines, the rest cut with an ellipsis, so a long server text never pushes the grid away.
    m_statusLabel = new ZuvElidedLabel(QString(), this);
    m_statusLabel->setObjectName(QStringLiteral("pdv-evidence-status-") + m_kind);
    m_statusLabel->setMaximumLines(3);
    column->addWidget(m_statusLabel);
    // Comes last because it fills the header, the grid and the enabled state of the registered
    // buttons, so all of them must exist by now.
    refreshView();
}

// The list is fetched the first time the panel is shown, so a tab nobody opens makes no request.
// The flag is set before the load starts and stays set if it fails, so showing the panel again
// does not repeat the request. The task is not awaited; a QCoro task starts at once and runs on
// without its handle.
void PdvEvidencePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        load(false);
    }
}

// The period keys for the panel's requests, built anew from the options at each call.
ZuvJsonMap PdvEvidencePanel::periodMap() const
{
    return pdvSefPeriodMap(m_options.from, m_options.to, m_options.supersedes);
}

QString PdvEvidencePanel::status() const
{
    return m_status;
}

void PdvEvidencePanel::setStatus(const QString& text)
{
    m_status = text;
    m_statusLabel->setText(text);
}

// The page's busy state is kept apart from m_loading, so a panel load that ends while the page is
// still working does not free the buttons too early, and the other way round.
void PdvEvidencePanel::setPageBusy(bool busy)
{
    m_pageBusy = busy;
    refreshView();
}

// Makes one row per record in the order of the records, less those the filter drops. The grid
// reports a row by its index, so this order is what ties a click to a record.
QList<ZuvJsonMap> pdvEvidenceRows(const QString& kind, const QList<ZuvJsonMap>& records, const PdvSefOptions& options, bool onlyRecorded)
{
    QList<ZuvJsonMap> rows;
    for (const ZuvJsonMap& record : records) {
        if (onlyRecorded) {
            // The status can arrive as a number or as a word, so both "10" and "Recorded" pass the
            // filter. A record with no status is left out when the filter is on.
            const QString s = pdvValueText(pdvField(record, QStringLiteral("VatRecordingStatus")));
            if (s != u"10" && s != u"Recorded")
                continue;
        }
        const QString id = pdvRecordId(kind, record);
        ZuvJsonMap row;
        row.set(QStringLiteral("ID"), id);
        // The number shown falls back in steps: CalculationNumber, then VatDeductionRecordNumber,
        // then the id, so the cell is blank only if the id is too.
        QString number = pdvValueText(pdvField(record, QStringLiteral("CalculationNumber")));
        if (number.isEmpty())
            number = pdvValueText(pdvField(record, QStringLiteral("VatDeductionRecordNumber")));
        row.set(QStringLiteral("NUMBER"), number.isEmpty() ? id : number);
        const ZuvJsonValue* status = firstOf(record, "VatRecordingStatus", "Status");
        row.set(QStringLiteral("STATUS"), status ? *status : ZuvJsonValue());
        const ZuvJsonValue* date = firstOf(record, "StatusChangeDate", "CreationDate");
        row.set(QStringLiteral("DATE"), date ? *date : ZuvJsonValue());
        row.set(QStringLiteral("TYPE"), pdvSefType(pdvField(record, QStringLiteral("DocumentType"))));
        const ZuvJsonValue* vat = pdvField(record, QStringLiteral("TotalCalculatedVat"));
        row.set(QStringLiteral("VAT"), vat ? *vat : ZuvJsonValue());
        row.set(QStringLiteral("DATE_STATUS"), pdvSefDate(date) + QStringLiteral(" - ") + pdvSefStatus(status, kind));
        // The period named here is the one the page was opened for, not one read from the record,
        // and the status is read by the EPP meanings whatever the kind; only the EPP columns show
        // this cell.
        row.set(QStringLiteral("PERIOD_STATUS"), pdvSefPeriodName(options.from, options.to) + QStringLiteral(" ( ")
                                                     + pdvSefStatus(pdvField(record, QStringLiteral("Status")), QStringLiteral("EPP")) + QStringLiteral(" )"));
        row.set(QStringLiteral("NUMBER_ID"), pdvValueText(pdvField(record, QStringLiteral("CalculationNumber"))) + QStringLiteral(" / ID ") + id);
        row.set(QStringLiteral("FROM"), pdvValueText(pdvField(record, QStringLiteral("VatPeriodStart"))));
        row.set(QStringLiteral("TO"), pdvValueText(pdvField(record, QStringLiteral("VatPeriodEnd"))));
        row.set(QStringLiteral("DATA"), pdvValueText(pdvField(record, QStringLiteral("DataDate"))));
        row.set(QStringLiteral("CREATED"), pdvValueText(pdvField(record, QStringLiteral("CreationDate"))));
        row.set(QStringLiteral("ADMIN"), pdvAdministrationDisplay(pdvField(record, QStringLiteral("NvxAdministrationStatus"))));
        // The book comes from the caller's lookup by id; PdvPreliminaryPage clears that function,
        // and the cell is then empty.
        row.set(QStringLiteral("BOOK"), options.booksOf ? options.booksOf(id) : QString());
        rows.append(row);
    }
    return rows;
}

// Built again on every call with the current records and filter, so the index the grid gives
// matches as long as refreshView has drawn the same state.
QList<ZuvJsonMap> PdvEvidencePanel::listRows() const
{
    return pdvEvidenceRows(m_kind, m_records, m_options, m_onlyRecorded);
}

// Puts the highest id first, comparing numbers and not texts: the ids "9", "120" and "A1" come out
// as 120, 9, A1, since A1 counts as 0. The stable sort keeps records with equal keys in the
// server's order. Keys are worked out once, and the records are then moved, not copied, into their
// new places.
void pdvSortEvidence(const QString& kind, QList<ZuvJsonMap>& records)
{
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        keys.emplace_back(wholeNumber(pdvRecordId(kind, records[i])), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<ZuvJsonMap> sorted;
    sorted.reserve(records.size());
    for (const auto& k : keys)
        sorted.append(std::move(records[k.second]));
    records = std::move(sorted);
}

// Redraws the panel from its fields: header, busy bar, grid and enabled states. It must be called
// after a change to m_loading, m_records, m_selectedId, m_onlyRecorded or m_service, as nothing
// else brings the grid in line with them.
void PdvEvidencePanel::refreshView()
{
    m_header->setText(m_compact ? pdvSefKindTitle(m_kind) + u':'
                                : pdvSefKindTitle(m_kind) + (m_service.isEmpty() ? QString() : QStringLiteral(" · SEF ") + m_service));
    m_progress->setRunning(m_loading);
    const QList<ZuvJsonMap> rows = listRows();
    int highlighted = -1;
    // The selection is kept by id, not by row, so it survives a sort or a filter; if the id is not
    // among the rows the index stays -1 and nothing is highlighted.
    for (int r = 0; r < rows.size(); ++r)
        if (m_selectedId && pdvValueText(rows[r].find(QStringLiteral("ID"))) == *m_selectedId)
            highlighted = r;
    // The table keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // panel is gone.
    QPointer<PdvEvidencePanel> self(this);
    ZuvTableParams params;
    params.selectedIndex = highlighted;
    params.onSelectionChanged = [self](int row) {
        // Selection changes are ignored while something is loading or the page is busy. This also
        // keeps m_selectedId steady while open waits for its reply, since open compares the two
        // afterwards.
        if (!self || self->m_loading || self->m_pageBusy || row < 0)
            return;
        const QList<ZuvJsonMap> shown = self->listRows();
        if (row < shown.size())
            self->select(pdvValueText(shown[row].find(QStringLiteral("ID"))));
    };
    params.onActivate = [self](int row) {
        if (!self || self->m_loading || self->m_pageBusy)
            return;
        const QList<ZuvJsonMap> shown = self->listRows();
        if (row >= 0 && row < shown.size()) {
            // The row is selected first because open takes no argument and works on m_selectedId.
            self->select(pdvValueText(shown[row].find(QStringLiteral("ID"))));
            self->open();
        }
    };
    pdvFillTable(m_grid, columnsOf(m_kind), rows, params);
    for (const auto& [button, enabled] : m_buttons)
        button->setEnabled(enabled());
    if (m_recorded)
        m_recorded->setEnabled(!m_loading && !m_pageBusy);
    m_grid->setEnabled(!m_pageBusy);
}

// Stores the choice and updates only the buttons, without filling the grid again, since this runs
// from the grid's own selection callback. For PPP the choice is also remembered under the period
// and service, so load can bring it back.
void PdvEvidencePanel::select(const QString& id)
{
    m_selectedId = id;
    if (m_kind == u"PPP") {
        (void)PdvPreliminaryBinding::remember(bindingScope(m_options.session, m_options.from, m_options.to, m_service), id);
    }
    for (const auto& [button, enabled] : m_buttons)
        button->setEnabled(enabled());
}

// True when the selected record carries any administration status that displays as text. With
// nothing selected, or with the selected id not in m_records, the answer is false.
bool PdvEvidencePanel::selectedSubmitted() const
{
    if (!m_selectedId)
        return false;
    for (const ZuvJsonMap& r : m_records)
        if (pdvRecordId(m_kind, r) == *m_selectedId && !pdvAdministrationDisplay(pdvField(r, QStringLiteral("NvxAdministrationStatus"))).isEmpty())
            return true;
    return false;
}

// Fetches the list, from the server's saved copy or, with refresh, through the server from SEF.
// Each call takes a new generation, and only the newest one may change the panel: an older reply
// is dropped and leaves m_loading to the call that replaced it. The result is true only when a
// list was accepted and shown.
QCoro::Task<bool> PdvEvidencePanel::load(bool refresh)
{
    QPointer<PdvEvidencePanel> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_selectedId.reset();
    // A refresh keeps the old rows on screen, so they are still there if it fails; a plain load
    // starts from an empty grid.
    if (!refresh)
        m_records.clear();
    setStatus(refresh ? QStringLiteral("Preuzimanje sa SEF-a…") : QStringLiteral("Učitavanje sačuvane liste…"));
    refreshView();
    bool shown = false;
    try {
        ZuvJsonMap body = periodMap();
        body.set(QStringLiteral("kind"), m_kind);
        body.set(QStringLiteral("refresh"), refresh);
        QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_options.api, QStringLiteral("sef-list"), body);
        const ZuvJsonMap reply = co_await std::move(asked);
        if (!self || generation != m_generation)
            co_return false;
        const ZuvJsonValue* rows = reply.find(QStringLiteral("rows"));
        if (!rows || !rows->isList())
            throw AppError(QStringLiteral("SEF lista nije ispravna."));
        // Records are gathered in a local list and reach m_records only after every row has proved
        // to be a map, so a bad reply shows its error without leaving half a list behind.
        QList<ZuvJsonMap> records;
        for (const ZuvJsonValue& r : rows->list()) {
            if (!r.isMap())
                throw AppError(QStringLiteral("SEF lista nije ispravna."));
            records.append(r.map());
        }
        const QString service = pdvJsonText(reply, "service");
        // The remembered PPP choice is looked up with the service named in this reply, because
        // m_service still holds the previous one, and with the ids now in the list.
        std::optional<QString> restored;
        if (m_kind == u"PPP") {
            QStringList ids;
            for (const ZuvJsonMap& r : records)
                ids.append(pdvRecordId(m_kind, r));
            restored = PdvPreliminaryBinding::restore(bindingScope(m_options.session, m_options.from, m_options.to, service), ids);
        }
        pdvSortEvidence(m_kind, records);
        m_records = records;
        m_service = service;
        if (m_kind == u"PPP")
            m_selectedId = restored;
        const ZuvJsonValue* checked = reply.find(QStringLiteral("checked"));
        const QString count = QString::number(records.size()) + QStringLiteral(" evidencija");
        // Without a true "checked" the list has never been fetched from SEF, so the text says that
        // instead of showing "0 evidencija", which would read as a real empty result. A list from
        // ERAC is named as such and shown without a saving time.
        if (checked && checked->toBool())
            setStatus(pdvJsonText(reply, "source") == u"ERAC" ? QStringLiteral("Sačuvano u ERAC-u · ") + count
                                                              : QStringLiteral("Sačuvano: ") + pdvJsonText(reply, "saved_at") + QStringLiteral(" · ") + count);
        else
            setStatus(QStringLiteral("Lista još nije preuzeta sa SEF-a."));
        shown = true;
    } catch (...) {
        if (self && generation == m_generation)
            setStatus(pdvFailureText(std::current_exception()));
    }
    if (self && generation == m_generation) {
        m_loading = false;
        refreshView();
    }
    co_return shown;
}

// Gives the analytics of one return, holding only the last one decoded: asking for another id
// replaces it, and refresh skips it. A failed request or decode throws and leaves the held one as
// it was.
QCoro::Task<PdvPositionAnalytics> PdvEvidencePanel::analytics(QString id, ZuvJsonMap period, bool refresh)
{
    // The coroutine takes its own share of the holder, so after the await it writes there and not
    // through the panel, which may have been closed in the meantime.
    std::shared_ptr<std::optional<PdvPositionAnalytics>> held = m_analytics;
    if (*held && !refresh && (*held)->id() == id)
        co_return **held;
    ZuvJsonMap body;
    body.set(QStringLiteral("kind"), QStringLiteral("PPP"));
    body.set(QStringLiteral("id"), id);
    body.set(QStringLiteral("part"), QStringLiteral("analytics"));
    body.set(QStringLiteral("refresh"), refresh);
    for (const ZuvJsonMapEntry& e : period.entries())
        body.set(e.key, e.value);
    QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_options.api, QStringLiteral("sef-detail"), body);
    const ZuvJsonMap reply = co_await std::move(asked);
    // Checked before decoding, so the figures of one return can never be kept under the id of
    // another.
    if (pdvJsonText(reply, "id") != id)
        throw AppError(QStringLiteral("Analitika pripada drugoj prijavi."));
    const ZuvJsonValue* document = reply.find(QStringLiteral("document"));
    const ZuvJsonValue* content = document && document->isMap() ? document->map().find(QStringLiteral("content")) : nullptr;
    if (!content || !content->isText())
        throw AppError(QStringLiteral("SEF nije vratio kompletnu analitiku."));
    const QByteArray bytes = QByteArray::fromBase64(content->text().toLatin1());
    *held = PdvPositionAnalytics::decode(id, bytes);
    co_return **held;
}

// Fetches the selected record and shows it, PE in the plain record view and the other kinds as a
// saved form. The id and the generation are noted at the start and compared after the requests, so
// a reply is dropped if the panel has loaded another list since.
QCoro::Task<void> PdvEvidencePanel::open()
{
    QPointer<PdvEvidencePanel> self(this);
    if (!m_selectedId || m_loading)
        co_return;
    const QString id = *m_selectedId;
    const int generation = m_generation;
    // The QPointer is tested first; the members behind it may be read only while the panel exists.
    const auto stillHere = [&] { return self && m_generation == generation && m_selectedId == id; };
    m_loading = true;
    refreshView();
    try {
        ZuvJsonMap body = periodMap();
        body.set(QStringLiteral("kind"), m_kind);
        body.set(QStringLiteral("id"), id);
        body.set(QStringLiteral("part"), QStringLiteral("record"));
        body.set(QStringLiteral("refresh"), false);
        QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_options.api, QStringLiteral("sef-detail"), body);
        const ZuvJsonMap reply = co_await std::move(asked);
        // Leaving here does not reset m_loading: the generation has then been moved on by a load,
        // which looks after the flag itself.
        if (!stillHere())
            co_return;
        if (pdvJsonText(reply, "id") != id)
            throw AppError(QStringLiteral("Primljen je drugi ID prijave."));
        const ZuvJsonValue* document = reply.find(QStringLiteral("document"));
        // PE records, and replies whose document is missing or not a map, go to the plain view.
        // m_loading stays true until that view returns, so the panel's buttons are off meanwhile.
        if (!document || !document->isMap() || m_kind == u"PE") {
            QCoro::Task<void> shown = showPdvRecord(this, zuvDesktopSession(m_options.session),
                                                    pdvSefKindTitle(m_kind) + QStringLiteral(" · ID ") + id + QStringLiteral(" · record"),
                                                    document ? *document : ZuvJsonValue());
            co_await std::move(shown);
        } else {
            PdvSavedFormOptions options;
            options.groupStates = m_groupStates;
            // ZE and EPP are laid out by the server's template, so its fields are fetched first
            // and one malformed field stops the opening. PPP needs no template and goes on with an
            // empty field list.
            if (m_kind != u"PPP") {
                ZuvJsonMap t;
                t.set(QStringLiteral("kind"), m_kind);
                const ZuvJsonMap period = periodMap();
                for (const ZuvJsonMapEntry& e : period.entries())
                    t.set(e.key, e.value);
                QCoro::Task<ZuvJsonMap> templ = pdvRequest(m_options.api, QStringLiteral("sef-template"), t);
                const ZuvJsonMap fields = co_await std::move(templ);
                if (!stillHere())
                    co_return;
                const ZuvJsonValue* list = fields.find(QStringLiteral("fields"));
                if (!list || !list->isList())
                    throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
                for (const ZuvJsonValue& f : list->list()) {
                    if (!f.isMap())
                        throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
                    options.fields.append(f.map());
                }
            }
            const ZuvJsonMap& d = document->map();
            const ZuvJsonValue* status = pdvField(d, QStringLiteral("Status"));
            options.statusText = pdvSefStatus(status ? status : pdvField(d, QStringLiteral("VatRecordingStatus")), m_kind);
            // New analytics may be fetched only while the period is not approved and the return
            // shows no administration status; this is settled when the form opens and does not
            // change while it is open.
            options.allowAnalyticsRefresh = !m_options.approved && !selectedSubmitted();
            if (m_kind == u"PPP") {
                const ZuvJsonMap period = periodMap();
                QPointer<PdvEvidencePanel> panel(this);
                // The form calls this when it needs the analytics, perhaps after the panel is
                // gone, hence the guarded pointer. The lambda is itself a coroutine, so its
                // captures live in the function object; id and period are copied into the call to
                // analytics before it first suspends.
                options.analyticsLoader = [panel, id, period](bool refresh) -> QCoro::Task<PdvPositionAnalytics> {
                    if (!panel)
                        throw AppError(QStringLiteral("SEF nije vratio kompletnu analitiku."));
                    QCoro::Task<PdvPositionAnalytics> loading = panel->analytics(id, period, refresh);
                    co_return co_await std::move(loading);
                };
            }
            // Loading ends before the form is shown, so the panel is usable again while the
            // coroutine waits for the form to finish.
            m_loading = false;
            refreshView();
            // The service named in the record's own reply wins; the one from the list is used only
            // when the reply names none.
            const QString service = pdvJsonText(reply, "service").isEmpty() ? m_service : pdvJsonText(reply, "service");
            QCoro::Task<void> shown =
                showPdvSavedForm(this, zuvDesktopSession(m_options.session), d, id, m_kind, QStringLiteral("record"), service, options);
            co_await std::move(shown);
        }
    } catch (...) {
        if (self && m_generation == generation)
            setStatus(pdvFailureText(std::current_exception()));
    }
    if (self && m_generation == generation) {
        m_loading = false;
        refreshView();
    }
}

// Opens a new record form for the panel's kind and period. The checks repeat the button's rule, so
// a call that does not come from the button is stopped as well.
QCoro::Task<void> PdvEvidencePanel::createNew()
{
    QPointer<PdvEvidencePanel> self(this);
    if (m_loading || m_pageBusy || m_options.approved)
        co_return;
    try {
        // The same m_groupStates goes to this form and to the saved form in open, so groups folded
        // in one are folded in the other for as long as the panel lives.
        QCoro::Task<void> opened = openPdvNewRecord(this, m_options.api, m_options.session, m_kind, periodMap(), {}, m_groupStates);
        co_await std::move(opened);
        if (!self)
            co_return;
        // The list is read again once the form is done, whether or not a record was sent, because
        // the form reports nothing back. It reads the server's saved list, not SEF itself.
        QCoro::Task<bool> reloaded = load(false);
        co_await std::move(reloaded);
    } catch (...) {
        if (self)
            setStatus(pdvFailureText(std::current_exception()));
    }
}

// Sends the selected return to the administration after a confirmation, shows the server's result,
// then reads the list again.
QCoro::Task<void> PdvEvidencePanel::sendAdministration()
{
    QPointer<PdvEvidencePanel> self(this);
    if (!m_selectedId || m_loading || m_options.approved || selectedSubmitted())
        co_return;
    // Copied before the question is asked, so the id the user confirms is the id that is sent,
    // whatever happens to the selection while the dialog is open.
    const QString id = *m_selectedId;
    QCoro::Task<bool> asked =
        ZuvConfirmDialog::ask(this, QStringLiteral("Poslati sačuvanu prijavu ID ") + id + QStringLiteral(" poreskoj administraciji?"), false);
    if (!co_await std::move(asked) || !self)
        co_return;
    m_loading = true;
    // Entered before the request and not taken out on a failure: after an error the outcome may be
    // unknown, so the button stays off for this id as long as the panel lives.
    m_sentToAdministration.insert(id);
    refreshView();
    try {
        ZuvJsonMap body;
        body.set(QStringLiteral("kind"), QStringLiteral("ADMIN"));
        body.set(QStringLiteral("id"), id);
        const ZuvJsonMap period = periodMap();
        for (const ZuvJsonMapEntry& e : period.entries())
            body.set(e.key, e.value);
        // The request carries only the id, the period and an empty document; the return's content
        // is not sent again. Each confirmed send gets a request id of its own.
        body.set(QStringLiteral("document"), ZuvJsonMap());
        body.set(QStringLiteral("confirmed"), true);
        body.set(QStringLiteral("request_id"), pdvNewRequestId());
        QCoro::Task<ZuvJsonMap> sending = pdvRequest(m_options.api, QStringLiteral("sef-save"), body);
        const ZuvJsonMap reply = co_await std::move(sending);
        if (!self)
            co_return;
        // Loading is released before the result is shown; the reload that follows sets the flag
        // again and clears it when done.
        m_loading = false;
        refreshView();
        const ZuvJsonValue* result = reply.find(QStringLiteral("result"));
        QCoro::Task<void> shown = showPdvRecord(this, zuvDesktopSession(m_options.session), QString::fromUtf8("Potvrda slanja — ID ") + id,
                                                result ? *result : ZuvJsonValue());
        co_await std::move(shown);
        if (!self)
            co_return;
        QCoro::Task<bool> reloaded = load(false);
        co_await std::move(reloaded);
        // load drops the selection and restores only a remembered one, so the sent return is
        // selected again here. The refreshView at the end then highlights it and updates the
        // buttons.
        if (self)
            m_selectedId = id;
    } catch (...) {
        if (self)
            setStatus(pdvFailureText(std::current_exception()));
    }
    if (self) {
        m_loading = false;
        refreshView();
    }
}

// One dialog serves two buttons: with profile true it opens for the filer's data and gets no
// return id, so no selection is needed; otherwise it exports the selected return.
QCoro::Task<void> PdvEvidencePanel::xml2027(bool profile)
{
    if (m_loading || (!profile && !m_selectedId))
        co_return;
    QCoro::Task<void> shown = showPdvPppdv2027(this, m_options.api, profile ? std::nullopt : m_selectedId, periodMap(), m_options.session,
                                               selectedSubmitted());
    co_await std::move(shown);
}

// ---- the SEF tab ----

PdvSefPage::PdvSefPage(PdvSefOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("pdv-sef-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // There are two containers, a plain row for a wide tab and a scrolling column for a narrow
    // one. The left and right boxes exist once and are moved between them by placeColumns, so the
    // panels keep their state.
    m_wide = new QWidget(this);
    m_wide->setObjectName(QStringLiteral("pdv-sef-wide"));
    m_wideRow = new QHBoxLayout(m_wide);
    m_narrow = new QScrollArea(this);
    m_narrow->setObjectName(QStringLiteral("pdv-sef-narrow"));
    m_narrow->setWidgetResizable(true);
    m_narrow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* narrowContent = new QWidget(m_narrow);
    m_narrowColumn = new QVBoxLayout(narrowContent);
    m_narrow->setWidget(narrowContent);
    m_narrow->hide();
    outer->addWidget(m_wide);
    outer->addWidget(m_narrow);
    m_leftBox = new QWidget(m_wide);
    m_leftBox->setObjectName(QStringLiteral("pdv-sef-left"));
    m_rightBox = new QWidget(m_wide);
    m_rightBox->setObjectName(QStringLiteral("pdv-sef-right"));
    auto* left = new QVBoxLayout(m_leftBox);
    auto* right = new QVBoxLayout(m_rightBox);
    left->setContentsMargins(0, 0, 0, 0);
    right->setContentsMargins(0, 0, 0, 0);
    // Each panel gets its own copy of the options as they are now, so a later change to the page's
    // m_options would not reach it. Its detail button runs a code such as "PE_DETAIL", which run
    // hands on to onReport.
    const auto panel = [this](const QString& kind) {
        auto* p = new PdvEvidencePanel(true, kind, m_options, [this, kind] { run(kind + QStringLiteral("_DETAIL")); }, this);
        m_panels.insert(kind, p);
        return p;
    };
    left->addWidget(panel(QStringLiteral("PE")), 55);
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("pdv-sef-actions"));
    m_actionsBlock = actions;
    auto* block = new QVBoxLayout(actions);
    // The click handler keeps only the pointer to code, which is valid because the callers pass
    // string literals. The flag stored beside the button tells refreshView to turn it off for an
    // approved period.
    const auto action = [&](const char* code, const char* text, bool offWhenApproved) {
        auto* b = actionButton(QString::fromUtf8(text), actions, QStringLiteral("pdv-sef-") + QString::fromLatin1(code).toLower());
        connect(b, &QPushButton::clicked, this, [this, code] { run(QLatin1String(code)); });
        m_actions.append({b, offWhenApproved});
        return b;
    };
    block->addWidget(action("REFRESH", "Preuzmi evidencije (PE,ZE,PDV) za odabrani period", true), 0, Qt::AlignLeft);
    block->addWidget(action("LINK_COMPARE", "Upoređenje ID računa PDV obračuna i SEF-a", false), 0, Qt::AlignLeft);
    auto* inputRow = new QHBoxLayout;
    m_inputGet = action("INPUT_GET", "Preuzmi listu ulaznih računa sa SEF-a (podatke koje generiše SEF posle 1. u mesecu)", true);
    inputRow->addWidget(m_inputGet);
    // Made without the action helper, so it is not in m_actions: it keeps its natural width as an
    // icon button, and refreshView enables it separately.
    m_print = actionButton(QString(), actions, QStringLiteral("pdv-sef-input_list"));
    m_print->setIcon(zuvIcon(ZuvIcon::Print));
    m_print->setToolTip(QStringLiteral("Pregled liste ulaznih računa"));
    connect(m_print, &QPushButton::clicked, this, [this] { run(QStringLiteral("INPUT_LIST")); });
    inputRow->addWidget(m_print);
    // One line beside the print button, cut with an ellipsis where the row ends.
    m_savedAt = new ZuvElidedLabel(QString(), actions);
    m_savedAt->setObjectName(QStringLiteral("pdv-sef-input-saved"));
    inputRow->addWidget(m_savedAt, 1);
    block->addLayout(inputRow);
    block->addWidget(action("INPUT_COMPARE", "Poređenje liste ulaznih računa sa SEF-a i PDV obračuna iz ZUV-a", false), 0, Qt::AlignLeft);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, actions);
    m_progress->setObjectName(QStringLiteral("pdv-sef-busy"));
    block->addWidget(m_progress);
    // At most three lines, cut with an ellipsis (the whole text in its tooltip); the room of three
    // lines stays so the block does not jump as messages come and go.
    m_statusLabel = new ZuvElidedLabel(QString(), actions);
    m_statusLabel->setObjectName(QStringLiteral("pdv-sef-status"));
    m_statusLabel->setMaximumLines(3);
    m_statusLabel->setMinimumHeight(m_statusLabel->fontMetrics().lineSpacing() * 3);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    block->addWidget(m_statusLabel);
    block->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pdv-sef-actions-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(actions);
    // Set before the filter is installed, because eventFilter compares the watched object with
    // this scroll area's viewport. The buttons that sizeActionButtons measures already exist here
    // too.
    m_actionsScroll = scroll;
    // The buttons follow the room the block is given, not the block's own width, which they make.
    scroll->viewport()->installEventFilter(this);
    left->addWidget(scroll, 45);
    right->addWidget(panel(QStringLiteral("ZE")), 1);
    right->addSpacing(16);
    right->addWidget(panel(QStringLiteral("EPP")), 1);
    // The boxes are in no layout until this call; m_placed is still false, so it goes through
    // whatever the width.
    placeColumns();
    refreshView();
}

// Chooses between the two layouts by the width and does nothing when the choice has not changed,
// so a resize that stays on one side of the limit costs only a comparison.
void PdvSefPage::placeColumns()
{
    const bool narrow = width() < kPdvSefNarrowWidth;
    if (m_placed && narrow == m_isNarrow)
        return;
    m_placed = true;
    m_isNarrow = narrow;
    // A box sits in one of the two layouts, and removing it from the other does nothing, so
    // neither case needs a test. What is left afterwards are the spacers, which must be deleted or
    // they would pile up with each change.
    for (QWidget* box : {m_leftBox, m_rightBox}) {
        m_wideRow->removeWidget(box);
        m_narrowColumn->removeWidget(box);
    }
    while (QLayoutItem* rest = m_wideRow->takeAt(0))
        delete rest;
    while (QLayoutItem* rest = m_narrowColumn->takeAt(0))
        delete rest;
    if (narrow) {
        // Under the wide layout's width the columns stand one under the other, each in a box of a
        // fixed height, and the tab scrolls.
        m_leftBox->setParent(m_narrowColumn->parentWidget());
        m_rightBox->setParent(m_narrowColumn->parentWidget());
        m_leftBox->setFixedHeight(560);
        m_rightBox->setFixedHeight(600);
        m_narrowColumn->addWidget(m_leftBox);
        m_narrowColumn->addWidget(m_rightBox);
        m_narrowColumn->addStretch(1);
    } else {
        m_leftBox->setParent(m_wide);
        m_rightBox->setParent(m_wide);
        // Undoes the fixed height of the narrow layout, which sets both the minimum and the
        // maximum; without this the boxes would stay 560 and 600 high in the wide row.
        for (QWidget* box : {m_leftBox, m_rightBox}) {
            box->setMinimumHeight(0);
            box->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        m_wideRow->addWidget(m_leftBox, 65);
        m_wideRow->addStretch(5);
        m_wideRow->addWidget(m_rightBox, 30);
    }
    // Giving a widget a new parent hides it in Qt, so both boxes have to be shown again after the
    // move.
    m_leftBox->show();
    m_rightBox->show();
    m_wide->setVisible(!narrow);
    m_narrow->setVisible(narrow);
}

void PdvSefPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}

// Only watches the resize and passes the event on, so the scroll area still handles it as usual.
bool PdvSefPage::eventFilter(QObject* watched, QEvent* event)
{
    if (m_actionsScroll && watched == m_actionsScroll->viewport() && event->type() == QEvent::Resize)
        sizeActionButtons();
    return QWidget::eventFilter(watched, event);
}

// Fits the action buttons to the visible width, leaving 48 pixels free and stopping at 700: a
// block 800 wide gives 700, one 400 wide gives 352. The lower limit of 0 also keeps the second
// clamp valid, whose upper bound is this width.
void PdvSefPage::sizeActionButtons()
{
    const int block = m_actionsScroll->viewport()->width();
    const int width = std::clamp(block - 48, 0, 700);
    for (const auto& action : m_actions)
        action.first->setFixedWidth(width);
    // Where the block is too narrow for the print button and the saved time beside the input-list
    // button, that button gives them their room rather than pushing the row off the block.
    const QMargins margins = m_actionsBlock->layout()->contentsMargins();
    const int spacing = std::max(0, m_actionsBlock->layout()->spacing());
    // The room the print button and the shortest form of the saved time need, with the two gaps of
    // the row. With a block of 400, margins of 9 on each side and 200 needed here, the row is 382
    // and the input-list button gets 182 instead of 352.
    const int beside = m_print->sizeHint().width() + m_savedAt->minimumSizeHint().width() + 2 * spacing;
    const int row = block - margins.left() - margins.right();
    m_inputGet->setFixedWidth(std::clamp(row - beside, 0, width));
}

// Gives a null pointer for a kind the tab does not hold, such as PPP.
PdvEvidencePanel* PdvSefPage::panel(const QString& kind) const
{
    return m_panels.value(kind);
}

// Brings the tab in line with m_busy, m_status and m_inputSavedAt and passes the busy state to the
// panels, each of which then redraws itself.
void PdvSefPage::refreshView()
{
    for (const auto& [button, offWhenApproved] : m_actions)
        button->setEnabled(!m_busy && !(offWhenApproved && m_options.approved));
    m_print->setEnabled(!m_busy);
    m_progress->setRunning(m_busy);
    m_statusLabel->setText(m_status);
    m_savedAt->setText(m_inputSavedAt);
    for (PdvEvidencePanel* p : m_panels)
        p->setPageBusy(m_busy);
}

// True while the tab is visible and still on the given period and firm. A hidden tab counts as
// stale too, so switching away during a refresh stops the kinds not yet asked for.
bool PdvSefPage::current(const QDate& from, const QDate& to, const QString& firm) const
{
    return isVisible() && m_options.from == from && m_options.to == to && m_options.session.firmId() == firm;
}

// Runs one action at a time: a second code given while m_busy is set is ignored, not queued.
// REFRESH and INPUT_GET are handled here, and other codes go to onReport. A failure ends as the
// status text, so the buttons are freed again afterwards.
QCoro::Task<void> PdvSefPage::run(QString code)
{
    QPointer<PdvSefPage> self(this);
    if (m_busy)
        co_return;
    // The same rule that turns these two buttons off, repeated for calls that do not come from
    // them.
    if ((code == u"REFRESH" || code == u"INPUT_GET") && m_options.approved)
        co_return;
    m_busy = true;
    m_status.clear();
    refreshView();
    try {
        if (code == u"REFRESH") {
            // Copies of the period and firm as they are at the start; isCurrent compares them with
            // what the tab holds later on.
            const QDate from = m_options.from, to = m_options.to;
            const QString firm = m_options.session.firmId();
            const auto isCurrent = [self, from, to, firm] { return self && self->current(from, to, firm); };
            QCoro::Task<QStringList> downloading = pdvRefreshSefForPeriod(
                m_options.api, from, to, true, isCurrent,
                [self, isCurrent](const QString& text) {
                    if (isCurrent()) {
                        // Progress goes straight to the label, since a full refreshView would
                        // redraw the three panels for each line of text.
                        self->m_status = text;
                        self->m_statusLabel->setText(text);
                    }
                },
                m_options.supersedes, false);
            const QStringList errors = co_await std::move(downloading);
            bool stale = !isCurrent();
            for (const char* kind : {"PE", "ZE", "EPP"}) {
                PdvEvidencePanel* p = m_panels.value(QLatin1String(kind));
                if (stale || !p || !p->isVisible())
                    continue;
                QCoro::Task<bool> loading = p->load(false);
                co_await std::move(loading);
                stale = !isCurrent();
            }
            if (!self)
                co_return;
            // A refresh left behind (the tab hidden, another period or firm) says nothing more, but
            // the tab is free again when it comes back, without the last progress text.
            if (stale)
                m_status.clear();
            else
                m_status = errors.isEmpty() ? QStringLiteral("Preuzimanje evidencija je završeno.")
                                            : QStringLiteral("Preuzimanje nije potpuno. Sačuvani podaci ostaju dostupni.\n") + errors.join(u'\n');
        } else if (code == u"INPUT_GET") {
            ZuvJsonMap body = pdvSefPeriodMap(m_options.from, m_options.to, m_options.supersedes);
            body.set(QStringLiteral("refresh"), true);
            QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_options.api, QStringLiteral("sef-input-csv"), body);
            const ZuvJsonMap reply = co_await std::move(asked);
            if (!self)
                co_return;
            // The saving time is kept apart from the status, so it stays beside the print button
            // when the next action clears the status text.
            m_inputSavedAt = pdvJsonText(reply, "saved_at");
            m_status = QStringLiteral("Lista ulaznih računa je preuzeta.");
        } else if (m_options.onReport) {
            // Reports and comparisons are left to the owner of the tab, and the tab stays busy
            // until they finish. Without a handler the code does nothing and the tab is simply
            // freed.
            QCoro::Task<void> reported = m_options.onReport(code);
            co_await std::move(reported);
        }
    } catch (...) {
        if (self)
            m_status = pdvFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    m_busy = false;
    refreshView();
}

// A page with the full PPP panel alone. It has no detail action, as that button belongs to the
// compact form, and no book lookup, as the PPP columns do not show the book.
PdvPreliminaryPage::PdvPreliminaryPage(PdvSefOptions options, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pdv-preliminary-page"));
    auto* column = new QVBoxLayout(this);
    options.booksOf = nullptr;
    m_panel = new PdvEvidencePanel(false, QStringLiteral("PPP"), std::move(options), {}, this);
    column->addWidget(m_panel);
    // Takes the height the panel does not need, so the panel stays at the top of the page.
    column->addStretch(1);
}

} // namespace zuv
