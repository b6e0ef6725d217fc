/*
 * Builds the link checks, forecasts, comparisons, JSON documents and PDFs of a VAT job by running
 * legacy programs through the job and picking their answers apart by position. Positions count
 * from 1 and a missing one reads as nil, so a short answer ends in an empty text or a refusal. The
 * methods share the job's files, its context and recapDone, the recapitulation result that several
 * of them require. Binding a return writes its appendix and analytics to the job's files, and a
 * changed binding discards recapDone. The free functions at the end work on their arguments alone.
 */
#include "vat/workflow/pdv_workflow_models.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zuv {

namespace {

// A value as the reviews show it: texts without trailing blanks, numbers as written, nothing empty.
QString plain(const ZuvValue& v)
{
    if (v.isNil())
        return QString();
    if (v.isText())
        return zuvTrimRight(v.text());
    if (v.isNumber())
        return v.number().toString();
    return zuvDisplayText(v);
}

// A missing column and a nil value both give an empty text, so callers test with isEmpty() and
// cannot tell the two apart.
QString field(const ZuvRecord& row, const char* name)
{
    const ZuvValue* v = row->find(QString::fromLatin1(name));
    return v ? plain(*v) : QString();
}

// Unlike field(), this keeps the value's type, which matters for amounts handed on to a program.
// The fallback replaces a nil value as well as a missing column.
ZuvValue fieldValue(const ZuvRecord& row, const char* name, const ZuvValue& fallback = ZuvValue())
{
    const ZuvValue* v = row->find(QString::fromLatin1(name));
    return v && !v->isNil() ? *v : fallback;
}

// Position `at` (from 1) of a legacy array, nothing beyond its end.
ZuvValue item(const ZuvValue& array, size_t at)
{
    // A value that is no array also gives nil, so calls can be nested, as in item(item(proposal,
    // 5), 1), with no check in between. Position 1 is items[0]; position 0 is refused before the
    // subtraction could wrap around.
    if (!array.isArray() || at < 1 || at > array.array()->items.size())
        return ZuvValue();
    return array.array()->items[at - 1];
}

// Array values share their storage, so a plain assignment would let a change reach the program's
// own array. Encoding and decoding yields a separate array, nested ones included.
ZuvValue copy(const ZuvValue& v)
{
    if (!v.isArray())
        return v;
    return ZuvValue(PdvSavedArrays::decode(PdvSavedArrays::encode(v)));
}

// Anything but an array gives a new empty array, so the result can be dereferenced without a null
// check.
ZuvArray copyArray(const ZuvValue& v)
{
    return v.isArray() ? copy(v).array() : zuvNewArray();
}

// Strict on purpose of the answer's form: only a logical true in first place counts, so nil, a
// number or an answer that is no array is a failure.
bool succeeded(const ZuvValue& result)
{
    const ZuvValue first = item(result, 1);
    return first.isLogical() && first.logical();
}

// The refusal text of a legacy answer {ok, ..., text}.
[[noreturn]] void refuse(const ZuvValue& result)
{
    // An answer with fewer than three items is still refused, with an empty text.
    throw ZuvError(plain(item(result, 3)));
}

// Hands programs the job's object itself, with shared ownership, so what they change in it is seen
// by the job.
ZuvValue selfValue(PdvWorkflowRuntime& job)
{
    return ZuvValue(std::static_pointer_cast<ZuvObject>(job.self()));
}

ZuvValue listValue(const ZuvList& items)
{
    return ZuvValue(zuvNewArray(items));
}

// The SEF box of a book row or an e-invoice: the register's letters read as the book's.
QString box(const QString& value)
{
    // Case and trailing blanks do not count, and values already in the book's letters pass
    // through: "i " and "ur" both give "UR", so boxes from either side can be compared directly.
    const QString v = zuvTrimRight(value).toUpper();
    if (v == QLatin1String("O"))
        return QStringLiteral("IR");
    if (v == QLatin1String("I"))
        return QStringLiteral("UR");
    if (v == QLatin1String("S"))
        return QStringLiteral("PE");
    if (v == QLatin1String("T"))
        return QStringLiteral("EP");
    return v;
}

QString jsonText(const ZuvJsonList& records)
{
    return QString::fromUtf8(zuvCompactJson(ZuvJsonValue(records)));
}

} // namespace

PdvWorkflowModels::PdvWorkflowModels(PdvWorkflowRuntime& job)
    : m_job(job)
{}

// PDV_LNKS runs once, and its answer goes with the two context values to PDV_LNKV for each book
// row that passes the filter. Items 1 to 4 of the verdict become STATE, SOURCE (2 and 3 joined by
// a colon) and REASON.
std::vector<ZuvRecord> PdvWorkflowModels::linkCheck()
{
    const ZuvValue index = m_job.command(QStringLiteral("PDV_LNKS.CMD"), {m_job.self()->getProperty(QStringLiteral("OESERV"))});
    const ZuvValue from = m_job.rt().context().get(QStringLiteral("I_DOD"));
    const ZuvValue to = m_job.rt().context().get(QStringLiteral("I_DDO"));
    static const QSet<QString> books{QStringLiteral("UR"), QStringLiteral("U0"), QStringLiteral("IR"),
                                     QStringLiteral("IO"), QStringLiteral("DA"), QStringLiteral("PA")};
    const ZuvValue zero(ZuvNumber::fromInt(0));
    std::vector<ZuvRecord> rows;
    for (const ZuvRecord& row : m_job.result().rows()) {
        // Rows of other books are left out, and so is a row whose OZNDOK contains a capital F at
        // any place.
        const QString tip = field(row, "TIP");
        if (!books.contains(tip) || field(row, "OZNDOK").contains(QLatin1Char('F')))
            continue;
        // PDV_LNKV receives these ten values as one array, so their order is part of the call. A
        // nil amount becomes zero, while a nil text stays nil.
        const ZuvList link{fieldValue(row, "TIP"),        fieldValue(row, "BRDOK"),       fieldValue(row, "PIB"),
                           fieldValue(row, "POPDV_STAV"), fieldValue(row, "OSN18", zero), fieldValue(row, "OSN8", zero),
                           fieldValue(row, "PDV18", zero), fieldValue(row, "PDV8", zero), fieldValue(row, "SEF_BOX"),
                           fieldValue(row, "SEF_ID")};
        const ZuvValue verdict = m_job.command(QStringLiteral("PDV_LNKV.CMD"), {listValue(link), index, from, to});
        rows.push_back(zuvNewRecord({{QStringLiteral("BOOK"), ZuvValue(tip)},
                                     {QStringLiteral("DOCUMENT"), ZuvValue(field(row, "BRDOK"))},
                                     {QStringLiteral("JOURNAL"), ZuvValue(field(row, "NALOG"))},
                                     {QStringLiteral("ROW"), ZuvValue(field(row, "RBR_U_NAL"))},
                                     {QStringLiteral("STATE"), ZuvValue(plain(item(verdict, 1)))},
                                     {QStringLiteral("SOURCE"), ZuvValue(plain(item(verdict, 2)) + QLatin1Char(':')
                                                                         + plain(item(verdict, 3)))},
                                     {QStringLiteral("REASON"), ZuvValue(plain(item(verdict, 4)))}}));
    }
    return rows;
}

// The recapitulation keeps the members of both kinds: "ZE" reads item 7 and any other kind item 6.
// PDV_EDTR turns them into rows of cells, and an answer that is no array gives no rows.
std::vector<ZuvRecord> PdvWorkflowModels::proposalMembers(const QString& kind)
{
    if (!m_job.recapDone)
        throw ZuvError(QStringLiteral("Najpre pokrenite REKAPITULACIJU."));
    const ZuvValue done(*m_job.recapDone);
    const ZuvValue members = item(done, kind == QLatin1String("ZE") ? 7 : 6);
    const ZuvValue result = m_job.command(QStringLiteral("PDV_EDTR.CMD"), {members});
    std::vector<ZuvRecord> rows;
    if (!result.isArray())
        return rows;
    for (const ZuvValue& cells : result.array()->items) {
        // Cells are named from zero, C0, C1 and so on. An entry that is no array still adds an
        // empty record, so positions in the result match those in the answer.
        ZuvRecord row = zuvNewRecord();
        if (cells.isArray())
            for (size_t i = 0; i < cells.array()->items.size(); ++i)
                row->set(QStringLiteral("C%1").arg(i), cells.array()->items[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Calculates the proposal, leaves out the confirmed missing documents if asked, and saves it. The
// model and findings in the result are copies, so later program runs cannot change a forecast
// already handed out. The selected callback is used only when missing documents are to be ignored.
PdvLocalForecast PdvWorkflowModels::forecast(bool ignoreConfirmedMissing,
                                             const std::function<std::optional<PdvSelectedRows>()>& selected)
{
    static const QString needsRecap = QStringLiteral(
        "Za zanemarivanje nedostajućih dokumenata prvo završite REKAPITULACIJU za iste knjige i izabranu prijavu.");
    m_job.ensureInputRows();
    std::optional<PdvSelectedRows> chosen;
    if (ignoreConfirmedMissing) {
        if (selected)
            chosen = selected();
        if (!chosen)
            throw ZuvError(QStringLiteral("Izaberite sačuvanu SEF prijavu."));
        // Tested after selected() has run, because a callback that goes through selectedRows()
        // binds the return, and a changed binding clears recapDone. A test before the callback
        // could pass on a recapitulation that no longer exists.
        if (!m_job.recapDone)
            throw ZuvError(needsRecap);
    }
    // The answer must have exactly nine items; of these 5 is the model, 7 the findings, 8 the
    // source label and 9 an argument for PDV_LPFN. Otherwise the job's messages are added to the
    // error, since they may tell why the calculation stopped.
    const ZuvValue proposal = m_job.command(QStringLiteral("PDV_LPCAL.CMD"), {selfValue(m_job), ZuvValue()});
    if (!proposal.isArray() || proposal.array()->items.size() != 9)
        throw ZuvError(QStringLiteral("Predlog Priloga 1 nije završen.\n") + m_job.messages().join(QLatin1Char('\n')));
    PdvLocalForecast forecast{copyArray(item(proposal, 5)), copyArray(item(proposal, 7)), plain(item(proposal, 8))};
    if (chosen) {
        // PDV_LPCAL was given the job's own object, so recapDone is read again here instead of
        // relying on the earlier test.
        if (!m_job.recapDone)
            throw ZuvError(needsRecap);
        const ZuvValue missing = m_job.command(QStringLiteral("PDV_LPMIS.CMD"),
                                               {selfValue(m_job), listValue(chosen->analytics), ZuvValue()});
        if (!succeeded(missing))
            refuse(missing);
        const ZuvValue reduced = m_job.command(QStringLiteral("PDV_LPXCL.CMD"), {proposal, missing});
        if (!succeeded(reduced))
            refuse(reduced);
        // Only the forecast takes the reduced model and the findings worked out anew for it. The
        // proposal variable keeps pointing to the full answer, which is what gets saved below.
        forecast.model = copyArray(item(reduced, 2));
        forecast.findings = copyArray(m_job.command(QStringLiteral("PDV_LPFN.CMD"),
                                                    {item(reduced, 4), item(reduced, 2), item(proposal, 9)}));
        forecast.sourceLabel += QStringLiteral(" / Bez potvrđenih nedostajućih / SEF ID ") + chosen->id;
    }
    // The full proposal is saved, also when missing documents were left out of the print.
    const ZuvValue saved = m_job.command(QStringLiteral("PDV_LPSAV.CMD"), {ZuvValue(QStringLiteral("/pdv/period")), proposal});
    if (!succeeded(saved))
        refuse(saved);
    // Reached only after PDV_LPSAV has succeeded, so a refused save does not trigger the callback,
    // which may be unset.
    if (m_job.saveResults)
        m_job.saveResults();
    return forecast;
}

// Sorts copies of the model's rows by the order PDV_PRMP gives, replaces their source labels, and
// passes everything to PDV_RKPRP through public variables. The forecast itself stays unchanged and
// can be printed again with other options.
QByteArray PdvWorkflowModels::forecastPdf(const PdvLocalForecast& forecast, const ZuvNumber& appendix2Turnover,
                                          bool showDocumentAnalysis, bool ppp)
{
    const ZuvValue order = m_job.command(QStringLiteral("PDV_PRMP.CMD"));
    const ZuvValue model(forecast.model);
    std::vector<std::pair<QString, ZuvValue>> keyed;
    const ZuvValue rows = item(model, 2);
    if (rows.isArray())
        for (const ZuvValue& row : rows.array()->items) {
            // A code that PDV_PRMP does not list keeps 9999 and so sorts behind the listed ones.
            int place = 9999;
            if (order.isArray())
                for (size_t i = 0; i < order.array()->items.size(); ++i)
                    if (plain(item(order.array()->items[i], 2)) == plain(item(row, 1))) {
                        place = int(i) + 1;
                        break;
                    }
            // The key is place, code and source in upper case, so a row whose code stands third
            // begins with "0003". The zeros make text order agree with number order; without them
            // "10" would come before "2".
            keyed.emplace_back(QStringLiteral("%1").arg(place, 4, 10, QLatin1Char('0')) + plain(item(row, 1))
                                   + plain(item(row, 7)).toUpper(),
                               copy(row));
        }
    // Rows with equal keys keep the order they had in the model, so repeated prints agree.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::vector<ZuvRecord> einvoices = m_job.snapshot().data->tables().value(QStringLiteral("ERAC"));
    ZuvList sorted;
    for (auto& [key, row] : keyed) {
        // The label is the seventh item, and a shorter row goes through as it is. The sort keys
        // were formed from the labels before this replacement, so the new texts do not affect the
        // order.
        if (row.isArray() && row.array()->items.size() >= 7) {
            ZuvValue& source = row.array()->items[6];
            source = ZuvValue(pdvDocumentSourceLabel(plain(source), einvoices, m_job.result().rows()));
        }
        sorted.push_back(row);
    }
    // With ppp the form comes from PDV_LPPM, which also gets the turnover; otherwise the model's
    // own form is used and appendix2Turnover has no effect.
    const ZuvValue form = ppp ? item(m_job.command(QStringLiteral("PDV_LPPM.CMD"), {model, ZuvValue(appendix2Turnover)}), 1)
                              : item(model, 1);
    // PDV_RKPRP is called without arguments, so these variables must be set before report(). Each
    // print sets the full group, or a value from the previous print would remain in force.
    ZuvContext& context = m_job.rt().context();
    context.setPublic(QStringLiteral("__PJLOCALFORM"), ZuvValue(true));
    context.setPublic(QStringLiteral("__PJPPP"), ZuvValue(ppp));
    context.setPublic(QStringLiteral("__PJFORMMODEL"), form);
    context.setPublic(QStringLiteral("__PJFINDINGS"), ZuvValue(forecast.findings));
    context.setPublic(QStringLiteral("__PJSOURCELABEL"), ZuvValue(forecast.sourceLabel));
    context.setPublic(QStringLiteral("__PJANALYTIC"), ZuvValue(showDocumentAnalysis));
    context.setPublic(QStringLiteral("__PJROWS"), listValue(sorted));
    context.setPublic(QStringLiteral("__PJNOTES"), item(model, 3));
    return m_job.report(QStringLiteral("PDV_RKPRP.CMD"));
}

// Hands the records, as compact JSON text, to PDV_RKBN together with the recapitulation's results
// and returns a copy of the answer. An answer that is no array becomes an empty one.
ZuvArray PdvWorkflowModels::evidenceState(const QString& kind, const ZuvJsonList& records)
{
    if (!m_job.recapDone)
        throw ZuvError(QStringLiteral("Najpre završite REKAPITULACIJU."));
    const ZuvValue done(*m_job.recapDone);
    const bool ze = kind == QLatin1String("ZE");
    // "ZE" takes items 5 and 7 of the recapitulation, the other kind 4 and 6; the two choices must
    // stay in step, or the table and the members would belong to different kinds.
    const ZuvValue state = m_job.command(QStringLiteral("PDV_RKBN.CMD"),
                                         {ZuvValue(ze ? QStringLiteral("ZE") : QStringLiteral("EP")), ZuvValue(jsonText(records)),
                                          item(done, 1), item(done, ze ? 5 : 4), item(done, ze ? 7 : 6)});
    return copyArray(state);
}

namespace {

// A JSON object kept in the order its keys were first written; leaves are number texts.
struct JsonNode
{
    QString key;
    std::optional<QString> amount; // the JSON text of a leaf
    std::vector<JsonNode> children;

    // Finds the child by name or appends it at the end, which keeps the order of first writing.
    // The reference points into the vector, so it holds only until another child is added to the
    // same node.
    JsonNode& child(const QString& name)
    {
        for (JsonNode& c : children)
            if (c.key == name)
                return c;
        children.push_back(JsonNode{name, std::nullopt, {}});
        return children.back();
    }
    QByteArray json() const
    {
        // An amount takes precedence over children and is written as it stands, quotes included.
        // Latin-1 is enough, since jsonAmount() yields only digits, a minus, a point and quotes. A
        // node with neither amount nor children gives "{}".
        if (amount)
            return amount->toLatin1();
        QByteArray out = "{";
        for (size_t i = 0; i < children.size(); ++i) {
            if (i)
                out += ',';
            out += zuvCompactJson(ZuvJsonValue(children[i].key)) + ':' + children[i].json();
        }
        return out + '}';
    }
};

// A legacy amount as the record's decimal text, in JSON quotes: exact, at least to the cent
// ("500.00", "120.50", "0.125"), never a JSON real that a reader would take for a double; the
// text itself fails when it is no number.
QString jsonAmount(const ZuvValue& value)
{
    const QString text = value.isNumber() ? value.number().toString() : plain(value);
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        throw ZuvNumberError(ZuvNumberError::Kind::Format, text);
    // The length counted from the point must reach 3, the point and two digits: "500" becomes
    // "500." and then "500.00", "120.5" gets one zero, and "0.125" already has 4 and is left
    // alone. No digit is ever cut off or rounded.
    QString amount = text.contains(u'.') ? text : text + QStringLiteral(".");
    while (amount.size() - amount.indexOf(u'.') < 3)
        amount += u'0';
    return u'"' + amount + u'"';
}

} // namespace

// The PDV_RKSF catalogue drives the document: an entry names its kind, a table row, a column and
// the path of keys for the amount, so the order of entries decides the order of keys. Item 10 of
// the recapitulation must read READY, or nothing is built.
QByteArray PdvWorkflowModels::proposalDocument(const QString& kind)
{
    if (!m_job.recapDone || plain(item(ZuvValue(*m_job.recapDone), 10)) != QLatin1String("READY"))
        throw ZuvError(QStringLiteral("Predlog nije potpun. Pregledajte nalaze REKAPITULACIJE."));
    const bool ze = kind == QLatin1String("ZE");
    const ZuvValue catalogue = m_job.command(QStringLiteral("PDV_RKSF.CMD"));
    const ZuvValue table = item(ZuvValue(*m_job.recapDone), ze ? 5 : 4);
    JsonNode document;
    if (!catalogue.isArray())
        return document.json();
    for (const ZuvValue& entry : catalogue.array()->items) {
        if (plain(item(entry, 1)) != (ze ? QLatin1String("ZE") : QLatin1String("EP")))
            continue;
        // The first table row with the entry's code is taken. If there is none, row stays nil and
        // the field is written as "0.00", so it does not vanish from the document.
        ZuvValue row;
        if (table.isArray())
            for (const ZuvValue& candidate : table.array()->items)
                if (plain(item(candidate, 1)) == plain(item(entry, 2))) {
                    row = candidate;
                    break;
                }
        // Only whole column numbers are accepted: "3" and "3.00" pass, while "3.50" has a nonzero
        // digit after the point and is refused instead of being cut to 3.
        const QString column = ZuvRuntime::number(item(entry, 3)).toString();
        if (column.section(u'.', 1).contains(QRegularExpression(QStringLiteral("[1-9]"))))
            throw ZuvError::argument(QStringLiteral("Očekivan ceo broj"));
        const qint64 at = column.section(u'.', 0, 0).toLongLong();
        ZuvValue value(ZuvNumber::fromInt(0));
        if (!row.isNil()) {
            // Column n stands in item n + 1 because the row's code comes first. Column 5 is not
            // read but calculated from columns 2 and 4, that is items 3 and 5, and both must be
            // numbers before they are added.
            if (at == 5) {
                for (const ZuvValue& part : {item(row, 3), item(row, 5)})
                    if (!part.isNumber())
                        throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + plain(part));
                value = ZuvValue(item(row, 3).number() + item(row, 5).number());
            } else {
                value = item(row, size_t(at + 1));
            }
        }
        const ZuvValue path = item(entry, 4);
        // keys.back() below needs at least one key, so an empty path is refused here.
        if (!path.isArray() || path.array()->items.empty())
            throw ZuvError(QStringLiteral("Prazna putanja polja ") + plain(item(entry, 2)));
        JsonNode* node = &document;
        const ZuvList& keys = path.array()->items;
        // Walks down all keys but the last and creates the objects still missing. Resetting the
        // amount turns an earlier leaf into an object; otherwise json() would write the amount and
        // drop the children.
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            node = &node->child(plain(keys[i]));
            node->amount.reset();
        }
        // Assigning replaces the whole node, so a later entry with the same path wins but keeps
        // the first one's place. The path {a, b} with 500 gives {"a":{"b":"500.00"}}.
        node->child(plain(keys.back())) = JsonNode{plain(keys.back()), jsonAmount(value), {}};
    }
    return document.json();
}

// An empty stored selection means that nothing is bound, and the recapitulation is left as it is.
// Otherwise the selection is emptied and the recapitulation made with it goes too, both from
// memory and from the files, so that neither can bring it back.
void PdvWorkflowModels::clearSelectedBinding()
{
    // The code is part of the file names, so selections made for service "D" and for another
    // service are kept apart. bindSelected() must form the name in the same way.
    const QString code = m_job.snapshot().service == QLatin1String("D") ? QStringLiteral("SEFD") : QStringLiteral("SEF");
    const QString selection = QStringLiteral("/pdv/PDV_period_PPP_") + code + QStringLiteral("_REK_SELECTED.VAR");
    if (m_job.files().load(selection)->items.empty())
        return;
    m_job.files().save(selection, ZuvValue(zuvNewArray()));
    m_job.recapDone.reset();
    m_job.recapPdf.reset();
    for (const char* name : {"/pdv/period_REK_DONE.VAR", "/pdv/period_REK_HUB.VAR", "/pdv/recap.pdf"})
        m_job.files().remove(QString::fromLatin1(name));
}

// Makes a return the one that the recapitulation and the comparison work with. Both refusals come
// before the first change, and the stored state is compared before the new files are written,
// since afterwards each binding would look unchanged.
void PdvWorkflowModels::bindSelected(const PdvReturnBinding& selected)
{
    const QString code = m_job.snapshot().service == QLatin1String("D") ? QStringLiteral("SEFD") : QStringLiteral("SEF");
    // The return may name its service either by the file code or by the job's own value; both are
    // accepted.
    if (selected.service != code && selected.service != m_job.snapshot().service)
        throw ZuvError(QStringLiteral("Prijava pripada drugom servisu."));
    if (!selected.appendixJson)
        throw ZuvError(QStringLiteral("Nedostaje sačuvan Prilog 1."));
    const QByteArray appendix = *selected.appendixJson;
    const QByteArray csv = pdvAnalyticsCsv(selected.header, selected.rows).toUtf8();
    const QString base = QStringLiteral("/pdv/PDV_period_PPP_") + code + QStringLiteral("_ID") + selected.id;
    const QString selectionPath = QStringLiteral("/pdv/PDV_period_PPP_") + code + QStringLiteral("_REK_SELECTED.VAR");
    PdvSavedArrays& files = m_job.files();
    const ZuvArray stored = files.load(selectionPath);
    // Items[5] is the return's ID as saved at the end of this method. The files are compared byte
    // for byte as well, so the same ID with a changed appendix or changed analytics counts as a
    // new binding; a file that does not exist also differs.
    const bool unchanged = stored->items.size() == 8 && stored->items[5].isText() && stored->items[5].text() == selected.id
                           && files.bytes(base + QStringLiteral("_P1.JSON")) == std::optional<QByteArray>(appendix)
                           && files.bytes(base + QStringLiteral("_AN.DAT")) == std::optional<QByteArray>(csv);
    if (!unchanged) {
        // The recapitulation was made for another binding.
        m_job.recapDone.reset();
        m_job.recapPdf.reset();
        for (const char* name : {"/pdv/period_REK_DONE.VAR", "/pdv/period_REK_HUB.VAR", "/pdv/recap.pdf"})
            files.remove(QString::fromLatin1(name));
    }
    files.writeBytes(base + QStringLiteral("_P1.JSON"), appendix);
    files.writeBytes(base + QStringLiteral("_AN.DAT"), csv);
    // The appendix is read back through the runtime's own FILE_READ, so both records below hold it
    // in the form in which programs get it.
    const ZuvValue read = m_job.rt().call(QStringLiteral("FILE_READ"), {ZuvValue(base + QStringLiteral("_P1.JSON"))});
    const ZuvValue pib(m_job.snapshot().pib);
    const ZuvValue period(m_job.period());
    const ZuvValue year(plain(m_job.rt().context().get(QStringLiteral("POS_GOD"))));
    const QString bound = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Written on each call, so the time in it is that of the latest binding even when nothing else
    // changed.
    files.save(base + QStringLiteral("_AN_META.VAR"),
               listValue({ZuvValue(QStringLiteral("PPP_ANALYTICS_1")), pib, period, year, ZuvValue(code), ZuvValue(selected.id),
                          ZuvValue(bound), read}));
    // Has the same eight places as the record above, except that the seventh holds the base path
    // instead of the time. It is saved last, when the files it refers to are already there.
    files.save(selectionPath, listValue({ZuvValue(QStringLiteral("PPP_REK_SELECTED_1")), pib, period, year, ZuvValue(code),
                                         ZuvValue(selected.id), ZuvValue(base), read}));
}

// Binds the return first, which may discard the recapitulation, and then has its parts read by
// programs: the appendix from a file, the analytics from the CSV text itself. Both answers must
// report success; a return read only in part is refused.
PdvSelectedRows PdvWorkflowModels::selectedRows(const PdvReturnBinding& selected)
{
    bindSelected(selected);
    m_job.files().writeBytes(QStringLiteral("/pdv/selected_P1.JSON"), selected.appendixJson.value_or(QByteArray()));
    const ZuvValue appendix =
        m_job.command(QStringLiteral("PDV_PRPL.CMD"), {ZuvValue(QStringLiteral("/pdv/selected_P1.JSON")), ZuvValue(true)});
    const ZuvValue analytics =
        m_job.command(QStringLiteral("PDV_PRCSV.CMD"), {ZuvValue(pdvAnalyticsCsv(selected.header, selected.rows)), ZuvValue(QString())});
    if (!succeeded(appendix) || !succeeded(analytics))
        throw ZuvError(QStringLiteral("Prilog 1 ili njegova analitika nisu potpuni."));
    return PdvSelectedRows{selected.id, copyArray(item(appendix, 2))->items, copyArray(item(analytics, 3))->items};
}

std::pair<ZuvList, QString> PdvWorkflowModels::compare(const PdvReturnBinding& selected, bool showDocumentAnalysis,
                                                       bool ignoreConfirmedMissing)
{
    m_job.ensureInputRows();
    // Bound before recapDone is tested: if another return was bound until now, the recapitulation
    // has just been cleared and ignoring missing documents is refused, instead of using results
    // that belong to the other return.
    bindSelected(selected);
    if (ignoreConfirmedMissing && !m_job.recapDone)
        throw ZuvError(QStringLiteral(
            "Za zanemarivanje nedostajućih dokumenata prvo završite REKAPITULACIJU za iste knjige i izabranu prijavu."));
    const ZuvValue proposal = m_job.command(QStringLiteral("PDV_LPCAL.CMD"), {selfValue(m_job), ZuvValue()});
    if (!proposal.isArray() || proposal.array()->items.size() != 9)
        throw ZuvError(QStringLiteral("ZUV predlog nije završen."));
    const PdvSelectedRows rows = selectedRows(selected);
    const ZuvValue appendix = listValue(rows.appendix);
    const ZuvValue analytics = listValue(rows.analytics);
    const ZuvValue comparison = m_job.command(QStringLiteral("PDV_LPCMP.CMD"),
                                              {item(item(proposal, 5), 1), item(proposal, 6), appendix, analytics});
    // Has the four places of a PDV_LPMIS answer, so PDV_LPMEF gets the same arguments either way.
    // The false in front says that no missing documents were established.
    ZuvValue missing = listValue({ZuvValue(false), listValue({}), ZuvValue(QStringLiteral("Zanemarivanje nije izabrano.")),
                                  listValue({})});
    if (ignoreConfirmedMissing) {
        missing = m_job.command(QStringLiteral("PDV_LPMIS.CMD"), {selfValue(m_job), analytics, ZuvValue()});
        if (!succeeded(missing))
            refuse(missing);
    }
    const ZuvValue result = m_job.command(QStringLiteral("PDV_LPMEF.CMD"), {proposal, missing, appendix, analytics, comparison,
                                                                            ZuvValue(ignoreConfirmedMissing)});
    ZuvList kept;
    if (result.isArray())
        for (const ZuvValue& row : result.array()->items) {
            // Rows marked ZBIR in item 8 are kept in either case; the others only when the
            // document analysis is wanted.
            const ZuvValue mark = item(row, 8);
            if (showDocumentAnalysis || (mark.isText() && mark.text() == QLatin1String("ZBIR")))
                kept.push_back(row);
        }
    const QString title = QStringLiteral("ZUV predlog ") + plain(item(proposal, 3)) + QStringLiteral(" / SEF prijava ID ")
                          + selected.id + QStringLiteral(" / ") + m_job.period() + QStringLiteral(" / ")
                          + (ignoreConfirmedMissing ? QStringLiteral("Zanemarivanje: DA") : QStringLiteral("Svi dokumenti"));
    return {kept, title};
}

// Takes the pair that compare() returns and calculates nothing again, so the print shows just the
// rows that were kept there.
QByteArray PdvWorkflowModels::comparePdf(const ZuvList& rows, const QString& title)
{
    return m_job.report(QStringLiteral("PDV_LPCSM.CMD"), {listValue(rows), ZuvValue(title)});
}

// The exact text matters, because bindSelected() compares its bytes with the stored file: a change
// in quoting or line ends would make a stored binding look different and discard its
// recapitulation. Lines are separated by CR LF, with none after the last.
QString pdvAnalyticsCsv(const QStringList& header, const std::vector<QHash<QString, QString>>& rows)
{
    // Each cell is quoted, even an empty one, and inner quotes are doubled: a"b becomes "a""b".
    auto quoted = [](QString value) { return QLatin1Char('"') + value.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    QStringList lines;
    QStringList names;
    for (const QString& name : header)
        names.append(quoted(name));
    lines.append(names.join(QLatin1Char(',')));
    for (const QHash<QString, QString>& row : rows) {
        QStringList cells;
        // Cells are looked up by header position, C0 for the first name, so each line has as many
        // cells as the header; a key missing from the row gives an empty cell.
        for (qsizetype j = 0; j < header.size(); ++j)
            cells.append(quoted(row.value(QStringLiteral("C%1").arg(j))));
        lines.append(cells.join(QLatin1Char(',')));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Replaces the file in a label "number, file" by the place of the document in the books. With the
// file IN/F1.XML, the label "F-1, in\f1.xml" becomes "F-1, N1, Rbr 4" if one book row with that
// SEF ID stands in journal N1, row 4.
QString pdvDocumentSourceLabel(const QString& label, const std::vector<ZuvRecord>& einvoices,
                               const std::vector<ZuvRecord>& books)
{
    auto same = [](QString text) { return zuvTrimRight(text).replace(QLatin1Char('\\'), QLatin1Char('/')).toUpper(); };
    const QString trimmed = zuvTrimRight(label);
    for (const ZuvRecord& einvoice : einvoices) {
        const QString file = field(einvoice, "PATH") + field(einvoice, "FILE");
        if (file.isEmpty())
            continue;
        const QString suffix = QStringLiteral(", ") + file;
        if (!same(trimmed).endsWith(same(suffix)))
            continue;
        const QString number = zuvTrimRight(trimmed.left(trimmed.size() - suffix.size()));
        // The file alone is not enough: what stands before it must be exactly the e-invoice's
        // number, or the next e-invoice is tried.
        if (number != field(einvoice, "BRDOK"))
            continue;
        QStringList places;
        for (const ZuvRecord& book : books) {
            // An empty SEF ID never matches, otherwise a book row without one would be tied to an
            // e-invoice that lacks it too.
            const QString sefId = field(book, "SEF_ID");
            if (field(book, "BRDOK") != number || sefId.isEmpty() || sefId != field(einvoice, "ID")
                || box(field(book, "SEF_BOX")) != box(field(einvoice, "BOX")))
                continue;
            const QString journal = field(book, "NALOG");
            const QString row = field(book, "RBR_U_NAL");
            if (journal.isEmpty() || row.isEmpty())
                continue;
            const QString place = journal + QStringLiteral(", Rbr ") + row;
            if (!places.contains(place))
                places.append(place);
        }
        // A place is named only when it is the only one; with none or several, just the number is
        // returned. Repeated book rows with the same place were counted once. The first matching
        // e-invoice decides, and later ones are not examined.
        return places.size() == 1 ? number + QStringLiteral(", ") + places.first() : number;
    }
    // No e-invoice fitted, so the label goes back as it came, trailing blanks included.
    return label;
}

// Changes the text of a program so that it takes its parameters from variables and a fixed file
// instead of a dialog. The landmarks that decide where to cut or insert are counted first, and an
// unexpected number raises an error, so a differing source is refused rather than cut in the wrong
// place.
QString pdvInputComparisonProgram(QString source)
{
    // Comes first because the patterns below contain a bare line feed and [^\n]+ would otherwise
    // take the carriage return into the match.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QString window = QStringLiteral("__oDlg := DefineWDialog");
    static const QString report = QStringLiteral("__tpReportOpen := .F.");
    if (source.count(window) != 1)
        throw ZuvError(QStringLiteral("PDV_TPP: nepoznata granica __oDlg := DefineWDialog"));
    if (source.count(report) != 1)
        throw ZuvError(QStringLiteral("PDV_TPP: nepoznata granica __tpReportOpen := .F."));
    const qsizetype windowAt = source.indexOf(window);
    const qsizetype reportAt = source.indexOf(report);
    if (windowAt > reportAt)
        throw ZuvError(QStringLiteral("PDV_TPP: neispravan raspored prozora parametara."));
    // Cuts from the dialog's definition up to the report marker, which itself stays, and sets
    // l_Save to false in its place.
    source.replace(windowAt, reportAt - windowAt, QStringLiteral("\nl_Save := .F.\n"));

    static const QRegularExpression path(QStringLiteral("__cFile := Path_APL[^\\n]+"));
    QRegularExpressionMatchIterator paths = path.globalMatch(source);
    std::vector<QRegularExpressionMatch> found;
    while (paths.hasNext())
        found.push_back(paths.next());
    // Counted after the cut, so assignments inside the removed part do not matter. Two must
    // remain; the first is redirected to the options file and the second keeps its path.
    if (found.size() != 2)
        throw ZuvError(QStringLiteral("PDV_TPP: nedostaje putanja parametara."));
    source.replace(found[0].capturedStart(), found[0].capturedLength(), QStringLiteral("__cFile := '/pdv/tpp_options.VAR'"));

    const std::pair<const char*, const char*> filters[] = {
        {"__cPIB := space(13)", "__cPIB := NVX_TPP_PIB_FILTER"},
        {"__cIme := space(20)", "__cIme := NVX_TPP_NAME_FILTER"},
        {"nStat     := 3 // Always start with Sve; other saved options remain unchanged.", "nStat := NVX_TPP_STATUS"},
    };
    // Only the first occurrence is replaced, and a text that is not found is skipped without an
    // error, unlike the landmarks above.
    for (const auto& [from, to] : filters) {
        const QString text = QString::fromLatin1(from);
        const qsizetype at = source.indexOf(text);
        if (at >= 0)
            source.replace(at, text.size(), QString::fromLatin1(to));
    }

    // The second control text spans two lines, so these 13 blanks must equal the source's own
    // indentation for it to be found.
    const QString indent(13, QLatin1Char(' '));
    const QString controls[] = {QStringLiteral("aP[v,9]+':DA',aP[v,14],'','',.T.,.F.,aP[v,23]})"),
                                QStringLiteral("aS[Len(aS),23] += ' / '+aP[v,23]\n") + indent + QStringLiteral("ENDIF")};
    // Both texts are counted before either insertion, so the checks see the source without the
    // added calls.
    for (const QString& control : controls)
        if (source.count(control) != 1)
            throw ZuvError(QStringLiteral("PDV_TPP: nepoznat kontrolni red."));
    // Each control row just added is completed to its full length.
    for (const QString& control : controls) {
        const qsizetype at = source.indexOf(control) + control.size();
        source.insert(at, QLatin1Char('\n') + indent + QStringLiteral("NVX_TPP_PAD(aS[Len(aS)])"));
    }
    // Inserting at the start of the statement puts the padding of the rows in aS before the
    // summary is assigned. A source without a summary gets no such line.
    const qsizetype summary = source.indexOf(QStringLiteral("__tpTaxSummary :="));
    if (summary >= 0)
        source.insert(summary, QStringLiteral("AEval(aS,{|x| NVX_TPP_PAD(x)})\n"));
    // In both fields the empty date becomes an empty text, wherever the pair occurs.
    source.replace(QStringLiteral("{'DATPDV',cTod('')}"), QStringLiteral("{'DATPDV',''}"));
    source.replace(QStringLiteral("{'DATOBR',cTod('')}"), QStringLiteral("{'DATOBR',''}"));
    return source;
}

} // namespace zuv
