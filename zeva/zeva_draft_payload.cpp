#include "zeva/zeva_draft_payload.h"

#include "platform/zuv_xml_depth.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <pugixml.hpp>

namespace zuv {

namespace {

// Elements by their local name in any letter case, as a draft written by another program names them.
bool named(pugi::xml_node n, const char* name)
{
    if (n.type() != pugi::node_element)
        return false;
    const QString local = QString::fromUtf8(n.name()).section(u':', -1);
    return local.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

pugi::xml_node child(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node c : n.children()) {
        if (named(c, name))
            return c;
    }
    return {};
}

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

pugi::xml_node childElseDescendant(pugi::xml_node n, const char* name)
{
    pugi::xml_node c = child(n, name);
    return c ? c : descendant(n, name);
}

QString textOf(pugi::xml_node n)
{
    return n ? QString::fromUtf8(n.child_value()).trimmed() : QString();
}

QString textAt(pugi::xml_node n, std::initializer_list<const char*> path)
{
    for (const char* step : path) {
        if (!n)
            return {};
        n = child(n, step);
    }
    return textOf(n);
}

QString attributeOf(pugi::xml_node n, const char* name)
{
    for (pugi::xml_attribute a : n.attributes()) {
        if (QString::fromUtf8(a.name()).section(u':', -1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(a.value()).trimmed();
    }
    return {};
}

// 2025-03-05 (and what follows it) as the form's 05.03.2025; other texts as they are.
QString dateToSr(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-')
        return t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4);
    return t;
}

QString timeToSr(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 16 && (t.contains(u'T') || t.contains(u' ')))
        return t.mid(11, 5);
    if (t.size() >= 5 && t.contains(u':'))
        return t.left(5);
    return {};
}

QString unitToUi(const QString& code)
{
    static const QHash<QString, QString> units{{"KGM", "kg"}, {"GRM", "g"}, {"TNE", "t"}, {"MTQ", "m3"},
                                               {"LTR", "l"},  {"H87", "kom"}, {"MTR", "m"}};
    return units.value(code.trimmed().toUpper(), code.trimmed());
}

void put(QJsonObject& o, const char* key, const QString& value)
{
    if (!value.isEmpty())
        o.insert(QLatin1String(key), value);
}

QJsonObject partyFromUbl(pugi::xml_node element)
{
    QJsonObject p;
    if (!element)
        return p;
    pugi::xml_node party = child(element, "Party");
    if (!party)
        party = element;
    QString name = textAt(party, {"PartyName", "Name"});
    if (name.isEmpty())
        name = textAt(party, {"PartyLegalEntity", "RegistrationName"});
    QString pib = textAt(party, {"EndpointID"});
    if (pib.isEmpty())
        pib = textAt(party, {"PartyTaxScheme", "CompanyID"});
    if (pib.isEmpty())
        pib = textAt(party, {"PartyLegalEntity", "CompanyID"});
    if (pib.startsWith(QStringLiteral("RS")))
        pib = pib.mid(2);
    put(p, "naziv", name);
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
    put(o, "broj", number.isEmpty() ? textAt(a, {"AddressLine", "Line"}) : number);
    put(o, "mesto", textAt(a, {"CityName"}));
    put(o, "postanski_broj", textAt(a, {"PostalZone"}));
    put(o, "sifra_objekta", textAt(a, {"ID"}));
    return o;
}

// The form as the UBL elements of a despatch advice give it; only what the document holds.
QJsonObject formFromUbl(pugi::xml_node root)
{
    QJsonObject f;
    put(f, "broj_otpremnice", textAt(root, {"ID"}));
    put(f, "datum_izdavanja", dateToSr(textAt(root, {"IssueDate"})));
    put(f, "napomena_na_dokumentu", textAt(root, {"Note"}));
    const QString kind = textAt(root, {"DespatchAdviceTypeCode"}).toLower();
    if (kind == u"int" || kind.startsWith(u"intern"))
        f.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Interna"));
    else if (kind == u"ext" || kind.startsWith(u"ekstern"))
        f.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Eksterna"));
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
            if (textAt(consignment, {"HazardousRiskIndicator"}).toLower() == u"true")
                f.insert(QStringLiteral("opasne_materije"), true);
            put(f, "opasne_materije_naziv", textAt(consignment, {"SummaryDescription"}));
            put(f, "opasne_materije_opis", textAt(consignment, {"Remarks"}));
            put(f, "opasne_materije_komentar", textAt(consignment, {"HandlingInstructions"}));
        }
        pugi::xml_node stage = childElseDescendant(shipment, "ShipmentStage");
        put(f, "mesto_utovara", textAt(stage, {"LoadingPortLocation", "Description"}));
        put(f, "mesto_isporuke", textAt(stage, {"UnloadingPortLocation", "Description"}));
        if (pugi::xml_node plate = descendant(shipment, "LicensePlateID"))
            f.insert(QStringLiteral("vozilo"), QJsonObject{{"registracija", textOf(plate)}});
        if (pugi::xml_node driver = descendant(shipment, "DriverPerson")) {
            QJsonObject v;
            put(v, "ime", textAt(driver, {"FirstName"}));
            put(v, "prezime", textAt(driver, {"FamilyName"}));
            f.insert(QStringLiteral("vozac"), v);
        }
        if (pugi::xml_node delivery = child(shipment, "Delivery")) {
            const QString instructions = textAt(delivery, {"DeliveryInstructions"});
            put(f, "napomena_o_isporuci", instructions.isEmpty() ? textAt(shipment, {"DeliveryInstructions"}) : instructions);
            const QJsonObject destination = addressFromUbl(childElseDescendant(delivery, "DeliveryAddress"));
            if (!destination.isEmpty())
                f.insert(QStringLiteral("odrediste"), destination);
            if (pugi::xml_node despatch = childElseDescendant(delivery, "Despatch")) {
                put(f, "stvarni_datum_otpreme", dateToSr(textAt(despatch, {"ActualDespatchDate"})));
                put(f, "stvarno_vreme_otpreme", timeToSr(textAt(despatch, {"ActualDespatchTime"})));
                put(f, "planirani_datum_pocetka", dateToSr(textAt(despatch, {"EstimatedDespatchDate"})));
                put(f, "planirano_vreme_pocetka", timeToSr(textAt(despatch, {"EstimatedDespatchTime"})));
                pugi::xml_node from = childElseDescendant(despatch, "DespatchAddress");
                const QJsonObject origin = addressFromUbl(from ? from : childElseDescendant(despatch, "Address"));
                if (!origin.isEmpty())
                    f.insert(QStringLiteral("otprema"), origin);
            }
            if (pugi::xml_node period = child(delivery, "EstimatedDeliveryPeriod")) {
                const QString end = textAt(period, {"EndDate"});
                const QString endTime = textAt(period, {"EndTime"});
                put(f, "planirani_datum_zavrsetka", dateToSr(end.isEmpty() ? textAt(period, {"StartDate"}) : end));
                put(f, "planirano_vreme_zavrsetka", timeToSr(endTime.isEmpty() ? textAt(period, {"StartTime"}) : endTime));
            }
        }
    }
    QJsonArray roba;
    for (pugi::xml_node line : root.children()) {
        if (!named(line, "DespatchLine"))
            continue;
        pugi::xml_node item = child(line, "Item");
        QJsonObject r{{"sifra", textAt(item, {"SellersItemIdentification", "ID"})}, {"naziv", textAt(item, {"Name"})},
                      {"barkod", textAt(item, {"StandardItemIdentification", "ID"})},
                      {"sifra_kupca", textAt(item, {"BuyersItemIdentification", "ID"})}};
        if (pugi::xml_node q = child(line, "DeliveredQuantity")) {
            r.insert(QStringLiteral("kolicina"), textOf(q));
            r.insert(QStringLiteral("jm"), unitToUi(attributeOf(q, "unitCode")));
        }
        QJsonObject extra;
        for (pugi::xml_node property : (item ? item : line).children()) {
            if (!named(property, "AdditionalItemProperty"))
                continue;
            const QString key = textAt(property, {"Name"});
            const QString value = textAt(property, {"Value"});
            if (QStringList{"akcizna_kategorija", "tip_pakovanja_gramaza", "sifra_robne_marke"}.contains(key.toLower()))
                r.insert(key.toLower(), value);
            else if (!key.isEmpty())
                extra.insert(key, value);
        }
        if (!extra.isEmpty())
            r.insert(QStringLiteral("extra_props"), QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)));
        roba.append(r);
    }
    if (!roba.isEmpty())
        f.insert(QStringLiteral("roba"), roba);
    return f;
}

} // namespace

std::optional<QJsonObject> zevaDraftPayload(const QByteArray& xml)
{
    if (xml.size() > kMaxDraftBytes)
        return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_comments)
        || !zuvXmlDepthWithin(doc))
        return std::nullopt;
    // The elements give what the document holds; the comment, written with it, gives the form
    // as it was entered and wins where both speak.
    const QJsonObject fromUbl = formFromUbl(doc.document_element());
    const auto merged = [&fromUbl](QJsonObject form) {
        for (auto it = fromUbl.begin(); it != fromUbl.end(); ++it) {
            if (!form.contains(it.key()))
                form.insert(it.key(), it.value());
        }
        return form;
    };
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_comment)
            continue;
        const QString text = QString::fromUtf8(node.value()).trimmed();
        if (!text.startsWith(QStringLiteral("ZUV_ZEVA_DRAFT:")))
            continue;
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromBase64(text.mid(15).trimmed().toLatin1()));
        if (!json.isObject())
            continue;
        // The attachments' content stands in the document itself, once.
        QJsonObject form = json.object();
        if (!form.contains(QStringLiteral("prilozi")))
            return merged(form);
        QJsonArray prilozi;
        for (const QJsonValue& v : form.value(QStringLiteral("prilozi")).toArray()) {
            QJsonObject a = v.toObject();
            for (pugi::xml_node ref : doc.document_element().children("cac:AdditionalDocumentReference")) {
                if (QString::fromUtf8(ref.child("cbc:ID").text().get()) != a.value(QStringLiteral("naziv")).toString())
                    continue;
                a.insert(QStringLiteral("base64"),
                         QString::fromLatin1(ref.child("cac:Attachment").child("cbc:EmbeddedDocumentBinaryObject").text().get()));
                break;
            }
            prilozi.append(a);
        }
        form.insert(QStringLiteral("prilozi"), prilozi);
        return merged(form);
    }
    // A draft without the comment: what its elements say, when they say anything.
    if (fromUbl.isEmpty())
        return std::nullopt;
    return fromUbl;
}

} // namespace zuv
