/*
 * Turns the JSON objects of the server's replies into the goods records and into the text their
 * screens show. The value readers (robText, robNumber, robInteger, robTruth) each settle one kind
 * of field, and robFirst chooses among alternative key names before they run. A list in a reply
 * passes through objectRows, which lowers the keys, and then through the record's fromJson;
 * document headers, items and totals have no fixed fields and become variant maps through rowMap
 * instead. Column descriptions then drive the display: formatRow takes such a map and calls format
 * for the value. Bad fields fall back to defaults, except a document's links, which throw.
 */
#include "goods/rob_records.h"

#include "app/server/api_client.h"
#include "platform/zuv_json_number.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_decimal.h"

#include <QJsonArray>

namespace zuv {

namespace {

QString trimmedText(const QJsonObject& row, const char* key)
{
    return robText(row.value(QLatin1StringView(key))).trimmed();
}

// Blanks are kept on purpose: sameKey compares kind, warehouse and number character by character,
// so trimming here would change which documents match.
QString text(const QJsonObject& row, const char* key)
{
    return robText(row.value(QLatin1StringView(key)));
}

// The first key that is present and not null decides, even when its value is unreadable:
// {"duguje": "x", "dug": 5} gives 0, not 5.
ZuvNumber num(const QJsonObject& row, std::initializer_list<const char*> keys)
{
    return robNumber(robFirst(row, keys));
}

// A JSON value for a row map: whole numbers stay integers, other numbers become their exact
// decimal text (never a double), nested values their maps and lists.
QVariant rowValue(const QJsonValue& v)
{
    if (v.isDouble()) {
        if (const std::optional<qint64> whole = zuvWholeNumber(v.toDouble()))
            return QVariant(*whole);
        // Stored as a string, so 2.5 travels as "2.5" and format or robAmount parses it again when
        // the number is needed.
        return QVariant(zuvJsonNumberText(v.toDouble()));
    }
    // The key stays in the map with an invalid value, which hasField and format both treat as no
    // value.
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toVariant();
}

// Anything but an object gives an empty map. Only the outer keys are lowered; keys inside nested
// objects keep their case, and of two keys that differ only in case the one visited last stays.
QVariantMap rowMap(const QJsonValue& value)
{
    QVariantMap map;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key().toLower(), rowValue(it.value()));
    return map;
}

// A missing or non-array value gives an empty list, and elements that are not objects are dropped,
// so an index here need not equal the index in the reply.
QList<QJsonObject> objectRows(const QJsonValue& list)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& v : list.toArray()) {
        if (v.isObject())
            rows.append(robLowerKeys(v.toObject()));
    }
    return rows;
}

// One row with a value is enough. Zero and empty text count as values; only a missing key, an
// invalid variant or a null does not.
bool hasField(const QList<QVariantMap>& rows, const char* key)
{
    for (const QVariantMap& r : rows) {
        const auto it = r.constFind(QLatin1StringView(key));
        if (it != r.constEnd() && it->isValid() && !it->isNull())
            return true;
    }
    return false;
}

} // namespace

QString robText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return zuvJsonScalarText(value);
    if (value.isObject() || value.isArray())
        return server::ApiClient::valueText(value);
    return {};
}

bool robTruth(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

qint64 robInteger(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Converting a double outside the range of qint64 is undefined, so the limit sits a little
        // below 2^63 (about 9.22e18). Written as a negation, the test also sends NaN to 0, since
        // every comparison with NaN is false.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return qint64(d); // the integer part
    }
    bool ok = false;
    const QString t = value.isNull() ? QStringLiteral("0") : robText(value).trimmed();
    // The text must be an integer as a whole: " 12 " reads 12, but the text "2.9" fails and reads
    // 0, while the JSON number 2.9 was cut to 2 above.
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : 0;
}

ZuvNumber robNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return ZuvNumber::fromDouble(value.toDouble());
    QString t = robText(value).trimmed();
    // Every comma turns into a point, so a comma is taken as the decimal mark even where it was
    // meant to group thousands: "1,250" is parsed as "1.250".
    t.replace(u',', u'.');
    if (const std::optional<ZuvNumber> n = zuvTryParseNumber(t))
        return *n;
    return ZuvNumber::fromInt(0);
}

// An empty string counts as present and ends the search: with partner_naziv "" and pospar "Kupac"
// the result is "". The lookup is case-sensitive, hence the need for lowered keys.
QJsonValue robFirst(const QJsonObject& row, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue v = row.value(QLatin1StringView(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject robLowerKeys(const QJsonObject& object)
{
    QJsonObject lowered;
    for (auto it = object.begin(); it != object.end(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    return lowered;
}

QString robVariantText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

ZuvNumber robAmount(const QVariant& value)
{
    // Text skips the variant conversion and goes straight to the comma rule below. Other types
    // that do not convert fall through to the same rule by way of their text.
    if (value.typeId() != QMetaType::QString) {
        if (const std::optional<ZuvNumber> n = zuvNumberFromVariant(value))
            return *n;
    }
    return zuvTryParseNumber(robVariantText(value).trimmed().replace(u',', u'.')).value_or(ZuvNumber());
}

bool robCheckboxTrue(const QString& text)
{
    const QString t = text.trimmed();
    // The length is checked after trimming, so " d " is true but "DA" and "10" are false. The
    // character with code 1 is not white space and survives the trim.
    if (t.size() != 1)
        return false;
    const QChar c = t[0].toUpper();
    return c == u'1' || c == u'D' || c == u'T' || c == u'Y' || c == QChar(1);
}

bool robCheckboxTrue(const QVariant& value)
{
    // Booleans must be handled first: as text a true one is "true", four characters long, which
    // the text rule rejects. An integer 1 becomes "1" and passes.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return robCheckboxTrue(value.toString());
}

RobVrstaNaloga RobVrstaNaloga::fromJson(const QJsonObject& row)
{
    // The values fill the struct by position, here and in the other braced returns, so their order
    // must follow the field declarations; two swapped text fields would still compile.
    return {text(row, "vnal"), trimmedText(row, "naziv"), trimmedText(row, "vnal_glk"), robInteger(row.value(u"nalog_count"))};
}

RobNalog RobNalog::fromJson(const QJsonObject& row)
{
    return {text(row, "vnal"),
            text(row, "nalog"),
            trimmedText(row, "datum"),
            text(row, "status"),
            robInteger(row.value(u"doc_count")),
            robInteger(row.value(u"ozv_count")),
            robInteger(row.value(u"revision"))};
}

RobDokument RobDokument::fromJson(const QJsonObject& row)
{
    RobDokument d;
    const QJsonValue links = row.value(u"links");
    // Absent or null links leave the map empty. A list, text or number throws before the other
    // fields are read, so the caller gets no half-filled document.
    if (links.isObject())
        d.links = links.toObject().toVariantMap();
    else if (!links.isUndefined() && !links.isNull())
        throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravne veze dokumenta."));
    d.eracMark = text(row, "erac_mark");
    d.zevaMark = text(row, "zeva_mark");
    d.fiscalMark = text(row, "fiscal_mark");
    d.fiscalNumber = text(row, "fiscal_number");
    d.sefLinked = robTruth(row.value(u"sef_linked"));
    d.fiscalSalesId = text(row, "fiscal_sales_id");
    d.vnal = text(row, "vnal");
    d.nalog = text(row, "nalog");
    d.vrsta = text(row, "vrsta");
    d.sifoj = text(row, "sifoj");
    d.broj = text(row, "broj");
    d.status = text(row, "status");
    d.canUnpost = robTruth(row.value(u"can_unpost"));
    // Falls back from the most descriptive name to the bare kind code, so a row without any name
    // still shows its vrsta.
    d.dokument = robText(robFirst(row, {"dokument", "naziv_dokumenta", "dok", "vrsta"})).trimmed();
    d.sifpp = text(row, "sifpp");
    d.partnerNaziv = robText(robFirst(row, {"partner_naziv", "pospar"})).trimmed();
    d.datum = trimmedText(row, "datum");
    d.brdok = trimmedText(row, "brdok");
    return d;
}

// Fields outside the key keep their defaults, and the warehouse code keeps its blanks.
RobDokument RobDokumentKey::document() const
{
    RobDokument d;
    d.vrsta = vrsta.trimmed();
    d.sifoj = sifoj;
    d.broj = broj.trimmed();
    return d;
}

// fromJson trims the name but not the code, so the code is trimmed here: " 12 " and "Kupac" give
// "12, Kupac".
QString RobDokument::partnerDisplay() const
{
    if (partnerNaziv.isEmpty())
        return sifpp.trimmed();
    if (!sifpp.trimmed().isEmpty())
        return sifpp.trimmed() + QStringLiteral(", ") + partnerNaziv;
    return partnerNaziv;
}

QString RobDokument::magacinDisplay() const
{
    QString warehouse = sifoj;
    // NUL is not white space to trimmed(), so it has to go first; otherwise blanks in front of a
    // trailing NUL would stay.
    warehouse.remove(QChar(0));
    const QString prefix = status.trimmed().isEmpty() ? QString() : status + u' ';
    // The outer trim drops the separating blank when the warehouse is empty: status "O" with "01"
    // gives "O 01", with "" just "O".
    return (prefix + warehouse.trimmed()).trimmed();
}

bool RobDokument::sameKey(const QString& v, const QString& s, const QString& b) const
{
    return vrsta == v && sifoj == s && broj == b;
}

RobDokumentKey RobDokumentKey::fromJson(const QJsonObject& reply)
{
    return {text(reply, "vrsta"), text(reply, "sifoj"), text(reply, "broj")};
}

RobMagacin RobMagacin::fromJson(const QJsonObject& row)
{
    return {text(row, "sifra"), trimmedText(row, "naziv")};
}

QString RobMagacin::displayText() const
{
    return naziv.isEmpty() ? sifra : sifra + QStringLiteral(" — ") + naziv;
}

RobPartner RobPartner::fromJson(const QJsonObject& row)
{
    return {text(row, "sifra"), trimmedText(row, "naziv")};
}

RobInitInfo RobInitInfo::fromJson(const QJsonObject& reply)
{
    RobInitInfo info;
    // objectRows has already lowered the keys of each row, as RobMagacin::fromJson needs; a reply
    // without the list leaves it empty.
    for (const QJsonObject& r : objectRows(reply.value(u"magacini")))
        info.magacini.append(RobMagacin::fromJson(r));
    for (const QJsonObject& r : objectRows(reply.value(u"partneri")))
        info.partneri.append(RobPartner::fromJson(r));
    return info;
}

RobLookupRow RobLookupRow::fromJson(const QJsonObject& row)
{
    return {text(row, "sifra"), trimmedText(row, "naziv"), trimmedText(row, "jm")};
}

RobDocumentType RobDocumentType::fromJson(const QJsonObject& row)
{
    return {text(row, "oznaka"), trimmedText(row, "naziv")};
}

QString RobDocumentType::displayText() const
{
    return naziv.isEmpty() ? oznaka : oznaka + QStringLiteral(" - ") + naziv;
}

RobKarticaRow RobKarticaRow::fromJson(const QJsonObject& row)
{
    RobKarticaRow k;
    k.sifra = text(row, "sifra");
    k.vrsta = text(row, "vrsta");
    k.magacin = robText(robFirst(row, {"magacin", "sifoj"}));
    k.broj = text(row, "broj");
    k.dokument = robText(robFirst(row, {"dokument", "dok"})).trimmed();
    k.datum = trimmedText(row, "datum");
    k.dtLast = text(row, "dt_last");
    k.brojDok = robText(robFirst(row, {"broj_dok", "brdok"})).trimmed();
    k.partner = robText(robFirst(row, {"partner", "pospar"}));
    k.nalog = text(row, "nalog");
    k.eracInvoiceId = trimmedText(row, "erac_invoice_id");
    k.eracDirection = trimmedText(row, "erac_direction");
    k.eracBrdok = trimmedText(row, "erac_brdok");
    k.eracPartner = trimmedText(row, "erac_partner");
    k.eracPib = trimmedText(row, "erac_pib");
    k.eracEserv = trimmedText(row, "erac_eserv");
    k.eracStatus = trimmedText(row, "erac_status");
    k.ulaz = num(row, {"ulaz"});
    k.izlaz = num(row, {"izlaz"});
    k.stanje = num(row, {"stanje"});
    k.cena = num(row, {"cena"});
    // Both a long and a short name are accepted, and the long one wins even when it holds 0,
    // because 0 is not null.
    k.duguje = num(row, {"duguje", "dug"});
    k.potrazuje = num(row, {"potrazuje", "pot"});
    k.saldo = num(row, {"saldo"});
    k.rucUlaz = num(row, {"ruc_ulaz", "ruc_u"});
    k.rucIzlaz = num(row, {"ruc_izlaz", "ruc_i"});
    k.rabatUlaz = num(row, {"rabat_ulaz", "rab_u"});
    k.rabatIzlaz = num(row, {"rabat_izlaz", "rab_i"});
    return k;
}

RobLagerRow RobLagerRow::fromJson(const QJsonObject& row)
{
    RobLagerRow l;
    l.sifra = text(row, "sifra");
    l.naziv = trimmedText(row, "naziv");
    l.jm = trimmedText(row, "jm");
    l.ulaz = num(row, {"ulaz"});
    l.izlaz = num(row, {"izlaz"});
    l.stanje = num(row, {"stanje"});
    l.cena = num(row, {"cena"});
    // Only the long names are read here, unlike in RobKarticaRow: a row carrying just "dug" would
    // show 0.
    l.duguje = num(row, {"duguje"});
    l.potrazuje = num(row, {"potrazuje"});
    l.saldo = num(row, {"saldo"});
    l.acquisitionDate = text(row, "acquisition_date");
    l.activationDate = text(row, "activation_date");
    l.amortizationRate = num(row, {"amortization_rate"});
    l.taxRate = num(row, {"tax_rate"});
    l.brojac = robInteger(row.value(u"brojac"));
    return l;
}

RobLagerReport RobLagerReport::fromJson(const QJsonObject& reply)
{
    RobLagerReport r;
    // An exact, case-sensitive match; a missing layout or any other text means the ordinary
    // report.
    r.assets = reply.value(u"layout").toString() == u"assets";
    for (const QJsonObject& row : objectRows(reply.value(u"rows")))
        r.rows.append(RobLagerRow::fromJson(row));
    return r;
}

RobDynamicColumn RobDynamicColumn::make(const QString& field, const QString& title, double width, bool numeric, int decimals)
{
    RobDynamicColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.numeric = numeric;
    c.decimals = decimals;
    return c;
}

RobDynamicColumn RobDynamicColumn::fromJson(const QJsonObject& row)
{
    RobDynamicColumn c;
    c.field = robText(robFirst(row, {"field", "name"}));
    c.title = robText(robFirst(row, {"title", "label", "field"}));
    // A number is taken as it is and the text "90" gives 90; absent, null or unreadable widths,
    // "90,5" among them, give 120.
    const QJsonValue width = row.value(u"width");
    if (width.isDouble()) {
        c.width = width.toDouble();
    } else {
        bool ok = false;
        const double w = robText(width).trimmed().toDouble(&ok);
        c.width = ok ? w : 120;
    }
    // Either sign is enough: the JSON value true in "numeric", or "type" equal to "number" in any
    // case.
    c.numeric = robTruth(row.value(u"numeric")) || robText(row.value(u"type")).toLower() == u"number";
    const QJsonValue decimals = row.value(u"decimals");
    if (decimals.isDouble()) {
        c.decimals = int(robInteger(decimals));
    } else {
        bool ok = false;
        // Null is replaced by "2", while an absent value has empty text, fails to parse and ends
        // at the same default of 2.
        const int d = (decimals.isNull() ? QStringLiteral("2") : robText(decimals).trimmed()).toInt(&ok);
        c.decimals = ok ? d : 2;
    }
    // Lowered because formatRow looks this name up in a map whose keys rowMap has lowered.
    c.tipField = robText(row.value(u"tip_field")).toLower();
    c.tipModes = robText(row.value(u"tip_modes"));
    return c;
}

QString RobDynamicColumn::format(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    if (!numeric)
        return value.toString().trimmed();
    std::optional<ZuvNumber> n = zuvNumberFromVariant(value);
    // Second try for text with a decimal comma: "12,5" is parsed as "12.5".
    if (!n && value.typeId() == QMetaType::QString)
        n = zuvTryParseNumber(value.toString().trimmed().replace(u',', u'.'));
    // Text that is no number is shown as it stands, so an odd value stays visible; robAmount would
    // count it as 0.
    if (!n)
        return value.toString();
    // The field's name, not a flag of the column, decides between quantity and plain fixed
    // formatting. The list is built once, on the first numeric value formatted.
    static const QStringList quantities{"kolicina", "kol",      "kol1",     "kol2",    "ulaz",   "izlaz",    "stanje",
                                        "quantity", "product_qty", "material_qty", "expected", "actual", "more", "less",
                                        "required", "stock",    "missing",  "ul",      "iz"};
    // The number is handed over as decimal text, so it does not pass through a double on the way.
    if (quantities.contains(field.toLower()))
        return zuvQuantity(QVariant(n->toString()), decimals);
    return n->fixed(decimals);
}

QString RobDynamicColumn::formatRow(const QVariantMap& row) const
{
    const QString shown = format(row.value(field));
    // The tax column returns from inside this block, so a tip field is never added to it.
    if (field.toLower() == u"porez") {
        const QString raw = row.value(field).toString().trimmed();
        if (raw.isEmpty())
            return shown;
        QString t = shown;
        // Zeros are cut only after a decimal point: "20.00" becomes "20" and "7.50" becomes "7.5",
        // while a plain "20" must not shrink to "2".
        if (t.contains(u'.')) {
            while (t.endsWith(u'0'))
                t.chop(1);
            if (t.endsWith(u'.'))
                t.chop(1);
        }
        return (t.isEmpty() ? QStringLiteral("0") : t) + QStringLiteral(" %");
    }
    // The tip is a second field of the same row, put after the value: "5" with the tip "kg" shows
    // "5 kg". A blank or missing tip adds nothing.
    if (!tipField.isEmpty()) {
        const QString tip = row.value(tipField).toString();
        if (!tip.trimmed().isEmpty())
            return shown + u' ' + tip.trimmed();
    }
    return shown;
}

RobDocumentDetail RobDocumentDetail::fromJson(const QJsonObject& reply)
{
    RobDocumentDetail d;
    d.header = rowMap(reply.value(u"header"));
    for (const QJsonValue& v : reply.value(u"rows").toArray()) {
        // The check matters because rowMap would turn a non-object into an empty row.
        if (v.isObject())
            d.rows.append(rowMap(v));
    }
    d.defMag = robText(reply.value(u"def_mag"));
    d.defUs = robText(reply.value(u"def_us"));
    for (const QJsonObject& c : objectRows(reply.value(u"columns")))
        d.columns.append(RobDynamicColumn::fromJson(c));
    // Has to come after the rows, defUs and defMag are read, since the fallback is worked out from
    // all three.
    if (d.columns.isEmpty())
        d.columns = fallbackColumns(d.rows, d.defUs, d.defMag);
    const QJsonObject labels = robLowerKeys(reply.value(u"field_labels").toObject());
    for (auto it = labels.begin(); it != labels.end(); ++it)
        d.fieldLabels.insert(it.key(), robText(it.value()));
    d.totals = rowMap(reply.value(u"totals"));
    const QJsonObject itemTotals = reply.value(u"item_totals").toObject();
    // The outer keys stay as sent, unlike the field labels above; only the keys inside each total
    // are lowered.
    for (auto it = itemTotals.begin(); it != itemTotals.end(); ++it)
        d.itemTotals.insert(it.key(), rowMap(it.value()));
    for (const QJsonValue& v : reply.value(u"tax_rates").toArray()) {
        if (v.isObject())
            d.taxRates.append(rowMap(v));
    }
    return d;
}

QList<RobDynamicColumn> RobDocumentDetail::fallbackColumns(const QList<QVariantMap>& rows, const QString& defUs,
                                                           const QString& defMag)
{
    using C = RobDynamicColumn;
    // Without items hasField would find nothing, so an empty document gets three fixed columns.
    if (rows.isEmpty())
        return {C::make(QStringLiteral("rbr"), QStringLiteral("R.br"), 65, true, 0),
                C::make(QStringLiteral("sifra"), QStringLiteral("Šifra, opis"), 250, false, 2),
                C::make(QStringLiteral("kolicina"), QStringLiteral("Količina"), 105, true, 3)};
    // k counts from 1, and only a capital N switches a column off; a position past the end of
    // defUs counts as on. With defUs "N" the quantity (1) is hidden while the discount (11) may
    // show. The size test runs first and guards the index.
    const auto flagNotN = [&](int k) { return defUs.size() < k || defUs[k - 1] != u'N'; };
    QList<C> columns{C::make(QStringLiteral("rbr"), QStringLiteral("R.br"), 65, true, 0),
                     C::make(hasField(rows, "naziv") ? QStringLiteral("naziv") : QStringLiteral("sifra"),
                             QStringLiteral("Šifra, opis"), 250, false, 2)};
    // A column needs both its flag and at least one item with a value.
    if (flagNotN(1) && hasField(rows, "kolicina"))
        columns.append(C::make(QStringLiteral("kolicina"), QStringLiteral("Količina"), 105, true, 3));
    // The purchase price has no flag and depends on the data alone.
    if (hasField(rows, "cena"))
        columns.append(C::make(QStringLiteral("cena"), QStringLiteral("Nab. Cena"), 120, true, 2));
    if (flagNotN(11) && hasField(rows, "rabat"))
        columns.append(C::make(QStringLiteral("rabat"), QStringLiteral("Rabat"), 105, true, 2));
    if (flagNotN(9) && hasField(rows, "ztros"))
        columns.append(C::make(QStringLiteral("ztros"), QStringLiteral("Z.Troškovi"), 115, true, 2));
    if (flagNotN(19) && hasField(rows, "marza"))
        columns.append(C::make(QStringLiteral("marza"), QStringLiteral("Marža"), 105, true, 2));
    if (flagNotN(13) && hasField(rows, "porez"))
        columns.append(C::make(QStringLiteral("porez"), QStringLiteral("Porez"), 90, true, 2));
    // The title turns on the fourth character of defMag: "001M" gives "Cena mag. 2", while
    // anything shorter or different gives "VP Cena".
    if (flagNotN(21) && hasField(rows, "cena2"))
        columns.append(C::make(QStringLiteral("cena2"),
                               defMag.size() >= 4 && defMag[3] == u'M' ? QStringLiteral("Cena mag. 2") : QStringLiteral("VP Cena"),
                               120, true, 2));
    return columns;
}

} // namespace zuv
