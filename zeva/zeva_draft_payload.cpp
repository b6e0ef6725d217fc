/*
 * Reads the XML of a despatch advice with pugixml and turns it into the JSON form an editor can
 * open, or finds the warehouse it belongs to. Both public readers check the size before parsing
 * and the depth before walking the tree, because the search helpers recurse as deep as the
 * document does. For the form, formFromUbl collects what the elements say, and a marker comment
 * holding the form as base64 JSON is laid over it. For the warehouse the order is the reverse in
 * effort: the marker is tried first, and the despatch address only when it gives nothing.
 */
#include "zeva/zeva_draft_payload.h"

#include "platform/zuv_xml_depth.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <functional>

namespace zuv {

namespace {

// Elements by their local name in any letter case, as a draft written by another program names them.
bool named(pugi::xml_node n, const char* name)
{
    // Null nodes, comments and text are not elements, so callers may pass any node without
    // checking it.
    if (n.type() != pugi::node_element)
        return false;
    // The last part after a colon is compared, so "cac:Party", "PARTY" and "x:party" all match
    // "Party".
    const QString local = QString::fromUtf8(n.name()).section(u':', -1);
    return local.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Looks one level down and takes the first match in document order. A null node has no children
// and gives a null node back, which lets lookups be chained without checks.
pugi::xml_node child(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node c : n.children()) {
        if (named(c, name))
            return c;
    }
    return {};
}

// Searches depth first, so everything inside one child comes before the next child. If a node
// holds a Party with an ID, followed by an ID of its own, this finds the Party's ID, while child
// finds the node's own. The node itself is never tested.
pugi::xml_node descendant(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node c : n.children()) {
        if (named(c, name))
            return c;
        if (pugi::xml_node d = descendant(c, name))
            return d;
    }
    return {};
}

// The nearer element wins even when one of the same name stands earlier but deeper in the
// document.
pugi::xml_node childElseDescendant(pugi::xml_node n, const char* name)
{
    pugi::xml_node c = child(n, name);
    return c ? c : descendant(n, name);
}

// Takes the first text directly inside the element, not that of its children; a null node gives an
// empty string.
QString textOf(pugi::xml_node n)
{
    return n ? QString::fromUtf8(n.child_value()).trimmed() : QString();
}

// Each step settles on the first match and does not go back: if the first PartyTaxScheme has no
// CompanyID, a second one is not tried. A step not found ends in an empty string.
QString textAt(pugi::xml_node n, std::initializer_list<const char*> path)
{
    for (const char* step : path) {
        if (!n)
            return {};
        n = child(n, step);
    }
    return textOf(n);
}

// An attribute that is absent and one that is blank both come back empty.
QString attributeOf(pugi::xml_node n, const char* name)
{
    for (pugi::xml_attribute a : n.attributes()) {
        if (QString::fromUtf8(a.name()).section(u':', -1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(a.value()).trimmed();
    }
    return {};
}

// Cuts hours and minutes by position, without converting the time zone: "2026-03-05T14:30:00"
// gives the five characters from position 11, "14:30", and "14:30:00+01:00" its first five. Text
// too short or without a colon, such as "1430", gives nothing.
QString timeToSr(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 16 && (t.contains(u'T') || t.contains(u' ')))
        return t.mid(11, 5);
    if (t.size() >= 5 && t.contains(u':'))
        return t.left(5);
    return {};
}

// Letter case is ignored for the lookup, so "kgm" gives "kg"; a code not in the table comes back
// trimmed but otherwise as written.
QString unitToUi(const QString& code)
{
    static const QHash<QString, QString> units{{"KGM", "kg"}, {"GRM", "g"}, {"TNE", "t"}, {"MTQ", "m3"},
                                               {"LTR", "l"},  {"H87", "kom"}, {"MTR", "m"}};
    return units.value(code.trimmed().toUpper(), code.trimmed());
}

// Everything outside the list is false, the empty string included, so a caller who must tell "no"
// from "not stated" has to check for empty first.
bool truthText(const QString& text)
{
    static const QStringList truths{"true", "1", "yes", "da"};
    return truths.contains(text.trimmed().toLower());
}

// The codes 1 to 5 are places in the list, so its order must not change: "2" gives modes[1],
// "Prevoznik". The length check keeps forms such as "02" or "+2" from counting as codes; these,
// "6" and plain words pass through trimmed.
QString shipmentMethodToUi(const QString& code)
{
    static const QStringList modes{"Sopstveni prevoz", "Prevoznik", "Prevoz primaoca", "Licno preuzimanje", "Licna dostava"};
    bool number = false;
    const int at = code.trimmed().toInt(&number);
    return number && at >= 1 && at <= modes.size() && code.trimmed().size() == 1 ? modes[at - 1] : code.trimmed();
}

// A blank name becomes "bez_broja"; characters a file name cannot hold and blanks become one "_".
QString safeFilePart(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("bez_broja");
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\s]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    // The second replacement joins underscores that were already in the text with the new ones: "a
    // _b" becomes "a__b", then "a_b".
    QString out = QString(t).replace(unsafe, QStringLiteral("_")).replace(underscores, QStringLiteral("_"));
    // Underscores left at the ends are dropped, so "/report/" ends as "report".
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    return out;
}

// Skipping empty values keeps two rules: a missing key means the document said nothing, and a
// later put with an empty value leaves an earlier one standing. The overrides in readTransport and
// formFromUbl rest on the second.
void put(QJsonObject& o, const char* key, const QString& value)
{
    if (!value.isEmpty())
        o.insert(QLatin1String(key), value);
}

// The registered name is used only when the party has no PartyName.
QString partyName(pugi::xml_node party)
{
    const QString name = textAt(party, {"PartyName", "Name"});
    return name.isEmpty() ? textAt(party, {"PartyLegalEntity", "RegistrationName"}) : name;
}

// The order is the priority. The legal entity's CompanyID comes last; for a carrier, readTransport
// reads that same element as "maticni_broj".
QString partyPib(pugi::xml_node party)
{
    for (const auto& path : {std::initializer_list<const char*>{"EndpointID"}, {"PartyTaxScheme", "CompanyID"}, {"PartyLegalEntity", "CompanyID"}}) {
        if (const QString pib = textAt(party, path); !pib.isEmpty())
            return pib;
    }
    return {};
}

QJsonObject partyFromUbl(pugi::xml_node element)
{
    QJsonObject p;
    if (!element)
        return p;
    pugi::xml_node party = child(element, "Party");
    // Some documents put the details straight into the supplier or customer element; it then
    // serves as the party itself.
    if (!party)
        party = element;
    const QString name = partyName(party);
    QString pib = partyPib(party);
    // The country prefix is cut off, so "RS123456789" is stored as "123456789".
    if (pib.startsWith(QStringLiteral("RS")))
        pib = pib.mid(2);
    put(p, "naziv", name);
    // The street is stored under both "adresa" and "ulica".
    put(p, "adresa", textAt(party, {"PostalAddress", "StreetName"}));
    put(p, "ulica", textAt(party, {"PostalAddress", "StreetName"}));
    put(p, "mesto", textAt(party, {"PostalAddress", "CityName"}));
    put(p, "postanski_broj", textAt(party, {"PostalAddress", "PostalZone"}));
    put(p, "pib", pib);
    put(p, "kontakt", textAt(party, {"Contact", "Name"}));
    put(p, "telefon", textAt(party, {"Contact", "Telephone"}));
    put(p, "email", textAt(party, {"Contact", "ElectronicMail"}));
    return p;
}

QJsonObject addressFromUbl(pugi::xml_node a)
{
    QJsonObject o;
    if (!a)
        return o;
    put(o, "ulica", textAt(a, {"StreetName"}));
    const QString number = textAt(a, {"BuildingNumber"});
    // Without a BuildingNumber the free address line takes its place.
    put(o, "broj", number.isEmpty() ? textAt(a, {"AddressLine", "Line"}) : number);
    put(o, "mesto", textAt(a, {"CityName"}));
    put(o, "postanski_broj", textAt(a, {"PostalZone"}));
    // The same ID of the despatch address is what zevaDraftWarehouse falls back to.
    put(o, "sifra_objekta", textAt(a, {"ID"}));
    return o;
}

// The carrier, the vehicle with its driver, and the person who takes or brings the goods; each is
// looked for on the shipment, then on its stage, then anywhere below the shipment.
void readTransport(QJsonObject& f, pugi::xml_node shipment, pugi::xml_node stage)
{
    // The stage may be a null node. The last resort is a search of the whole shipment, so an
    // element in an unexpected place is still found, but only when the two usual places lack it.
    const auto find = [&](const char* name) {
        pugi::xml_node n = child(shipment, name);
        if (!n && stage)
            n = child(stage, name);
        return n ? n : descendant(shipment, name);
    };
    if (pugi::xml_node carrier = find("CarrierParty")) {
        const QString pib = partyPib(carrier);
        QJsonObject p;
        put(p, "naziv", partyName(carrier));
        put(p, "adresa", textAt(carrier, {"PostalAddress", "StreetName"}));
        put(p, "grad", textAt(carrier, {"PostalAddress", "CityName"}));
        put(p, "pib", pib);
        put(p, "maticni_broj", textAt(carrier, {"PartyLegalEntity", "CompanyID"}));
        // An element without usable content leaves no "prevoznik" key, so the form does not get an
        // empty carrier.
        if (!p.isEmpty())
            f.insert(QStringLiteral("prevoznik"), p);
    }
    // Filled from up to three places below and inserted only at the end, once the later ones have
    // had their say.
    QJsonObject vozac;
    if (pugi::xml_node means = find("TransportMeans")) {
        if (const QString plate = textAt(means, {"RoadTransport", "LicensePlateID"}); !plate.isEmpty())
            f.insert(QStringLiteral("vozilo"), QJsonObject{{"registracija", plate}});
        if (pugi::xml_node driver = child(means, "DriverPerson")) {
            put(vozac, "email", textAt(driver, {"ID"}));
            put(vozac, "ime", textAt(driver, {"FirstName"}));
            put(vozac, "prezime", textAt(driver, {"FamilyName"}));
            put(vozac, "telefon", textAt(driver, {"Telephone"}));
            put(vozac, "vozacka_dozvola", textAt(driver, {"IdentityDocumentReference", "ID"}));
        }
    }
    // A plate or a driver written straight on the stage, as this server writes them.
    if (!f.contains(QStringLiteral("vozilo"))) {
        // Runs only when the transport means gave no plate, so a plate found there is never
        // replaced.
        if (pugi::xml_node plate = descendant(shipment, "LicensePlateID"))
            f.insert(QStringLiteral("vozilo"), QJsonObject{{"registracija", textOf(plate)}});
    }
    // Used only when the transport means gave nothing at all about a driver; a driver with just a
    // telephone there keeps this search from running.
    if (vozac.isEmpty()) {
        if (pugi::xml_node driver = descendant(shipment, "DriverPerson")) {
            put(vozac, "ime", textAt(driver, {"FirstName"}));
            put(vozac, "prezime", textAt(driver, {"FamilyName"}));
        }
    }
    // The person of a personal pickup or delivery comes after the driver: its values win.
    if (pugi::xml_node person = stage ? childElseDescendant(stage, "MasterPerson") : pugi::xml_node()) {
        // Because put skips empty values, only what the person really has replaces the driver's: a
        // person with a name but no Contact keeps the driver's telephone and email.
        put(vozac, "ime", textAt(person, {"FirstName"}));
        put(vozac, "prezime", textAt(person, {"FamilyName"}));
        if (pugi::xml_node contact = childElseDescendant(person, "Contact")) {
            put(vozac, "telefon", textAt(contact, {"Telephone"}));
            put(vozac, "email", textAt(contact, {"ElectronicMail"}));
        }
        if (const QString card = textAt(person, {"IdentityDocumentReference", "ID"}); !card.isEmpty()) {
            vozac.insert(QStringLiteral("broj_licne_karte"), card);
            // The card number also fills an empty licence field, but does not replace a licence
            // already read.
            if (vozac.value(QStringLiteral("vozacka_dozvola")).toString().isEmpty())
                vozac.insert(QStringLiteral("vozacka_dozvola"), card);
        }
    }
    if (!vozac.isEmpty())
        f.insert(QStringLiteral("vozac"), vozac);
}

// The attachments a document carries in itself, named as the form names them.
QJsonArray embeddedAttachments(pugi::xml_node root)
{
    QJsonArray out;
    int count = 0;
    for (pugi::xml_node ref : root.children()) {
        if (!named(ref, "AdditionalDocumentReference"))
            continue;
        // A reference without an Attachment gives a null node, whose search is null again, so one
        // check covers both cases.
        pugi::xml_node object = descendant(descendant(ref, "Attachment"), "EmbeddedDocumentBinaryObject");
        if (!object)
            continue;
        // Counted before the content is examined, so skipped attachments use up a number: if the
        // first one cannot be decoded and the second has no name, the second becomes
        // "prilog_2.pdf".
        ++count;
        QString name = attributeOf(object, "filename");
        if (name.isEmpty())
            name = textAt(ref, {"ID"});
        if (name.isEmpty())
            name = QStringLiteral("prilog_%1.pdf").arg(count);
        // The name always ends in ".pdf", whatever the type: "scan 1.png" becomes
        // "scan_1.png.pdf".
        QString file = safeFilePart(name);
        if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            file += QStringLiteral(".pdf");
        // Base64 in XML is often broken into lines; the strict decoding below would stop at the
        // white space.
        const QString content = QString::fromLatin1(object.child_value()).remove(QRegularExpression(QStringLiteral("\\s")));
        if (content.isEmpty())
            continue;
        // With this option a wrong character makes the whole result fail, so a damaged attachment
        // is left out instead of being kept in part.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        const QString mime = attributeOf(object, "mimeCode");
        // Encoded again from the decoded bytes, so the form holds the content as one unbroken
        // line.
        out.append(QJsonObject{{"naziv", file}, {"mime", mime.isEmpty() ? QStringLiteral("application/pdf") : mime},
                               {"base64", QString::fromLatin1(decoded.decoded.toBase64())}});
    }
    return out;
}

// The form as the UBL elements of a despatch advice give it; only what the document holds.
QJsonObject formFromUbl(pugi::xml_node root)
{
    QJsonObject f;
    put(f, "broj_otpremnice", textAt(root, {"ID"}));
    put(f, "datum_izdavanja", zevaXmlDateToSr(textAt(root, {"IssueDate"})));
    put(f, "napomena_na_dokumentu", textAt(root, {"Note"}));
    // Written only when the indicator is present, so a stated "false" can be told from no
    // statement.
    if (const QString returnable = textAt(root, {"ReturnabilityIndicator"}); !returnable.isEmpty())
        f.insert(QStringLiteral("povrat_robe"), truthText(returnable));
    // Both the short codes and words beginning with "intern" or "ekstern" are understood, in any
    // letter case; another value leaves the key out.
    const QString kind = textAt(root, {"DespatchAdviceTypeCode"}).toLower();
    if (kind == u"int" || kind.startsWith(u"intern"))
        f.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Interna"));
    else if (kind == u"ext" || kind.startsWith(u"ekstern"))
        f.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Eksterna"));
    // The general references are read first; the loop below may replace the contract's and
    // framework agreement's numbers with those whose DocumentType names them.
    put(f, "broj_narudzbenice", textAt(childElseDescendant(root, "OrderReference"), {"ID"}));
    put(f, "broj_ugovora", textAt(childElseDescendant(root, "ContractDocumentReference"), {"ID"}));
    put(f, "broj_okvirnog_sporazuma", textAt(childElseDescendant(root, "OriginatorDocumentReference"), {"ID"}));
    // The references this server writes name their kind.
    for (pugi::xml_node ref : root.children()) {
        if (!named(ref, "AdditionalDocumentReference"))
            continue;
        const QString type = textAt(ref, {"DocumentType"});
        if (type == u"Ugovor")
            put(f, "broj_ugovora", textAt(ref, {"ID"}));
        else if (type == u"Okvirni sporazum")
            put(f, "broj_okvirnog_sporazuma", textAt(ref, {"ID"}));
    }
    const QJsonObject sender = partyFromUbl(childElseDescendant(root, "DespatchSupplierParty"));
    const QJsonObject recipient = partyFromUbl(childElseDescendant(root, "DeliveryCustomerParty"));
    if (!sender.isEmpty())
        f.insert(QStringLiteral("posiljalac"), sender);
    if (!recipient.isEmpty())
        f.insert(QStringLiteral("primalac"), recipient);
    if (pugi::xml_node shipment = childElseDescendant(root, "Shipment")) {
        // Inserted without put, so an element that is present but empty still gives its key, with
        // an empty value.
        if (pugi::xml_node n = child(shipment, "TotalTransportHandlingUnitQuantity"))
            f.insert(QStringLiteral("broj_paketa"), textOf(n));
        if (pugi::xml_node n = child(shipment, "GrossWeightMeasure")) {
            f.insert(QStringLiteral("tezina_bruto"), textOf(n));
            f.insert(QStringLiteral("jm_tezine"), unitToUi(attributeOf(n, "unitCode")));
        }
        if (pugi::xml_node n = child(shipment, "GrossVolumeMeasure")) {
            f.insert(QStringLiteral("zapremina_bruto"), textOf(n));
            f.insert(QStringLiteral("jm_zapremine"), unitToUi(attributeOf(n, "unitCode")));
        }
        if (pugi::xml_node consignment = child(shipment, "Consignment")) {
            // The key is set only for "true"; otherwise it is absent, not false.
            if (textAt(consignment, {"HazardousRiskIndicator"}).toLower() == u"true")
                f.insert(QStringLiteral("opasne_materije"), true);
            put(f, "opasne_materije_naziv", textAt(consignment, {"SummaryDescription"}));
            put(f, "opasne_materije_opis", textAt(consignment, {"Remarks"}));
            put(f, "opasne_materije_komentar", textAt(consignment, {"HandlingInstructions"}));
        }
        pugi::xml_node stage = childElseDescendant(shipment, "ShipmentStage");
        // Without a stage these lookups give empty text and put writes nothing.
        put(f, "mesto_utovara", textAt(stage, {"LoadingPortLocation", "Description"}));
        put(f, "mesto_isporuke", textAt(stage, {"UnloadingPortLocation", "Description"}));
        // Searched from the root, not the shipment, so it is found wherever the document places
        // it, though only when there is a shipment at all.
        if (const QString mode = shipmentMethodToUi(textOf(descendant(root, "ShipmentMethodType"))); !mode.isEmpty())
            f.insert(QStringLiteral("nacin_otpreme"), mode);
        readTransport(f, shipment, stage);
        if (pugi::xml_node delivery = child(shipment, "Delivery")) {
            const QString instructions = textAt(delivery, {"DeliveryInstructions"});
            // The instructions on the delivery go before those on the shipment.
            put(f, "napomena_o_isporuci", instructions.isEmpty() ? textAt(shipment, {"DeliveryInstructions"}) : instructions);
            const QJsonObject destination = addressFromUbl(childElseDescendant(delivery, "DeliveryAddress"));
            if (!destination.isEmpty())
                f.insert(QStringLiteral("odrediste"), destination);
            if (pugi::xml_node despatch = childElseDescendant(delivery, "Despatch")) {
                put(f, "stvarni_datum_otpreme", zevaXmlDateToSr(textAt(despatch, {"ActualDespatchDate"})));
                put(f, "stvarno_vreme_otpreme", timeToSr(textAt(despatch, {"ActualDespatchTime"})));
                put(f, "planirani_datum_pocetka", zevaXmlDateToSr(textAt(despatch, {"EstimatedDespatchDate"})));
                put(f, "planirano_vreme_pocetka", timeToSr(textAt(despatch, {"EstimatedDespatchTime"})));
                pugi::xml_node from = childElseDescendant(despatch, "DespatchAddress");
                // A plain Address stands in only when there is no DespatchAddress at any depth
                // below the despatch.
                const QJsonObject origin = addressFromUbl(from ? from : childElseDescendant(despatch, "Address"));
                if (!origin.isEmpty())
                    f.insert(QStringLiteral("otprema"), origin);
            }
            if (pugi::xml_node period = child(delivery, "EstimatedDeliveryPeriod")) {
                const QString end = textAt(period, {"EndDate"});
                const QString endTime = textAt(period, {"EndTime"});
                // The planned end is wanted; a period that states only its start gives that.
                put(f, "planirani_datum_zavrsetka", zevaXmlDateToSr(end.isEmpty() ? textAt(period, {"StartDate"}) : end));
                put(f, "planirano_vreme_zavrsetka", timeToSr(endTime.isEmpty() ? textAt(period, {"StartTime"}) : endTime));
            }
        }
    }
    QJsonArray roba;
    for (pugi::xml_node line : root.children()) {
        if (!named(line, "DespatchLine"))
            continue;
        pugi::xml_node item = child(line, "Item");
        // These four keys are always there, even when empty, unlike those written with put.
        QJsonObject r{{"sifra", textAt(item, {"SellersItemIdentification", "ID"})}, {"naziv", textAt(item, {"Name"})},
                      {"barkod", textAt(item, {"StandardItemIdentification", "ID"})},
                      {"sifra_kupca", textAt(item, {"BuyersItemIdentification", "ID"})}};
        if (pugi::xml_node q = child(line, "DeliveredQuantity")) {
            // The quantity stays text exactly as the document writes it; nothing is rounded or
            // checked to be a number.
            r.insert(QStringLiteral("kolicina"), textOf(q));
            r.insert(QStringLiteral("jm"), unitToUi(attributeOf(q, "unitCode")));
        }
        QJsonObject extra;
        // A line without an Item is searched for properties itself.
        for (pugi::xml_node property : (item ? item : line).children()) {
            if (!named(property, "AdditionalItemProperty"))
                continue;
            const QString key = textAt(property, {"Name"});
            const QString value = textAt(property, {"Value"});
            // Three known names become keys of the line, in lower case. Others go to extra with
            // their letter case kept, a repeated name keeping its last value; those without a name
            // are dropped.
            if (QStringList{"akcizna_kategorija", "tip_pakovanja_gramaza", "sifra_robne_marke"}.contains(key.toLower()))
                r.insert(key.toLower(), value);
            else if (!key.isEmpty())
                extra.insert(key, value);
        }
        // Stored as a string of compact JSON, not as a nested object, so a reader has to parse it
        // again.
        if (!extra.isEmpty())
            r.insert(QStringLiteral("extra_props"), QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)));
        roba.append(r);
    }
    if (!roba.isEmpty())
        f.insert(QStringLiteral("roba"), roba);
    if (const QJsonArray prilozi = embeddedAttachments(root); !prilozi.isEmpty())
        f.insert(QStringLiteral("prilozi"), prilozi);
    return f;
}

} // namespace

// Rearranges by position once the hyphens are in place: "2026-03-05T10:00:00" gives "05" + "03" +
// "2026", that is "05.03.2026". Text of another shape, "5.3.2026" or empty, is returned trimmed
// and otherwise unchanged.
QString zevaXmlDateToSr(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-')
        return t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4);
    return t;
}

// No value means the document is too large, cannot be parsed, is nested too deep or holds nothing
// for the form; the caller cannot tell these apart.
std::optional<QJsonObject> zevaDraftPayload(const QByteArray& xml)
{
    if (xml.size() > kMaxDraftBytes)
        return std::nullopt;
    pugi::xml_document doc;
    // pugixml drops comments by default, so without parse_comments the marker would never be
    // found. The depth check must come before formFromUbl, whose searches recurse.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_comments)
        || !zuvXmlDepthWithin(doc))
        return std::nullopt;
    // The elements give what the document holds; the comment, written with it, gives the form
    // as it was entered and wins where both speak.
    const QJsonObject fromUbl = formFromUbl(doc.document_element());
    // Fills in whole top-level keys only: if the comment's form has "primalac" without an address,
    // the address in the elements is not added, but a missing "primalac" is taken over complete.
    const auto merged = [&fromUbl](QJsonObject form) {
        for (auto it = fromUbl.begin(); it != fromUbl.end(); ++it) {
            if (!form.contains(it.key()))
                form.insert(it.key(), it.value());
        }
        return form;
    };
    // Only comments directly under the root are looked at. One whose content does not decode to a
    // JSON object is passed over, and the first that does decides the result.
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_comment)
            continue;
        const QString text = QString::fromUtf8(node.value()).trimmed();
        if (!text.startsWith(QStringLiteral("ZUV_ZEVA_DRAFT:")))
            continue;
        // The marker "ZUV_ZEVA_DRAFT:" is 15 characters long; the rest is the base64.
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromBase64(text.mid(15).trimmed().toLatin1()));
        if (!json.isObject())
            continue;
        // The attachments' content stands in the document itself, once.
        QJsonObject form = json.object();
        // With no list in the comment, merged may still add the attachments found in the elements.
        if (!form.contains(QStringLiteral("prilozi")))
            return merged(form);
        QJsonArray prilozi;
        for (const QJsonValue& v : form.value(QStringLiteral("prilozi")).toArray()) {
            QJsonObject a = v.toObject();
            // Unlike the helpers above, this matches the prefixed names exactly, letter case
            // included.
            for (pugi::xml_node ref : doc.document_element().children("cac:AdditionalDocumentReference")) {
                // The reference's ID must equal the attachment's name character for character; the
                // first match supplies the content. An attachment with no match stays in the list
                // as the comment gave it.
                if (QString::fromUtf8(ref.child("cbc:ID").text().get()) != a.value(QStringLiteral("naziv")).toString())
                    continue;
                a.insert(QStringLiteral("base64"),
                         QString::fromLatin1(ref.child("cac:Attachment").child("cbc:EmbeddedDocumentBinaryObject").text().get()));
                break;
            }
            prilozi.append(a);
        }
        // Since the form now has this key, merged keeps this list and does not take the one from
        // embeddedAttachments.
        form.insert(QStringLiteral("prilozi"), prilozi);
        return merged(form);
    }
    // A draft without the comment: what its elements say, when they say anything.
    if (fromUbl.isEmpty())
        return std::nullopt;
    return fromUbl;
}

// An empty result stands for every way of not knowing: a document refused, or neither a matching
// marker nor an address with an ID.
QString zevaDraftWarehouse(const QByteArray& xml, const QString& firmId, const QString& year)
{
    if (xml.size() > kMaxDraftBytes)
        return {};
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_comments)
        || !zuvXmlDepthWithin(doc))
        return {};
    const pugi::xml_node root = doc.document_element();
    // A blank year means the current one by this computer's clock.
    const QString wantedYear = year.trimmed().isEmpty() ? QString::number(QDate::currentDate().year()) : year.trimmed();
    // The marker written by the server names the source document; it speaks only for this firm and year.
    QString fromMarker;
    // Held in a std::function so that it can call itself. It looks for markers at every depth,
    // where zevaDraftPayload looks only directly under the root, and the check at the top of the
    // loop ends all levels once one is found.
    const std::function<void(pugi::xml_node)> scan = [&](pugi::xml_node n) {
        for (pugi::xml_node c : n.children()) {
            if (!fromMarker.isEmpty())
                return;
            if (c.type() == pugi::node_comment) {
                const QString text = QString::fromUtf8(c.value()).trimmed();
                if (!text.startsWith(QStringLiteral("ZUV_ZEVA_DRAFT:")))
                    continue;
                const QJsonObject marker =
                    QJsonDocument::fromJson(QByteArray::fromBase64(text.mid(15).trimmed().toLatin1())).object();
                const QJsonValue source = marker.value(QStringLiteral("source_document"));
                if (!source.isObject())
                    continue;
                const QJsonObject sourceDocument = source.toObject();
                // Both sides are compared as text, so a firm stored as the number 7 or as "7"
                // matches "7". A marker for another firm or year is ignored and the scan goes on.
                if (sourceDocument.value(QStringLiteral("firm_id")).toVariant().toString() == firmId
                    && sourceDocument.value(QStringLiteral("pos_god")).toVariant().toString() == wantedYear)
                    fromMarker = sourceDocument.value(QStringLiteral("SIFOJ")).toVariant().toString().trimmed();
            } else if (c.type() == pugi::node_element) {
                scan(c);
            }
        }
    };
    scan(root);
    if (!fromMarker.isEmpty())
        return fromMarker;
    // Each lookup accepts a null node, so a document without a shipment falls through to an empty
    // result without further checks.
    const pugi::xml_node delivery = childElseDescendant(descendant(root, "Shipment"), "Delivery");
    const pugi::xml_node despatch = childElseDescendant(delivery, "Despatch");
    // Direct children go before deeper ones, whatever their name: an Address directly under the
    // despatch is taken before a DespatchAddress nested further down.
    pugi::xml_node address = child(despatch, "DespatchAddress");
    if (!address)
        address = child(despatch, "Address");
    if (!address)
        address = descendant(despatch, "DespatchAddress");
    if (!address)
        address = descendant(despatch, "Address");
    // Only an ID directly under the chosen address counts; if it has none, the other candidates
    // are not tried.
    return textOf(child(address, "ID"));
}

} // namespace zuv
