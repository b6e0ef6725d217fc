// Sending a dispatch note: the form endpoint builds the UBL DespatchAdvice from the editor's
// payload (with the payload itself in a ZUV_ZEVA_DRAFT: comment, so that a draft reopens with
// every field), keeps it as a draft or hands it to the stand-in state system, whose answer the
// status endpoint gives: "PENDING" for a few polls, then "FOUND" with the new register row, or
// "ERROR" for a recipient the state system does not know. The registration of a company is the
// same fixture. A number is unique per firm year and environment: a unique index decides, so two
// sends at the same moment cannot both take it.

#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/zeva/zeva_schema.h"
#include "platform/sef_units.h"
#include "platform/server_reason.h"
#include "platform/zuv_json_number.h"
#include "platform/zuv_xml_bytes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <sstream>

using namespace zuv::appserver;
namespace sql = zuv::sql;

namespace {

// checkSendStatus adds one to the stored count before it compares, so the first and second polls
// answer PENDING and the third is the first that can settle the send.
constexpr int kPendingPolls = 2;
// %1 takes the note's number. The clash with a draft, with the register and with a number already
// taken by another send all answer 409 with this text and the same reason code.
const QString kDuplicate = QStringLiteral("Dokument već postoji: isti broj nije dozvoljen (%1).");

// Run before a handler touches these tables; IF NOT EXISTS makes a repeat harmless. The primary
// key of _zeva_numbers is what reserves a number, so it has to stay on the pair of environment and
// number. In _zeva_sends an empty `refused` means the recipient was accepted, and an empty `o_id`
// means the note has no register row yet; checkSendStatus decides by both.
void ensureSendTables(sql::Database& db)
{
    // sendForm reads `zeva` and checkSendStatus inserts into it, so the register's own tables have
    // to stand before the three below are used.
    ensureZevaTables(db);
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zeva_numbers(eserv TEXT NOT NULL, broj TEXT NOT NULL, request_id TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY(eserv, broj));"
        "CREATE TABLE IF NOT EXISTS _zeva_sends(request_id TEXT PRIMARY KEY, eserv TEXT NOT NULL, broj TEXT NOT NULL,"
        " oper TEXT NOT NULL, payload TEXT NOT NULL, polls INTEGER NOT NULL DEFAULT 0, refused TEXT NOT NULL DEFAULT '',"
        " o_id TEXT NOT NULL DEFAULT '', created TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS _zeva_drafts(file_name TEXT PRIMARY KEY, broj TEXT NOT NULL, oper TEXT NOT NULL,"
        " xml TEXT NOT NULL, saved TEXT NOT NULL);"));
}

// The common reader of a form field: trimmed text, or a number as text. A missing key, null, a
// truth value, an object or an array gives an empty string, so callers test only isEmpty(). That
// is why formFlag reads its value itself.
QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QString::fromLatin1(key));
    // A JSON number is read as the shortest text of its double (the text its writer gave), never
    // with six significant digits: 1234.5678 stays 1234.5678 and 1234567.5 keeps its digits.
    return v.isString() ? v.toString().trimmed() : v.isDouble() ? zuv::zuvJsonNumberText(v.toDouble()) : QString();
}

// DD.MM.YYYY of the editor, as the ISO date the document needs; empty when blank. A date that
// does not exist is refused, never replaced: the note would say a day the firm did not enter.
QString formDate(const QJsonObject& o, const char* key, const QString& label)
{
    const QString shown = text(o, key);
    if (shown.isEmpty())
        return {};
    const std::optional<QDate> d = zevaReadDate(shown);
    if (!d)
        throw HttpError(400, QStringLiteral("%1 nije ispravan datum: %2.").arg(label, shown));
    return d->toString(Qt::ISODate);
}

// HH:MM of the editor as the schema's HH:MM:SS; empty when blank.
QString formTime(const QJsonObject& o, const char* key, const QString& label)
{
    const QString shown = text(o, key);
    if (shown.isEmpty())
        return {};
    // The formats are tried in turn and the first that fits wins: "7:30" leaves as 07:30:00, and
    // "24:00" fits none and is refused.
    for (const char* format : {"HH:mm", "H:mm", "HH:mm:ss"}) {
        const QTime t = QTime::fromString(shown, QLatin1String(format));
        if (t.isValid())
            return t.toString(QStringLiteral("HH:mm:ss"));
    }
    throw HttpError(400, QStringLiteral("%1 nije ispravno vreme: %2.").arg(label, shown));
}

// A mark of the form: a JSON truth value, or its text as a stored note keeps it.
bool formFlag(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Anything but a JSON truth value is compared as text, whatever its case. A JSON number 1 has
    // an empty toString() and so counts as not marked, while the text "1" counts as marked.
    if (v.isBool())
        return v.toBool();
    static const QStringList truths{"true", "1", "da", "yes"};
    return truths.contains(v.toString().trimmed().toLower());
}

// A figure typed with a decimal comma or point, as the schema's decimal; empty when blank.
QString formDecimal(const QString& shown, const QString& label)
{
    // Blank is tested first because zevaUblDecimal gives none for an empty text, and a field left
    // empty would otherwise be refused as a bad figure.
    if (shown.trimmed().isEmpty())
        return {};
    const std::optional<QString> d = zevaUblDecimal(shown);
    if (!d)
        throw HttpError(400, QStringLiteral("%1 nije ispravan broj: %2.").arg(label, shown.trimmed()));
    return *d;
}

// Registration in the state system: the fixture refuses the PIBs it lists, and PIBs without digits.
bool isRegistered(sql::Database& db, const QString& pib)
{
    // Exactly nine digits after trimming; anything else is unregistered before the list is even
    // read.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{9}$"));
    if (!digits.match(pib.trimmed()).hasMatch())
        return false;
    // The list is one comma-separated value of the meta table. Its entries are compared as they
    // stand, so it is written without spaces around the commas.
    return !zevaMeta(db, QStringLiteral("unregistered_pibs")).split(u',', Qt::SkipEmptyParts).contains(pib.trimmed());
}

// Writes the element even when the value is empty; addTextWhenGiven is the one that leaves it out.
// pugixml copies the text, so the temporary UTF-8 buffer need only live through this statement,
// and it escapes markup characters when the document is saved.
void addText(pugi::xml_node parent, const char* name, const QString& value)
{
    parent.append_child(name).text().set(value.toUtf8().constData());
}

// The UBL schema fixes the sequence of a party's children, so the appends below are in that order:
// identification, name, address, tax scheme, legal entity, contact. A new element has to go in at
// its place, not at the end.
void addParty(pugi::xml_node parent, const char* role, const QJsonObject& p)
{
    pugi::xml_node party = parent.append_child(role).append_child("cac:Party");
    if (!text(p, "jbkjs").isEmpty()) {
        pugi::xml_node id = party.append_child("cac:PartyIdentification").append_child("cbc:ID");
        id.append_attribute("schemeID") = "JBKJS";
        id.text().set(text(p, "jbkjs").toUtf8().constData());
    }
    addText(party.append_child("cac:PartyName"), "cbc:Name", text(p, "naziv"));
    pugi::xml_node address = party.append_child("cac:PostalAddress");
    // A party may carry its street under either key; `ulica` wins and `adresa` stands in when it
    // is blank.
    addText(address, "cbc:StreetName", text(p, "ulica").isEmpty() ? text(p, "adresa") : text(p, "ulica"));
    addText(address, "cbc:CityName", text(p, "mesto"));
    addText(address, "cbc:PostalZone", text(p, "postanski_broj"));
    addText(address.append_child("cac:Country"), "cbc:IdentificationCode", QStringLiteral("RS"));
    pugi::xml_node tax = party.append_child("cac:PartyTaxScheme");
    // The tax number goes out with the country prefix, 123456789 as RS123456789, while the legal
    // entity below carries the registration number bare. For a draft whose recipient is still
    // blank only the prefix is written.
    addText(tax, "cbc:CompanyID", QStringLiteral("RS") + text(p, "pib"));
    addText(tax.append_child("cac:TaxScheme"), "cbc:ID", QStringLiteral("VAT"));
    pugi::xml_node legal = party.append_child("cac:PartyLegalEntity");
    addText(legal, "cbc:RegistrationName", text(p, "naziv"));
    addText(legal, "cbc:CompanyID", text(p, "maticni_broj"));
    const QString contactName = text(p, "kontakt");
    // The contact element appears only when at least one of its three parts is filled, and then
    // holds just the filled ones.
    if (!contactName.isEmpty() || !text(p, "telefon").isEmpty() || !text(p, "email").isEmpty()) {
        pugi::xml_node contact = party.append_child("cac:Contact");
        if (!contactName.isEmpty())
            addText(contact, "cbc:Name", contactName);
        if (!text(p, "telefon").isEmpty())
            addText(contact, "cbc:Telephone", text(p, "telefon"));
        if (!text(p, "email").isEmpty())
            addText(contact, "cbc:ElectronicMail", text(p, "email"));
    }
}

// Unlike the optional site code, street, building number, city and postal code are written even
// when blank. A payload without the address object reads as an empty object, so the element is
// still there, with the country alone filled.
void addAddress(pugi::xml_node parent, const char* name, const QJsonObject& a)
{
    pugi::xml_node address = parent.append_child(name);
    if (!text(a, "sifra_objekta").isEmpty())
        addText(address, "cbc:ID", text(a, "sifra_objekta"));
    addText(address, "cbc:StreetName", text(a, "ulica"));
    addText(address, "cbc:BuildingNumber", text(a, "broj"));
    addText(address, "cbc:CityName", text(a, "mesto"));
    addText(address, "cbc:PostalZone", text(a, "postanski_broj"));
    addText(address.append_child("cac:Country"), "cbc:IdentificationCode", QStringLiteral("RS"));
}

QString typeCode(const QString& tip)
{
    const QString t = tip.trimmed().toLower();
    return t.startsWith(u"intern") || t == u"i" || t == u"int" ? QStringLiteral("Int") : QStringLiteral("Ext");
}

// The editor's figures, read and checked before anything of the note is written.
struct DespatchFigures {
    // Dates are kept as ISO, times as HH:MM:SS and figures with a decimal point. An empty string
    // means the field was blank, and the append functions decide by that whether to write an
    // element.
    QString issued;
    QString actualDate;
    QString actualTime;
    QString startDate;
    QString startTime;
    QString endDate;
    QString endTime;
    QString packages;
    QString weight;
    QString volume;
    // Both units stay as the form gave them; addMeasure turns them into the state system's code
    // when it writes.
    QString weightUnit;
    QString volumeUnit;
    // One per item; empty where a draft's item has no quantity yet.
    QStringList quantities;
};

bool isNonZero(const QString& d)
{
    return !d.isEmpty() && d.toDouble() != 0.0;
}

// Every figure is read before anything is written: a refusal names the first field that does not read.
DespatchFigures readDespatchFigures(const QJsonObject& payload, const QJsonArray& roba)
{
    // The order of the reads is the order in which faults are reported, so moving a line changes
    // which field a note with several bad ones is refused for.
    DespatchFigures f;
    f.issued = formDate(payload, "datum_izdavanja", QStringLiteral("Datum izdavanja"));
    f.actualDate = formDate(payload, "stvarni_datum_otpreme", QStringLiteral("Stvarni datum otpreme"));
    f.actualTime = formTime(payload, "stvarno_vreme_otpreme", QStringLiteral("Stvarno vreme otpreme"));
    f.startDate = formDate(payload, "planirani_datum_pocetka", QStringLiteral("Planirani datum početka otpreme"));
    f.startTime = formTime(payload, "planirano_vreme_pocetka", QStringLiteral("Planirano vreme početka otpreme"));
    f.endDate = formDate(payload, "planirani_datum_zavrsetka", QStringLiteral("Planirani datum završetka otpreme"));
    f.endTime = formTime(payload, "planirano_vreme_zavrsetka", QStringLiteral("Planirano vreme završetka otpreme"));
    f.packages = formDecimal(text(payload, "broj_paketa"), QStringLiteral("Broj paketa"));
    f.weight = formDecimal(text(payload, "tezina_bruto"), QStringLiteral("Težina isporuke bruto"));
    f.volume = formDecimal(text(payload, "zapremina_bruto"), QStringLiteral("Zapremina isporuke bruto"));
    f.weightUnit = text(payload, "jm_tezine");
    f.volumeUnit = text(payload, "jm_zapremine");
    // A weight of zero passes without a unit because appendShipmentMeasures then writes no
    // measure. The volume below follows the same rule.
    if (isNonZero(f.weight) && f.weightUnit.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite jedinicu mere za težinu."));
    if (isNonZero(f.volume) && f.volumeUnit.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite jedinicu mere za zapreminu."));
    // One entry is appended for every item, blank ones too, because zevaDespatchAdviceXml picks
    // the quantity of item i from this list by the same index.
    for (int i = 0; i < roba.size(); ++i) {
        const QString typed = text(roba[i].toObject(), "kolicina");
        // A blank quantity becomes a present but empty value, which is kept; only a typed text
        // that does not read gives none and is refused. In a send, checkLines has already turned
        // blank quantities away.
        const std::optional<QString> q = typed.isEmpty() ? std::optional<QString>(QString()) : zevaUblDecimal(typed);
        if (!q)
            throw HttpError(400, QStringLiteral("Stavka %1: količina \"%2\" nije ispravan broj.").arg(i + 1).arg(typed));
        f.quantities.append(*q);
    }
    return f;
}

// pugixml knows nothing of namespaces: they are plain attributes here, and the cac: and cbc:
// prefixes of every element added later hold only because this root declares them. The declaration
// node is added by hand so that the encoding is named; pugixml's own default gives just the
// version.
pugi::xml_node appendDespatchRoot(pugi::xml_document& doc)
{
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("DespatchAdvice");
    root.append_attribute("xmlns") = "urn:oasis:names:specification:ubl:schema:xsd:DespatchAdvice-2";
    root.append_attribute("xmlns:cac") = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
    root.append_attribute("xmlns:cbc") = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
    return root;
}

// The attachments travel once, as embedded documents; the comment names them.
void appendDraftComment(pugi::xml_node root, const QJsonObject& payload)
{
    // Works on a copy, because the payload must keep its Base64 content for appendReferences,
    // which embeds the files later.
    QJsonObject form = payload;
    QJsonArray named;
    for (const QJsonValue& v : payload.value(QStringLiteral("prilozi")).toArray()) {
        QJsonObject a = v.toObject();
        // With the content dropped, an attachment keeps its other fields, such as its name and
        // file name, in the comment, and a large file is not written to the document twice.
        a.remove(QStringLiteral("base64"));
        named.append(a);
    }
    form.insert(QStringLiteral("prilozi"), named);
    // An XML comment may not hold two hyphens in a row, which free text of the form easily could.
    // The standard Base64 alphabet has no hyphen, so any payload fits.
    const QByteArray draft = QJsonDocument(form).toJson(QJsonDocument::Compact).toBase64();
    root.append_child(pugi::node_comment).set_value(("ZUV_ZEVA_DRAFT:" + draft).constData());
}

// These heading elements follow the schema's sequence too: version, customization, number, date,
// type, notes, line count.
void appendHeading(pugi::xml_node root, const QJsonObject& payload, const QString& issued, qsizetype lineCount)
{
    addText(root, "cbc:UBLVersionID", QStringLiteral("2.1"));
    addText(root, "cbc:CustomizationID", QStringLiteral("urn:mfin.gov.rs:despatchadvice:1"));
    addText(root, "cbc:ID", text(payload, "broj_otpremnice"));
    // An older caller that sends no date gets the day of the request, as the editor proposes.
    addText(root, "cbc:IssueDate", issued.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : issued);
    addText(root, "cbc:DespatchAdviceTypeCode", typeCode(payload.value(QStringLiteral("tip_otpremnice")).toString()));
    // The two remarks become separate cbc:Note elements, the one on the document before the one on
    // delivery. A blank one leaves no element, so a reader cannot tell by position alone which of
    // them a single note was.
    for (const char* key : {"napomena_na_dokumentu", "napomena_o_isporuci"}) {
        if (!text(payload, key).isEmpty())
            addText(root, "cbc:Note", text(payload, key));
    }
    // The caller passes the number of goods rows, blank quantities included, since a DespatchLine
    // is written for each of them.
    addText(root, "cbc:LineCountNumeric", QString::number(lineCount));
}

// The order, the contract and the framework agreement, then the attached documents.
void appendReferences(pugi::xml_node root, const QJsonObject& payload)
{
    if (!text(payload, "broj_narudzbenice").isEmpty())
        addText(root.append_child("cac:OrderReference"), "cbc:ID", text(payload, "broj_narudzbenice"));
    // Both kinds share one element type, so cbc:DocumentType is what tells a contract from a
    // framework agreement; attachments, which come after them, carry no such type.
    for (const auto& [key, kind] : {std::pair{"broj_ugovora", "Ugovor"}, std::pair{"broj_okvirnog_sporazuma", "Okvirni sporazum"}}) {
        if (text(payload, key).isEmpty())
            continue;
        pugi::xml_node ref = root.append_child("cac:AdditionalDocumentReference");
        addText(ref, "cbc:ID", text(payload, key));
        addText(ref, "cbc:DocumentType", QString::fromUtf8(kind));
    }
    for (const QJsonValue& v : payload.value(QStringLiteral("prilozi")).toArray()) {
        const QJsonObject a = v.toObject();
        pugi::xml_node ref = root.append_child("cac:AdditionalDocumentReference");
        addText(ref, "cbc:ID", text(a, "naziv"));
        pugi::xml_node object = ref.append_child("cac:Attachment").append_child("cbc:EmbeddedDocumentBinaryObject");
        object.append_attribute("mimeCode") = text(a, "mime").toUtf8().constData();
        object.append_attribute("filename") = text(a, "filename").toUtf8().constData();
        // The content passes through undecoded and is read straight from the value rather than
        // through text(). Latin-1 is enough because Base64 is plain ASCII.
        object.text().set(a.value(QStringLiteral("base64")).toString().toLatin1().constData());
    }
}

// The amount is written as the text formDecimal gave, never through a double, so its digits stay
// as typed: 12.50 does not become 12.5.
void addMeasure(pugi::xml_node shipment, const char* name, const QString& amount, const QString& unit)
{
    pugi::xml_node m = shipment.append_child(name);
    m.append_attribute("unitCode") = zuv::sefUnitCode(unit).toUtf8().constData();
    m.text().set(amount.toUtf8().constData());
}

// Zero weight or volume leaves no element, but a package count is judged by blankness alone, so a
// typed 0 is written.
void appendShipmentMeasures(pugi::xml_node shipment, const DespatchFigures& f)
{
    if (isNonZero(f.weight))
        addMeasure(shipment, "cbc:GrossWeightMeasure", f.weight, f.weightUnit);
    if (isNonZero(f.volume))
        addMeasure(shipment, "cbc:GrossVolumeMeasure", f.volume, f.volumeUnit);
    if (!f.packages.isEmpty())
        addText(shipment, "cbc:TotalTransportHandlingUnitQuantity", f.packages);
}

void appendHazardousConsignment(pugi::xml_node shipment, const QJsonObject& payload)
{
    // The mark decides, not the texts: with it off, a name or description still in the form goes
    // into the draft comment only and never into a consignment.
    if (!formFlag(payload, "opasne_materije"))
        return;
    pugi::xml_node consignment = shipment.append_child("cac:Consignment");
    addText(consignment, "cbc:ID", QStringLiteral("1"));
    if (!text(payload, "opasne_materije_naziv").isEmpty())
        addText(consignment, "cbc:SummaryDescription", text(payload, "opasne_materije_naziv"));
    if (!text(payload, "opasne_materije_opis").isEmpty())
        addText(consignment, "cbc:Remarks", text(payload, "opasne_materije_opis"));
    addText(consignment, "cbc:HazardousRiskIndicator", QStringLiteral("true"));
    if (!text(payload, "opasne_materije_komentar").isEmpty())
        addText(consignment, "cbc:HandlingInstructions", text(payload, "opasne_materije_komentar"));
}

// The carrier, the vehicle, the places of loading and delivery, and the driver.
void appendShipmentStage(pugi::xml_node shipment, const QJsonObject& payload)
{
    const QJsonObject prevoznik = payload.value(QStringLiteral("prevoznik")).toObject();
    const QJsonObject vozac = payload.value(QStringLiteral("vozac")).toObject();
    const QString registracija = text(payload.value(QStringLiteral("vozilo")).toObject(), "registracija");
    pugi::xml_node stage = shipment.append_child("cac:ShipmentStage");
    addText(stage, "cbc:ID", QStringLiteral("1"));
    if (!text(prevoznik, "naziv").isEmpty()) {
        pugi::xml_node carrier = stage.append_child("cac:CarrierParty");
        addText(carrier.append_child("cac:PartyName"), "cbc:Name", text(prevoznik, "naziv"));
    }
    if (!registracija.isEmpty())
        addText(stage.append_child("cac:TransportMeans").append_child("cac:RoadTransport"), "cbc:LicensePlateID", registracija);
    if (!text(payload, "mesto_utovara").isEmpty())
        addText(stage.append_child("cac:LoadingPortLocation"), "cbc:Description", text(payload, "mesto_utovara"));
    if (!text(payload, "mesto_isporuke").isEmpty())
        addText(stage.append_child("cac:UnloadingPortLocation"), "cbc:Description", text(payload, "mesto_isporuke"));
    // One of the two names is enough for a driver; the other element is then written empty.
    if (!text(vozac, "ime").isEmpty() || !text(vozac, "prezime").isEmpty()) {
        pugi::xml_node driver = stage.append_child("cac:DriverPerson");
        addText(driver, "cbc:FirstName", text(vozac, "ime"));
        addText(driver, "cbc:FamilyName", text(vozac, "prezime"));
    }
}

// For elements that must be absent rather than empty: an empty date or time is not a valid value
// of its schema type.
void addTextWhenGiven(pugi::xml_node parent, const char* name, const QString& value)
{
    if (!value.isEmpty())
        addText(parent, name, value);
}

// The planned period runs from the planned start to the planned end of the despatch.
void appendEstimatedDeliveryPeriod(pugi::xml_node delivery, const DespatchFigures& f)
{
    // Tests only the dates. Times typed without a date make no period.
    if (f.startDate.isEmpty() && f.endDate.isEmpty())
        return;
    pugi::xml_node period = delivery.append_child("cac:EstimatedDeliveryPeriod");
    addTextWhenGiven(period, "cbc:StartDate", f.startDate);
    // A time is kept only beside its own date: with an end date and a start time of 08:00:00 but
    // no start date, the period holds the end alone.
    addTextWhenGiven(period, "cbc:StartTime", f.startDate.isEmpty() ? QString() : f.startTime);
    addTextWhenGiven(period, "cbc:EndDate", f.endDate);
    addTextWhenGiven(period, "cbc:EndTime", f.endDate.isEmpty() ? QString() : f.endTime);
}

// The planned start goes out here as well as in the delivery period, so a change to how it is read
// or written concerns both places. Here too a time without its date is left out.
void appendDespatch(pugi::xml_node delivery, const QJsonObject& payload, const DespatchFigures& f)
{
    pugi::xml_node despatch = delivery.append_child("cac:Despatch");
    if (!f.startDate.isEmpty()) {
        addText(despatch, "cbc:EstimatedDespatchDate", f.startDate);
        if (!f.startTime.isEmpty())
            addText(despatch, "cbc:EstimatedDespatchTime", f.startTime);
    }
    if (!f.actualDate.isEmpty()) {
        addText(despatch, "cbc:ActualDespatchDate", f.actualDate);
        if (!f.actualTime.isEmpty())
            addText(despatch, "cbc:ActualDespatchTime", f.actualTime);
    }
    addAddress(despatch, "cac:DespatchAddress", payload.value(QStringLiteral("otprema")).toObject());
}

// Measures, consignment, stage and delivery stand in the schema's sequence, so the calls cannot be
// swapped. The planned period and the despatch both belong inside the delivery, after its address.
void appendShipment(pugi::xml_node root, const QJsonObject& payload, const DespatchFigures& f)
{
    pugi::xml_node shipment = root.append_child("cac:Shipment");
    addText(shipment, "cbc:ID", QStringLiteral("1"));
    if (formFlag(payload, "roba_tudje_strane"))
        addText(shipment, "cbc:Information", QStringLiteral("Roba tuđe strane"));
    appendShipmentMeasures(shipment, f);
    appendHazardousConsignment(shipment, payload);
    appendShipmentStage(shipment, payload);
    pugi::xml_node delivery = shipment.append_child("cac:Delivery");
    addAddress(delivery, "cac:DeliveryAddress", payload.value(QStringLiteral("odrediste")).toObject());
    appendEstimatedDeliveryPeriod(delivery, f);
    appendDespatch(delivery, payload, f);
}

// The excise data and the firm's extra columns, each a named property of the item.
QList<std::pair<QString, QString>> itemProperties(const QJsonObject& r)
{
    // The fixed excise keys come first and only when filled, then the extra columns. The result is
    // a list rather than a map, so an extra column with the same name as an excise key does not
    // replace it.
    QList<std::pair<QString, QString>> properties;
    for (const char* key : {"akcizna_kategorija", "tip_pakovanja_gramaza", "sifra_robne_marke"}) {
        if (!text(r, key).isEmpty())
            properties.append({QString::fromLatin1(key), text(r, key)});
    }
    // The extra columns travel as a string that itself holds a JSON object. A blank or unreadable
    // string parses to an empty object and adds nothing.
    const QJsonObject extra = QJsonDocument::fromJson(text(r, "extra_props").toUtf8()).object();
    // QJsonObject walks its keys in sorted order, so the columns leave in that order and not as
    // typed. Only text values count: a JSON number has an empty toString() and is passed over.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (!it.key().trimmed().isEmpty() && !it.value().toString().trimmed().isEmpty())
            properties.append({it.key().trimmed(), it.value().toString().trimmed()});
    }
    return properties;
}

// Buyer's code, seller's code, then barcode, as the schema orders them; each is left out when
// blank.
void appendItemIdentifications(pugi::xml_node goods, const QJsonObject& r)
{
    if (!text(r, "sifra_kupca").isEmpty())
        addText(goods.append_child("cac:BuyersItemIdentification"), "cbc:ID", text(r, "sifra_kupca"));
    if (!text(r, "sifra").isEmpty())
        addText(goods.append_child("cac:SellersItemIdentification"), "cbc:ID", text(r, "sifra"));
    if (!text(r, "barkod").isEmpty()) {
        pugi::xml_node standard = goods.append_child("cac:StandardItemIdentification").append_child("cbc:ID");
        standard.append_attribute("schemeID") = "0160";
        standard.text().set(text(r, "barkod").toUtf8().constData());
    }
}

// `number` is the row's place counted from one. It serves both as the line's ID and as the order
// line reference.
void appendDespatchLine(pugi::xml_node root, const QJsonObject& r, int number, const QString& quantityText)
{
    pugi::xml_node item = root.append_child("cac:DespatchLine");
    addText(item, "cbc:ID", QString::number(number));
    // A draft may keep an item whose quantity is still to be typed; a sent note never has one.
    if (!quantityText.isEmpty()) {
        pugi::xml_node quantity = item.append_child("cbc:DeliveredQuantity");
        // A missing unit leaves the attribute out instead of writing an empty code. Notes that
        // came through sendForm always have one, since checkLines demands it.
        if (!text(r, "jm").isEmpty())
            quantity.append_attribute("unitCode") = zuv::sefUnitCode(text(r, "jm")).toUtf8().constData();
        quantity.text().set(quantityText.toUtf8().constData());
    }
    addText(item.append_child("cac:OrderLineReference"), "cbc:LineID", QString::number(number));
    pugi::xml_node goods = item.append_child("cac:Item");
    addText(goods, "cbc:Name", text(r, "naziv"));
    appendItemIdentifications(goods, r);
    for (const auto& [name, value] : itemProperties(r)) {
        pugi::xml_node property = goods.append_child("cac:AdditionalItemProperty");
        addText(property, "cbc:Name", name);
        addText(property, "cbc:Value", value);
    }
}

} // namespace

namespace zuv::appserver {

std::optional<QDate> zevaReadDate(const QString& shown)
{
    // The cut below applies only when a hyphen stands at index 4, as in a year-first date.
    // "14.01.2026 11:00" has a digit there, stays whole and matches no format, so a time after a
    // day-first date is not read.
    QString t = shown.trimmed();
    // A stored stamp "2026-01-14 11:00:00" or "2026-01-14T11:00:00" is read by its day.
    if (t.size() > 10 && t[4] == u'-' && (t[10] == u' ' || t[10] == u'T'))
        t = t.left(10);
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        // A text has to fit a format whole and also be a real day: "31.02.2026" has the right
        // shape but is not valid, and the function ends with none.
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<QString> zevaUblDecimal(const QString& shown)
{
    QString q = shown.trimmed();
    // Plain and no-break spaces are taken as thousands marks and dropped wherever they stand, so
    // "1 250,75" ends as 1250.75.
    q.remove(u' ');
    q.remove(QChar(0x00A0));
    // With a comma present the comma is the decimal mark and points group thousands.
    if (q.contains(u','))
        q = q.remove(u'.').replace(u',', u'.');
    // Without a comma a point is always the decimal mark: "1.250" means one and a quarter, not one
    // thousand two hundred and fifty, and "1.250.000" is refused for its second point. A sign, an
    // exponent, ".5" and "5." do not match either, nor does "1,2,3", which has become 1.2.3.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(q).hasMatch())
        return std::nullopt;
    return q;
}

// Walks the value depth first and carries the path along for the message. The first fault met ends
// the walk; numbers, truth values and null pass.
void zevaRefuseControlCharacters(const QJsonValue& value, const QString& field)
{
    if (value.isString() && zuvXmlHasControlCharacter(value.toString()))
        throw HttpError(400, QStringLiteral("Polje %1 sadrži nedozvoljen kontrolni znak.").arg(field));
    if (value.isObject()) {
        // toObject() returns by value, so the object is held in a local: begin() and end() taken
        // from two separate calls would belong to two different temporaries.
        const QJsonObject object = value.toObject();
        // The outermost call passes an empty path, so a top-level key stands alone and the point
        // is put in only further down, as in "primalac.naziv".
        for (auto it = object.begin(); it != object.end(); ++it)
            zevaRefuseControlCharacters(it.value(), field.isEmpty() ? it.key() : field + u'.' + it.key());
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Array places are counted from one, as the rows are shown: the second goods row is "roba
        // 2", not "roba 1".
        for (qsizetype i = 0; i < array.size(); ++i)
            zevaRefuseControlCharacters(array[i], QStringLiteral("%1 %2").arg(field).arg(i + 1));
    }
}

// The UBL 2.1 DespatchAdvice of one editor payload, with the payload in the draft comment.
QString zevaDespatchAdviceXml(const QJsonObject& payload)
{
    // A control character would make the note XML that no reader takes; its field is named.
    zevaRefuseControlCharacters(payload, {});
    const QJsonArray roba = payload.value(QStringLiteral("roba")).toArray();
    // Done before the document exists, so a refusal leaves no half-built XML behind. The result is
    // then handed to the heading, the shipment and the lines, so each date and figure is parsed
    // once.
    const DespatchFigures figures = readDespatchFigures(payload, roba);

    pugi::xml_document doc;
    pugi::xml_node root = appendDespatchRoot(doc);
    // The comment goes in as the root's first child, ahead of all the elements.
    appendDraftComment(root, payload);
    appendHeading(root, payload, figures.issued, roba.size());
    appendReferences(root, payload);
    addParty(root, "cac:DespatchSupplierParty", payload.value(QStringLiteral("posiljalac")).toObject());
    addParty(root, "cac:DeliveryCustomerParty", payload.value(QStringLiteral("primalac")).toObject());
    appendShipment(root, payload, figures);
    for (int i = 0; i < roba.size(); ++i)
        appendDespatchLine(root, roba[i].toObject(), i + 1, figures.quantities[i]);
    std::ostringstream out;
    // UTF-8 is set outright to match both the encoding the declaration names and fromStdString
    // below, which reads the bytes as UTF-8.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

} // namespace zuv::appserver

namespace {

// The goods of a note, saved or sent: at least one line, each unit one of the state system's, and
// no line of nothing. Only a draft may keep a line whose quantity is still to be typed.
void checkLines(const QJsonArray& roba, bool sending)
{
    // A payload without a goods key reads as an empty array, so it meets this same refusal.
    if (roba.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite bar jednu stavku robe."));
    for (int i = 0; i < roba.size(); ++i) {
        const QJsonObject r = roba[i].toObject();
        // The unit is first turned into its code and the code is then looked up, so what the form
        // sends may be a name such as "kom" as well as a code.
        if (text(r, "jm").isEmpty() || !zuv::sefDispatchUnit(zuv::sefUnitCode(text(r, "jm"))))
            throw HttpError(400, QStringLiteral("Stavka %1: izaberite JM iz liste.").arg(i + 1));
        // For a draft a blank quantity ends the checks of this row; its unit has already been
        // demanded above.
        if (text(r, "kolicina").isEmpty()) {
            if (sending)
                throw HttpError(400, QStringLiteral("Stavka %1: unesite količinu.").arg(i + 1));
            continue;
        }
        // The editor lets no row of nothing stand (it offers to delete it), nor does the server.
        const std::optional<QString> quantity = zevaUblDecimal(text(r, "kolicina"));
        // Zero is recognised from the text, "0", "000" or "0.00", so a very small quantity is
        // never rounded into it. A quantity that does not read is let by here and refused when
        // readDespatchFigures reads the row, with the typed text in the message.
        if (quantity && QRegularExpression(QStringLiteral("^0*(\\.0*)?$")).match(*quantity).hasMatch())
            throw HttpError(400, QStringLiteral("Stavka %1: količina je nula.").arg(i + 1));
    }
}

// The form's own checks; the editor runs the same before it sends. A draft is checked as a send
// is, apart from what a half-filled form may still lack (the recipient, a line's quantity).
void checkPayload(const QJsonObject& payload, bool sending)
{
    if (text(payload, "broj_otpremnice").isEmpty())
        throw HttpError(400, QStringLiteral("Unesite Broj otpremnice."));
    // The length is taken after trimming, so 40 characters with a space on either side still pass.
    if (text(payload, "broj_otpremnice").size() > 40)
        throw HttpError(400, QStringLiteral("Broj otpremnice je duži od 40 znakova."));
    // Only the PIBs are tested, though the messages ask for name and PIB. The sender's PIB is
    // compared with the firm's afterwards, in withFirmAsSender.
    if (sending) {
        if (text(payload.value(QStringLiteral("posiljalac")).toObject(), "pib").isEmpty())
            throw HttpError(400, QStringLiteral("Popunite pošiljaoca: naziv i PIB."));
        if (text(payload.value(QStringLiteral("primalac")).toObject(), "pib").isEmpty())
            throw HttpError(400, QStringLiteral("Popunite primaoca: naziv i PIB."));
    }
    checkLines(payload.value(QStringLiteral("roba")).toArray(), sending);
}

// A note goes out, and a draft is kept, in the firm's own name: the sender's PIB must be the
// firm's, and the sender's name, PIB and registration number are the server's, not what the form
// says. A draft whose sender is still blank gets the firm.
QJsonObject withFirmAsSender(RequestContext& ctx, QJsonObject payload, bool sending)
{
    // The firm's record is in the central database, not in the firm-year database the rest of the
    // send works on.
    const QList<QStringList> firm =
        ctx.server.central().query(QStringLiteral("SELECT naziv, pib, mb FROM firms WHERE firm_id = ?"), {ctx.firmId});
    QJsonObject sender = payload.value(QStringLiteral("posiljalac")).toObject();
    // `typed` is what the PIB comparison uses. Filling it from the firm for a blank draft lets
    // that draft pass the comparison below; in a send a blank PIB has already been refused by
    // checkPayload.
    QString typed = text(sender, "pib");
    if (!sending && typed.isEmpty() && !firm.isEmpty())
        typed = firm[0][1].trimmed();
    // A firm without a record or without a PIB is refused as well, for drafts too: an empty PIB
    // must never count as equal to an empty one.
    if (firm.isEmpty() || firm[0][1].trimmed().isEmpty() || typed != firm[0][1].trimmed())
        throw HttpError(422, QStringLiteral("PIB pošiljaoca (%1) nije PIB firme.").arg(typed));
    sender.insert(QStringLiteral("naziv"), firm[0][0].trimmed());
    sender.insert(QStringLiteral("pib"), firm[0][1].trimmed());
    // A firm with no registration number on record leaves the form's value standing instead of
    // blanking it. Address and contact are also kept as the form gave them.
    if (!firm[0][2].trimmed().isEmpty())
        sender.insert(QStringLiteral("maticni_broj"), firm[0][2].trimmed());
    // `payload` is this function's own copy, so the change reaches the caller only through the
    // returned object.
    payload.insert(QStringLiteral("posiljalac"), sender);
    return payload;
}

// The key under which a draft is kept and later removed: "OTP-12/26" becomes "OTP_12_26_xml.xml".
// sendForm and checkSendStatus both derive it from the number, so a change here would leave drafts
// already stored under the old name unfound.
QString draftFileName(const QString& broj)
{
    QString safe;
    for (QChar c : broj)
        safe += c.isLetterOrNumber() ? c : u'_';
    return (safe.isEmpty() ? QStringLiteral("bez_broja") : safe) + QStringLiteral("_xml.xml");
}

Reply sendForm(RequestContext& ctx)
{
    // Two separate conditions: the first is asked of writing under "o", the second of the
    // operator's own right to the module. Both come before the body is read.
    ctx.requireWritable(QStringLiteral("o"));
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
    const QString action = ctx.query(QStringLiteral("action"));
    if (action != u"save" && action != u"send")
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    // The editor's payload is the body itself, with its request keys (overwrite_existing, ...).
    QJsonObject payload = ctx.body();
    const bool sending = action == u"send";
    checkPayload(payload, sending);
    // Must come before the XML is built and the payload stored, so that the document, its draft
    // comment and the workflow record all carry the firm's own name and PIB.
    payload = withFirmAsSender(ctx, payload, sending);
    // Has effect for a draft only; a send is refused for a number already taken whatever this
    // says.
    const bool overwrite = payload.value(QStringLiteral("overwrite_existing")).toBool();
    sql::Database& db = ctx.firmDb();
    ensureSendTables(db);
    const QString eserv = zevaEnvironment(db);
    const QString broj = text(payload, "broj_otpremnice");
    // Built before the transaction opens: a date or figure that does not read throws here, when
    // neither the number nor a draft has been written.
    const QString xml = zevaDespatchAdviceXml(payload);
    const QString fileName = draftFileName(broj);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // The duplicate checks and the writes that rest on them share one transaction, so the number,
    // the send and its draft are committed together or not at all.
    sql::Transaction tx(db);
    // Only the firm's issued notes of the current environment count: the same number in another
    // box or in the other environment is no duplicate.
    const bool inRegister = !db.scalar(QStringLiteral("SELECT 1 FROM zeva WHERE eserv = ? AND box = 'IO' AND trim(o_brdok) = ?"),
                                       {eserv, broj})
                                 .isEmpty();
    if (!sending) {
        // A draft is found by its file name, which is the table's key and what the upsert below
        // conflicts on.
        const bool drafted = !db.scalar(QStringLiteral("SELECT 1 FROM _zeva_drafts WHERE file_name = ?"), {fileName}).isEmpty();
        if ((inRegister || drafted) && !overwrite)
            throw HttpError(409, kDuplicate.arg(broj), zuv::kReasonDuplicateNumber);
        // With overwriting allowed the same row is replaced, so a number never has two drafts. No
        // number is reserved: a draft leaves _zeva_numbers alone.
        db.execute(QStringLiteral("INSERT INTO _zeva_drafts(file_name, broj, oper, xml, saved) VALUES(?,?,?,?,?) "
                                  "ON CONFLICT(file_name) DO UPDATE SET xml = excluded.xml, oper = excluded.oper, saved = excluded.saved"),
                   {fileName, broj, ctx.operId, xml, now});
        tx.commit();
        return Reply::ok({{"status", "SAVED_SERVER"}, {"xml_file", fileName}, {"xml_text", xml}});
    }
    if (inRegister)
        throw HttpError(409, kDuplicate.arg(broj), zuv::kReasonDuplicateNumber);
    // The caller polls with this token, and it also ties the reserved number to this one send, so
    // that a later refusal can free exactly that reservation.
    const QString requestId = randomToken(16);
    // The unique key takes the number; a second send of it, even at the same moment, is refused.
    if (db.execute(QStringLiteral("INSERT OR IGNORE INTO _zeva_numbers(eserv, broj, request_id) VALUES(?,?,?)"),
                   {eserv, broj, requestId})
        == 0)
        throw HttpError(409, kDuplicate.arg(broj), zuv::kReasonDuplicateNumber);
    const QString pib = text(payload.value(QStringLiteral("primalac")).toObject(), "pib");
    // Whether the recipient is registered is settled now and stored: `refused` gets the PIB or
    // stays empty. The later polls only read it, so a change of the list in between does not alter
    // the answer to a send already made.
    db.execute(QStringLiteral("INSERT INTO _zeva_sends(request_id, eserv, broj, oper, payload, refused, created) VALUES(?,?,?,?,?,?,?)"),
               {requestId, eserv, broj, ctx.operId, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)),
                isRegistered(db, pib) ? QString() : pib, now});
    // A sent note is kept as a draft as well, so that one the state system refuses can be reopened
    // and corrected; checkSendStatus removes it once the note is in the register. An existing
    // draft keeps its `oper` here, unlike in a save.
    db.execute(QStringLiteral("INSERT INTO _zeva_drafts(file_name, broj, oper, xml, saved) VALUES(?,?,?,?,?) "
                              "ON CONFLICT(file_name) DO UPDATE SET xml = excluded.xml, saved = excluded.saved"),
               {fileName, broj, ctx.operId, xml, now});
    tx.commit();
    return Reply::ok({{"status", "PENDING"}, {"request_id", requestId}, {"xml_file", fileName}, {"xml_text", xml}});
}

Reply checkSendStatus(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    // The body's request_id goes first; the query's is used only when the body has none.
    QString requestId = ctx.bodyString(QStringLiteral("request_id")).trimmed();
    if (requestId.isEmpty())
        requestId = ctx.query(QStringLiteral("request_id")).trimmed();
    // A receipt advice made from a note's detail is followed by the note's register number.
    if (auto receipt = zevaReceiptSendStatus(ctx, requestId, ctx.query(QStringLiteral("original_auto")).trimmed()))
        return Reply::ok(*receipt);
    sql::Database& db = ctx.firmDb();
    ensureSendTables(db);
    // The poll count is read and raised, and a note may get its register row, within one
    // transaction, so the `o_id` mark and the row it stands for are committed together.
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral("SELECT eserv, broj, payload, polls, refused, o_id FROM _zeva_sends WHERE request_id = ?"),
                               {requestId});
    // The tables hold sends of this firm year alone, so a token from another year ends here as
    // well.
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Nepoznat request_id."));
    const QStringList& r = rows[0];
    const int polls = r[3].toInt() + 1;
    db.execute(QStringLiteral("UPDATE _zeva_sends SET polls = ? WHERE request_id = ?"), {polls, requestId});
    // The raised count has to be committed before this early return, otherwise the request would
    // stay PENDING for ever.
    if (polls <= kPendingPolls) {
        tx.commit();
        return Reply::ok({{"status", "PENDING"}, {"request_id", requestId}});
    }
    // The send's row stays, so polling again gives the same ERROR. The delete names the request_id
    // too: if the number has meanwhile been taken by a new send, a late poll of the old one must
    // not free it.
    if (!r[4].isEmpty()) {
        // The number is free again: the state system did not take the note.
        db.execute(QStringLiteral("DELETE FROM _zeva_numbers WHERE eserv = ? AND broj = ? AND request_id = ?"), {r[0], r[1], requestId});
        tx.commit();
        return Reply::ok({{"ok", false},
                          {"status", "ERROR"},
                          {"request_id", requestId},
                          {"sef_status", "Rejected"},
                          {"message", QStringLiteral("Otpremnica nije poslata.")},
                          {"errors", QJsonArray{QStringLiteral("Primalac sa PIB-om %1 nije registrovan u sistemu eOtpremnica.").arg(r[4])}},
                          {"rows_count", 0},
                          {"saved_rows", 0}});
    }
    QString oId = r[5];
    // An empty `o_id` means this is the first settling poll. Later polls skip the block and answer
    // FOUND with the stored id, so repeated polling never adds a second register row.
    if (oId.isEmpty()) {
        const QJsonObject payload = QJsonDocument::fromJson(r[2].toUtf8()).object();
        const QJsonObject primalac = payload.value(QStringLiteral("primalac")).toObject();
        const QJsonObject otprema = payload.value(QStringLiteral("otprema")).toObject();
        // Environment D, a posGod of 2026 and a token beginning a1b2c3d4e5f6 give
        // "D-IO-2026-a1b2c3d4e5f6". The id follows from the request, not from the row number.
        oId = QStringLiteral("%1-IO-%2-%3").arg(r[0], ctx.posGod, requestId.left(12));
        // The payload was read when it was sent, so its date reads.
        const std::optional<QDate> issuedDate = zevaReadDate(text(payload, "datum_izdavanja"));
        const QString issued = issuedDate ? issuedDate->toString(Qt::ISODate) : QString();
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // `auto` is cast because as text "9" would sort above "10". An empty register starts at 1.
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM zeva")).toLongLong();
        const QString tip = typeCode(payload.value(QStringLiteral("tip_otpremnice")).toString()) == u"Int" ? QStringLiteral("I")
                                                                                                          : QStringLiteral("E");
        // The issue date is joined to the clock time of the stamp, whose tail from index 10 begins
        // with the space: 2026-01-14 and a stamp of 2026-01-15 11:00:00 store "2026-01-14
        // 11:00:00". With no issue date the stamp's own day is used.
        db.execute(QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd, dt_sot,"
                                  " dt_pot, o_stat, p_stat, tip, sifoj, oper, dt_last, dtime, _rev)"
                                  " VALUES(?,?,'IO',?,?,'',?,'',?,?,?,'','','1','','',?,?,?,?,?)"),
                   {QString::number(next), r[0], tip, oId, r[1], text(primalac, "naziv"), text(primalac, "pib"),
                    (issued.isEmpty() ? stamp.left(10) : issued) + stamp.mid(10), text(otprema, "sifra_objekta"),
                    ctx.operId, stamp, stamp, ServerState::nextRevision(db)});
        // Takes the same number as the row just inserted, since the detail tables are keyed by
        // `auto`.
        keepZevaSentNote(db, QString::number(next), payload);
        db.execute(QStringLiteral("UPDATE _zeva_sends SET o_id = ? WHERE request_id = ?"), {oId, requestId});
        // Sent and in the register, the note is no longer prepared.
        db.execute(QStringLiteral("DELETE FROM _zeva_drafts WHERE file_name = ?"), {draftFileName(r[1])});
    }
    tx.commit();
    return Reply::ok({{"status", "FOUND"},
                      {"request_id", requestId},
                      {"found_role", "IO"},
                      {"sef_status", "Sent"},
                      {"o_id", oId},
                      {"p_id", ""},
                      {"rows_count", 1},
                      {"saved_rows", 1}});
}

// Changes nothing, so it asks only for the module right and not for a writable year. It uses the
// same test as a send, so the form can learn beforehand how the recipient would be judged. The
// answer is given under two keys with one value.
Reply companyStatus(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
    const QString pib = ctx.query(QStringLiteral("VatIdentifier")).trimmed();
    const bool registered = isRegistered(ctx.firmDb(), pib);
    return Reply::ok({{"pib", pib}, {"registered", registered}, {"is_registered", registered}});
}

// A draft is named by the server; a client's name is looked up, never used as a path.
QString draftName(RequestContext& ctx)
{
    // Letters, digits, underscore, point and hyphen, up to 120 characters; a slash or a space is
    // refused. Two points in a row need the separate test, since the pattern allows them.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,120}$"));
    const QString name = ctx.query(QStringLiteral("filename")).trimmed();
    if (!plain.match(name).hasMatch() || name.contains(QStringLiteral("..")))
        throw HttpError(400, QStringLiteral("Neispravan naziv pripremljene otpremnice."));
    return name;
}

Reply listDrafts(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
    sql::Database& db = ctx.firmDb();
    ensureSendTables(db);
    // `saved` is text with the year first and fixed widths, so sorting it as text is sorting by
    // time; the file name settles equal stamps. The XML is not fetched for the list.
    QJsonArray drafts;
    for (const QStringList& r : db.query(QStringLiteral("SELECT file_name, broj, saved, oper FROM _zeva_drafts ORDER BY saved DESC, file_name")))
        drafts.append(QJsonObject{{"filename", r[0]}, {"broj", r[1]}, {"saved", r[2]}, {"oper", r[3]}});
    return Reply::ok({{"drafts", drafts}});
}

Reply draftFile(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
    sql::Database& db = ctx.firmDb();
    ensureSendTables(db);
    // draftName runs while the arguments are made, so a malformed name is answered with 400 before
    // any query, and a well-formed but unknown one with 404 below.
    const auto rows = db.query(QStringLiteral("SELECT xml FROM _zeva_drafts WHERE file_name = ?"), {draftName(ctx)});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Pripremljena otpremnica nije pronađena."));
    // The stored text is turned back into UTF-8, the encoding its own XML declaration names.
    return Reply::raw(200, rows[0][0].toUtf8(), "application/xml; charset=utf-8");
}

Reply deleteDraft(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    sql::Database& db = ctx.firmDb();
    ensureSendTables(db);
    // Removes the prepared copy only. A send in progress keeps its reserved number and its
    // payload, and can still reach the register. The count of deleted rows tells a missing draft
    // from a removed one.
    if (db.execute(QStringLiteral("DELETE FROM _zeva_drafts WHERE file_name = ?"), {draftName(ctx)}) == 0)
        throw HttpError(404, QStringLiteral("Pripremljena otpremnica nije pronađena."));
    return Reply::ok();
}

} // namespace

ZUV_SERVER_ROUTES(zeva_send)
{
    routes.get(QStringLiteral("/zeva/drafts"), Access::Firm, listDrafts);
    routes.get(QStringLiteral("/zeva/drafts/file"), Access::Firm, draftFile);
    // The draft is named by the `filename` query parameter here too, as for reading it, not by a
    // body.
    routes.del(QStringLiteral("/zeva/drafts"), Access::Firm, deleteDraft);
    // The body of this request carries the attachments as Base64, four characters for three bytes,
    // so 12 MiB of files already make 16 MiB of text.
    routes.post(QStringLiteral("/zeva/send-form"), Access::Firm, sendForm, {Lane::Quick, mebibytes(16)});
    routes.post(QStringLiteral("/zeva/check-send-status"), Access::Firm, checkSendStatus);
    routes.get(QStringLiteral("/zeva/company-status"), Access::Firm, companyStatus);
}
