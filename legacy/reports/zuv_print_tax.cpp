/*
 * Gives the legacy interpreter the functions GETPORKAT, RESETPORKAT and T_ERACUN. For the first,
 * get() turns an article or tariff into a tariff name through the lookup, finds a marker in that
 * name, matches it against the reason catalogue and stores the resulting row in m_rows, which
 * later calls read before any name lookup. T_ERACUN hands out a factory whose New() builds invoice
 * objects from one table of property names and default expressions. Both register functions give
 * the interpreter weak pointers only, so the caller has to keep the returned shared pointers for
 * as long as scripts may call.
 */
#include "legacy/reports/zuv_print_tax.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"

namespace zuv {

namespace {

// Leading spaces stay; only the padding at the end goes. A catalogue cell "E  " becomes "E", and a
// text of spaces becomes empty.
QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The lookup takes a list of [field, value] pairs, so even a single condition is wrapped twice:
// code "A1" becomes [["SIFRA", "A1"]].
ZuvValue conditions(const ZuvValue& code)
{
    return ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("SIFRA"), code}))}));
}

// The text after the last "(" up to the first ")" after it, trimmed.
std::optional<QString> categoryInParentheses(const QString& name)
{
    // "Objekti (AE) #PDV-RS-OBJ" gives "AE". With several pairs the last "(" decides, and a
    // missing bracket gives nullopt, while "()" gives an empty text that still counts as found.
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return std::nullopt;
    const qsizetype close = name.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return std::nullopt;
    return name.mid(open + 1, close - open - 1).trimmed();
}

// The shape follows the request: three empty texts where the caller expects [reason key, category,
// description], else a single space.
ZuvValue emptyAnswer(bool all)
{
    if (all)
        return ZuvValue(zuvNewArray({ZuvValue(QString()), ZuvValue(QString()), ZuvValue(QString())}));
    return ZuvValue(" ");
}

} // namespace

ZuvTaxRuntime::ZuvTaxRuntime(ZuvRuntime& runtime, ReasonsLoader reasonsLoader, Lookup lookup)
    : m_runtime(runtime)
    , m_reasonsLoader(std::move(reasonsLoader))
    , m_lookup(std::move(lookup))
{}

ZuvValue ZuvTaxRuntime::answer(const ZuvList& row, bool all) const
{
    // A stored row is [tariff, reason key, category, description]. The full answer drops the
    // tariff, which is only the search key, and the short one is the category at index 2.
    if (all)
        return ZuvValue(zuvNewArray(ZuvList(row.begin() + 1, row.end())));
    return row[2];
}

// Steps run from cheap to costly: blank tariff, remembered row, name lookup, catalogue. Only
// answers that carry a reason key are stored in m_rows.
ZuvValue ZuvTaxRuntime::get(const ZuvValue& article, const ZuvValue& tariffGiven, const ZuvValue& allGiven)
{
    // A nil third argument counts as false; any other value that is not logical is refused before
    // a lookup is made.
    const ZuvValue allValue = allGiven.isNil() ? ZuvValue(false) : allGiven;
    if (!allValue.isLogical())
        throw ZuvError::argument(QStringLiteral("GetPorKat lAll mora biti logički"));
    const bool all = allValue.logical();
    ZuvValue tariff = tariffGiven;
    // A given tariff wins over the article. Without one, the article's code, or failing that the
    // value of SIFRA in the running program, is looked up and the first four characters of FAX
    // become the tariff.
    if (tariff.isNil()) {
        const ZuvValue code = article.isNil() ? m_runtime.expression(QStringLiteral("SIFRA")) : article;
        tariff = m_lookup(alias(QStringLiteral("A_R_SIF")), conditions(code), QStringLiteral("Left(FAX,4)"));
    }
    if (!tariff.isText())
        throw ZuvError::argument(QStringLiteral("GetPorKat tarifa mora biti tekst"));
    // Has to come before the name lookup: a blank tariff is a valid case with a blank answer,
    // whereas a tariff without a name throws further down.
    if (tariff.text().trimmed().isEmpty())
        return emptyAnswer(all);
    // One stored row serves both forms of the answer, so a tariff first asked for with all true
    // can later be asked for its category alone without a lookup.
    for (const ZuvList& row : m_rows)
        if (row[0] == tariff)
            return answer(row, all);
    const ZuvValue nameValue = m_lookup(alias(QStringLiteral("A_TB_SIF")), conditions(tariff), QStringLiteral("NAZIV"));
    if (!nameValue.isText())
        throw ZuvError(QStringLiteral("Nedostaje naziv tarifnog broja"));
    const QString name = nameValue.text();
    const ZuvList* match = nullptr;
    // A "#" in the name selects matching by reason id and rules out the "RS-" search, even when
    // the id is then not found.
    if (name.contains(QLatin1Char('#'))) {
        // "Oslobođeno (E) #PDV-RS-24-1-2" gives the marker "PDV-RS-24-1-2". A name ending in "#"
        // gives an empty marker, which skips the catalogue.
        const QString marker = name.mid(name.lastIndexOf(QLatin1Char('#')) + 1).trimmed();
        if (!marker.isEmpty())
            for (const ZuvList& reason : catalog())
                if (zuvValueText(reason[0]).trimmed() == marker) {
                    // Points into m_catalog, not m_rows, so the push_back into m_rows further down
                    // leaves it valid.
                    match = &reason;
                    break;
                }
        // Reached only when the catalogue has no row with this id, so a catalogue row takes
        // precedence over the fixed description.
        if (!match && marker == QLatin1String("PDV-RS-OBJ")) {
            // The category comes from the parentheses in the name, and is "S" when there are none:
            // "Objekti (AE) #PDV-RS-OBJ" gives "AE", "Objekti #PDV-RS-OBJ" gives "S".
            const ZuvValue category(categoryInParentheses(name).value_or(QStringLiteral("S")));
            // A request for the category alone returns here without storing a row; the tariff
            // enters the snapshot only once it is asked for with all true.
            if (!all)
                return category;
            m_rows.push_back(ZuvList{tariff, ZuvValue("PDV-RS-OBJ"), category,
                              ZuvValue("Prenos prava raspolaganja na novoizgradjenim objektima")});
            return answer(m_rows.back(), true);
        }
    } else {
        // "Izvoz PDV-RS-25-1" gives the marker "RS-25-1". The key "PDV-RS-25-1" ends with it and
        // matches, while "PDV-RS-25-1-1" merely contains it and does not. The first matching row
        // in catalogue order wins.
        const qsizetype at = name.lastIndexOf(QStringLiteral("RS-"));
        const QString marker = at < 0 ? QString() : name.mid(at).trimmed();
        if (!marker.isEmpty())
            for (const ZuvList& reason : catalog())
                if (zuvValueText(reason[1]).trimmed().endsWith(marker)) {
                    match = &reason;
                    break;
                }
    }
    if (match) {
        const ZuvList& reason = *match;
        // Changes the column order: catalogue cells 1, 4 and 2 become reason key, category and
        // description. The description is thus the legal basis, not the Text cell at index 3.
        m_rows.push_back(ZuvList{tariff, ZuvValue(rightTrimmed(zuvValueText(reason[1]))), ZuvValue(rightTrimmed(zuvValueText(reason[4]))),
                          ZuvValue(rightTrimmed(zuvValueText(reason[2])))});
        return answer(m_rows.back(), all);
    }
    // Without a reason, the category in the name still answers the short form, but nothing is
    // remembered. The full form gives three empty texts, even for a name such as "Opšta stopa
    // (S)".
    const std::optional<QString> category = categoryInParentheses(name);
    if (category && !all)
        return ZuvValue(*category);
    return emptyAnswer(all);
}

ZuvList ZuvTaxRuntime::snapshot() const
{
    // Each row goes into an array of its own, so a caller may change the result without touching
    // m_rows.
    ZuvList copies;
    for (const ZuvList& row : m_rows)
        copies.emplace_back(zuvNewArray(row));
    return copies;
}

const std::vector<ZuvList>& ZuvTaxRuntime::catalog()
{
    if (m_catalog)
        return *m_catalog;
    // Rows are collected in a local list and moved to m_catalog only after each one has passed. A
    // throw midway leaves m_catalog unset, which is what makes the next call load again.
    std::vector<ZuvList> rows;
    for (const ZuvValue& element : m_reasonsLoader()) {
        // get() reads cells 0, 1, 2 and 4 without checking the size, so this test is what keeps
        // those indexes in range.
        if (!element.isArray() || element.array()->items.size() != 7)
            throw ZuvError(QStringLiteral("Neispravan native niz poreskih razloga"));
        rows.push_back(element.array()->items);
    }
    // An empty catalogue is kept as well, since the optional then holds an empty list; the loader
    // is not asked again.
    m_catalog = std::move(rows);
    return *m_catalog;
}

QString ZuvTaxRuntime::alias(const QString& variable)
{
    // The variables hold the names of the code lists, so a program can point them at another list.
    // A value that is not text is refused before it reaches the lookup.
    const ZuvValue value = m_runtime.context().get(variable);
    if (!value.isText())
        throw ZuvError(QStringLiteral("Neispravna poreska tabela ") + variable);
    return value.text();
}

std::shared_ptr<ZuvTaxRuntime> registerZuvTaxRuntime(ZuvRuntime& runtime, ZuvTaxRuntime::ReasonsLoader reasonsLoader,
                                                     ZuvTaxRuntime::Lookup lookup)
{
    auto tax = std::make_shared<ZuvTaxRuntime>(runtime, std::move(reasonsLoader), std::move(lookup));
    // The runtime stores the two lambdas; a shared pointer in them would tie the object's life to
    // the runtime. Once the caller drops the returned pointer, calls end in a ZuvError.
    std::weak_ptr<ZuvTaxRuntime> weak = tax;
    auto held = [weak]() {
        const auto tax = weak.lock();
        if (!tax)
            throw ZuvError(QStringLiteral("Poreske kategorije nisu dostupne"));
        return tax;
    };
    runtime.registerFunction(QStringLiteral("GETPORKAT"), [held](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() > 3)
            throw ZuvError(QStringLiteral("GetPorKat prima najviše tri argumenta"));
        return held()->get(a.arg(0), a.arg(1), a.arg(2));
    });
    // Forgets the remembered tariffs but keeps the loaded catalogue.
    runtime.registerFunction(QStringLiteral("RESETPORKAT"), [held](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() > 0)
            throw ZuvError(QStringLiteral("ResetPorKat ne prima argumente"));
        held()->reset();
        return ZuvValue();
    });
    // Sets the tariff list name only where the context has none yet, so a value set earlier
    // survives registration.
    if (!runtime.context().contains(QStringLiteral("A_TB_SIF")))
        runtime.context().setPublic(QStringLiteral("A_TB_SIF"), ZuvValue("S_TBR"));
    return tax;
}

namespace {

// Property names in their order, and the default expressions of INIT and DEFAULT (one table: where
// a property is in both, the expression is the same).
struct InvoiceProperty
{
    const char* name;
    const char* expression; // nullptr: no default
    // Whether INIT sets the property; a new invoice gets these too.
    bool init;
    // Whether DEFAULT sets the property when it is null.
    bool byDefault;
};

const std::vector<InvoiceProperty>& invoiceProperties()
{
    static const std::vector<InvoiceProperty> table = [] {
        // The defaults are source text for the interpreter, not values, so a text default carries
        // its own quotes: "'RSD'" evaluates to RSD, and "''" to an empty text.
        const char* const empty = "''";
        const char* const list = "{}";
        const char* const date = "cTod('')";
        const char* const no = ".F.";
        const char* const zero = "0";
        std::vector<InvoiceProperty> t = {
            {"CERR", empty, true, false}, {"ATAG", list, true, false}, {"NXML_DOC", nullptr, false, false},
            {"NHANDLE", nullptr, false, false}, {"CMASKDATE", "'GGGG-MM-DD'", true, false},
            {"CATTACH_SUFIX", empty, true, false}, {"CREASON", empty, false, true}, {"CID", nullptr, false, false},
            {"CID_PARENT", empty, false, true}, {"AID_PARENT", list, false, true}, {"CPROD_ID", empty, true, true},
            {"CKUPAC_ID", empty, true, true}, {"AAVANS", list, true, true}, {"AAVANSR", list, true, true},
            {"CTIP_DOKUMENTA", "'1'", true, true}, {"CMESTO_IZDAVANJA", empty, true, true}, {"CRACUN", empty, true, true},
            {"APOTPIS", "{'','','',cTod(''),cTod('')}", true, true}, {"LKOPIJA", no, true, true},
            {"DDATUM_IZD", date, true, true}, {"CVREME_IZD", empty, true, true}, {"CCCODE", "'380'", true, true},
            {"CNAPOMENA", empty, true, true}, {"CVALUTA", "'RSD'", true, true}, {"LINO", no, true, true},
            {"DPERIOD_OD", date, true, true}, {"DPERIOD_DO", date, true, true}, {"COZNAKA_OTPREM", empty, true, true},
            {"DDATUM_OTPREM", date, true, true}, {"COZNAKA_NARUDZB", empty, true, true},
            {"COZNAKA_TENDERA", empty, true, true}, {"COZNAKA_UGOVORA", empty, true, true},
            {"CSIFRA_OBJ", empty, true, true}, {"CINT_BRRUT", empty, true, true}, {"COZNAKA_PRIJEM", empty, true, true},
            {"DDATUM_PRIJEM", date, true, true}, {"AACCCONTACT", "NIL", true, false}, {"ASALERCONTACT", "NIL", true, false},
            {"DDAT_VEZRN", date, true, false}, {"CCODE_VEZRN", "'380'", true, false}, {"CID_VEZDOK", empty, true, false},
            {"CDOB_ZEMLJA", "'RS'", true, true},
        };
        // The loops and single entries are interleaved because the table order is the order of
        // propertyNames() and of the snapshot. Grouping entries by default would reorder both.
        for (const char* name : {"CDOB_IME", "CDOB_PIB", "CDOB_MATBR", "CDOB_JBKJS", "CDOB_SIF", "CDOB_NAZIV", "CDOB_ULICA",
                 "CDOB_BROJ", "CDOB_MESTO", "CDOB_POSTA", "CDOB_GLN", "CDOB_TEL", "CDOB_ADRESA", "CDOB_LICE_NAZIV",
                 "CDOB_EMAIL", "CDOB_LICE_OZNAKA", "CKUP_ZEMLJA", "CKUP_SIF", "CKUP_IME", "CKUP_PIB", "CKUP_MATBR",
                 "CKUP_JBKJS", "CKUP_JBKJS2"})
            t.push_back({name, empty, true, true});
        t.push_back({"LKUP_ISPDV", no, true, true});
        for (const char* name : {"CKUP_NAZIV", "CKUP_ULICA", "CKUP_BROJ", "CKUP_MESTO", "CKUP_POSTA", "CKUP_GLN", "CKUP_TEL",
                 "CKUP_ADRESA", "CKUP_POSL_JED", "CKUP_LICE_NAZIV"})
            t.push_back({name, empty, true, true});
        // Not set by INIT, unlike the entries around it, so it stays null on a new invoice until
        // DEFAULT or a program fills it.
        t.push_back({"CKUP_EMAIL", empty, false, true});
        t.push_back({"DATUM_PROMETA", date, true, true});
        for (const char* name : {"CISPORUKA_GLN", "CISPORUKA_ADRESA", "CISPORUKA_ZEMLJA", "CISPORUKA_NAZIV",
                 "CISPORUKA_ULICA", "CISPORUKA_BROJ", "CISPORUKA_MESTO", "CISPORUKA_POSTA"})
            t.push_back({name, empty, true, true});
        t.push_back({"CPLACANJE_SIFRA", "'30'", true, true});
        t.push_back({"CPLACANJE_DATUM", date, true, true});
        for (const char* name : {"CPLACANJE_TEKUCI", "CPLACANJE_BROJ", "CPLACANJE_OPIS", "CPLACANJE_MODEL"})
            t.push_back({name, empty, true, true});
        t.push_back({"CPLACANJE_VALUTA", "'RSD'", true, true});
        for (const char* name : {"CAVANS", "CUSLOV_PLACANJA", "CNAPOMENA_PDV0"})
            t.push_back({name, empty, true, true});
        t.push_back({"CPOR_OBAVEZA", "'35'", true, true});
        t.push_back({"APOREZ", list, true, true});
        for (const char* name : {"NTOTAL_NETO", "NTOTAL_TROS", "NTOTAL_RABAT", "NTOTAL_POREZ", "NTOTAL_AVANS",
                 "NTOTAL_PDV_AVANS", "NTOTAL_BRUTO", "NTOTAL_ZAUPL"})
            t.push_back({name, zero, true, true});
        t.push_back({"AEXTRAR", list, true, false});
        t.push_back({"NEXTRAR", zero, true, false});
        for (const char* name : {"AROBA", "AATTACH", "AATTACH_NAME"})
            t.push_back({name, list, true, true});
        t.push_back({"CPATH_ATTACH", empty, true, false});
        return t;
    }();
    return table;
}

// Method names that are recognised but have no code here. With no handler they fail as not
// connected, while an unknown name fails as not supported.
const QStringList kUnboundMethods{QStringLiteral("READ_XML"), QStringLiteral("READ_XMLO"), QStringLiteral("TAG_ADD"),
    QStringLiteral("TAG_END"), QStringLiteral("TAG_VAR"), QStringLiteral("TAG_VAR2")};

} // namespace

// Recurses through arrays and records. An array reached by two paths comes out as two separate
// arrays.
ZuvValue zuvDeepCopy(const ZuvValue& value)
{
    if (value.isArray()) {
        ZuvList items;
        items.reserve(value.array()->items.size());
        for (const ZuvValue& item : value.array()->items)
            items.push_back(zuvDeepCopy(item));
        return zuvNewArray(std::move(items));
    }
    if (value.isRecord()) {
        std::vector<ZuvRecordData::Field> fields;
        for (const auto& [key, field] : value.record()->fields())
            fields.emplace_back(key, zuvDeepCopy(field));
        return zuvNewRecord(std::move(fields));
    }
    // Everything else is returned as it is, including objects, which are not cloned.
    return value;
}

ZuvValue ZuvInvoiceRuntime::getProperty(const QString& name)
{
    throw ZuvError(QStringLiteral("T_eRacun factory nema svojstvo ") + name);
}

void ZuvInvoiceRuntime::setProperty(const QString& name, const ZuvValue&)
{
    throw ZuvError(QStringLiteral("T_eRacun factory nema svojstvo ") + name);
}

ZuvValue ZuvInvoiceRuntime::call(const QString& name, const ZuvList& arguments)
{
    if (name.toUpper() != u"NEW" || !arguments.empty())
        throw ZuvError(QStringLiteral("Nepodržana T_eRacun konstrukcija"));
    // The invoice keeps a plain reference to this factory for evaluating defaults and finding
    // handlers, so the factory has to outlive the invoices it makes.
    return ZuvValue(std::shared_ptr<ZuvObject>(std::make_shared<ZuvInvoiceObject>(*this)));
}

const QStringList& ZuvInvoiceObject::propertyNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const InvoiceProperty& p : invoiceProperties())
            list.append(QLatin1String(p.name));
        return list;
    }();
    return names;
}

ZuvInvoiceObject::ZuvInvoiceObject(ZuvInvoiceRuntime& factory)
    : m_factory(factory)
{
    // Fills one slot per table entry, in table order and starting at null. applyDefaults() relies
    // on index i meaning the same property in both lists.
    for (const QString& name : propertyNames())
        m_properties.emplace_back(name, ZuvValue());
    applyDefaults(true);
}

void ZuvInvoiceObject::applyDefaults(bool init)
{
    const std::vector<InvoiceProperty>& table = invoiceProperties();
    for (size_t i = 0; i < table.size(); ++i) {
        const InvoiceProperty& p = table[i];
        if (!p.expression || !(init ? p.init : p.byDefault))
            continue;
        // DEFAULT fills only what is null; INIT overwrites.
        if (!init && !m_properties[i].second.isNil())
            continue;
        // Evaluated afresh for each property and each run, by the interpreter the factory belongs
        // to.
        m_properties[i].second = m_factory.runtime().expression(QLatin1String(p.expression));
    }
}

// Never returns null: an unknown name throws, quoting the name as the caller wrote it. Names are
// stored in upper case, so only the argument needs converting. The pointer holds because the list
// does not grow after construction.
ZuvValue* ZuvInvoiceObject::slot(const QString& name)
{
    const QString upper = name.toUpper();
    for (auto& [key, value] : m_properties)
        if (key == upper)
            return &value;
    throw ZuvError(QStringLiteral("Nepodržano T_eRacun svojstvo ") + name);
}

ZuvValue ZuvInvoiceObject::getProperty(const QString& name)
{
    return *slot(name);
}

void ZuvInvoiceObject::setProperty(const QString& name, const ZuvValue& value)
{
    *slot(name) = value;
}

ZuvValue ZuvInvoiceObject::call(const QString& name, const ZuvList& arguments)
{
    const QString method = name.toUpper();
    if (method == u"INIT" || method == u"DEFAULT" || method == u"CLOSE") {
        if (!arguments.empty())
            throw ZuvError(QStringLiteral("T_eRacun ") + method + QStringLiteral(" ne prima argumente"));
        // CLOSE is accepted for the programs that call it, but changes nothing.
        if (method != u"CLOSE")
            applyDefaults(method == u"INIT");
        return {};
    }
    if (method == u"CREATE_XML" || kUnboundMethods.contains(method)) {
        const auto handler = m_factory.methods.constFind(method);
        // The handler is looked for before the right is checked, so an unconnected CREATE_XML
        // reports that, whatever rights the operator has. An empty handler counts as missing.
        if (handler == m_factory.methods.cend() || !*handler)
            throw ZuvError(QStringLiteral("T_eRacun servis nije povezan: ") + method);
        if (method == u"CREATE_XML")
            m_factory.checkPreparationRight();
        // The handler works on deep copies, so its changes to an array or record do not reach the
        // calling program's variables.
        ZuvList copies;
        for (const ZuvValue& argument : arguments)
            copies.push_back(zuvDeepCopy(argument));
        return (*handler)(*this, copies);
    }
    throw ZuvError(QStringLiteral("T_eRacun metoda još nije podržana: ") + method);
}

ZuvValue ZuvInvoiceObject::snapshot() const
{
    std::vector<ZuvRecordData::Field> fields;
    fields.reserve(m_properties.size());
    for (const auto& [key, value] : m_properties)
        fields.emplace_back(key, zuvDeepCopy(value));
    return zuvNewRecord(std::move(fields));
}

std::shared_ptr<ZuvInvoiceRuntime> registerZuvInvoiceRuntime(ZuvRuntime& runtime, std::function<void()> checkPreparationRight)
{
    auto invoices = std::make_shared<ZuvInvoiceRuntime>(runtime, std::move(checkPreparationRight));
    // Weak for the same reason as in registerZuvTaxRuntime(): the returned pointer decides how
    // long the factory lives, and T_ERACUN fails with a ZuvError afterwards.
    std::weak_ptr<ZuvInvoiceRuntime> weak = invoices;
    runtime.registerFunction(QStringLiteral("T_ERACUN"), [weak](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        if (a.size() > 0)
            throw ZuvError(QStringLiteral("T_eRacun ne prima argumente"));
        const auto factory = weak.lock();
        if (!factory)
            throw ZuvError(QStringLiteral("T_eRacun nije dostupan"));
        return ZuvValue(std::shared_ptr<ZuvObject>(factory));
    });
    return invoices;
}

} // namespace zuv
