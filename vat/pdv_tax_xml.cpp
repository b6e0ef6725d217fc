/*
 * Builds the XML of a VAT return from saved form rows and the submitter's data. pdvTaxXml checks
 * the parameters, collects the amounts of the return positions, sorts the other rows' amounts into
 * POPDV groups, and then joins the text. Bad parameters, a missing return position or an unknown
 * POPDV position raise a ZuvError before output is put together, so a caller gets a whole document
 * or none. Both kinds of rows arrive in one list and are told apart by their position text.
 */
#include "vat/pdv_tax_xml.h"

#include "legacy/interpreter/zuv_error.h"
#include "vat/books/pdv_books.h"

#include <algorithm>
#include <utility>

namespace zuv {

const QString kPdvTaxXmlNamespace = QStringLiteral("urn:poreskauprava.gov.rs:zim");

// This order is also the order of the return's amounts in the XML, and a position listed here must
// have a row.
const QStringList& pdvTaxXmlReturnPositions()
{
    static const QStringList positions{
        QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("103"), QStringLiteral("004"),
        QStringLiteral("104"), QStringLiteral("005"), QStringLiteral("105"), QStringLiteral("006"), QStringLiteral("106"),
        QStringLiteral("007"), QStringLiteral("107"), QStringLiteral("008"), QStringLiteral("108"), QStringLiteral("009"),
        QStringLiteral("109"), QStringLiteral("110")};
    return positions;
}

namespace {

// The POPDV sections and how many amount columns each has.
const std::vector<std::pair<QString, int>>& sections()
{
    static const std::vector<std::pair<QString, int>> list{
        {QStringLiteral("1"), 1},   {QStringLiteral("2"), 1},   {QStringLiteral("3"), 4},   {QStringLiteral("3a"), 2},
        {QStringLiteral("4.1"), 2}, {QStringLiteral("4.2"), 4}, {QStringLiteral("5"), 1},   {QStringLiteral("6.1"), 1},
        {QStringLiteral("6.2"), 2}, {QStringLiteral("6.3"), 1}, {QStringLiteral("6.4"), 1}, {QStringLiteral("7"), 2},
        {QStringLiteral("8a"), 4},  {QStringLiteral("8b"), 2},  {QStringLiteral("8v"), 1},  {QStringLiteral("8g"), 2},
        {QStringLiteral("8d"), 1},  {QStringLiteral("8e"), 1},  {QStringLiteral("8dj"), 1}, {QStringLiteral("9"), 1},
        {QStringLiteral("9a"), 1},  {QStringLiteral("10"), 1},  {QStringLiteral("11"), 1}};
    return list;
}

QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // A single pass over the input, so the ampersand of an inserted entity is not escaped a second
    // time.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// Escapes the value but not the name, which is written as given.
void element(QString& out, const QString& name, const QString& value)
{
    out += u'<' + name + u'>' + escaped(value) + QLatin1String("</") + name + QLatin1String(">\n");
}

// A null row, or one without POPDV_STAV, gives an empty text, which pdvTaxXml rejects as an
// unknown position before it reads an amount.
QString position(const ZuvRecord& row)
{
    const ZuvValue* v = row ? row->find(u"POPDV_STAV") : nullptr;
    return v && v->isText() ? v->text().trimmed() : (v && !v->isNil() ? zuvDisplayText(*v).trimmed() : QString());
}

ZuvNumber amount(const ZuvRecord& row, int column)
{
    return PdvBooks::number(row->find(QStringLiteral("PDV_STI_%1").arg(column)));
}

QString whole(const ZuvNumber& value)
{
    return value.round(0).fixed(0);
}

// The longest section that is the position itself or is followed in it by ".".
const std::pair<QString, int>* sectionOf(const QString& pos)
{
    const std::pair<QString, int>* best = nullptr;
    for (const auto& s : sections()) {
        // The dot keeps 11.1 out of section 1 and 3a.2 out of section 3, while 4.1.2 fits 4.1.
        const bool fits = pos == s.first || (pos.startsWith(s.first) && pos.size() > s.first.size() && pos[s.first.size()] == u'.');
        if (fits && (!best || s.first.size() > best->first.size()))
            best = &s;
    }
    return best;
}

} // namespace

QString pdvTaxXml(const std::vector<ZuvRecord>& formRows, const PdvXmlParameters& p)
{
    // Trimming serves the check alone; the values are written later as given.
    for (const QString* field : {&p.name, &p.pib, &p.address, &p.city, &p.branch, &p.municipality, &p.person, &p.email})
        if (field->trimmed().isEmpty())
            throw ZuvError(QStringLiteral("Popunite sve podatke podnosioca XML prijave."));
    if ((p.periodMonths != 1 && p.periodMonths != 3) || (p.submitter != u"1" && p.submitter != u"2"))
        throw ZuvError(QStringLiteral("Neispravan period ili tip podnosioca."));

    // The PP amounts first: a missing position fails before anything is written.
    const QStringList& returnPositions = pdvTaxXmlReturnPositions();
    std::vector<ZuvNumber> returnAmounts;
    returnAmounts.reserve(returnPositions.size());
    for (const QString& pos : returnPositions) {
        // If a position occurs in several rows, the last one counts.
        const ZuvRecord* last = nullptr;
        for (const ZuvRecord& row : formRows)
            if (position(row) == pos)
                last = &row;
        if (!last)
            throw ZuvError(QStringLiteral("Nedostaje sačuvan PP PDV stav ") + pos + u'.');
        returnAmounts.push_back(amount(*last, 1));
    }

    // POPDV groups in the order of their first written amount.
    std::vector<std::pair<QString, QString>> groups;
    for (const ZuvRecord& row : formRows) {
        const QString pos = position(row);
        if (returnPositions.contains(pos))
            continue;
        const auto* section = sectionOf(pos);
        if (!section)
            throw ZuvError(QStringLiteral("Nepoznat POPDV stav ") + pos + QStringLiteral(" u XML izvozu."));
        // Subsections share a group: 4.1 and 4.2 both go to POPDV4, and 8dj is put with 8d.
        const QString group = pos.startsWith(u"8dj") ? QStringLiteral("8d") : section->first.section(u'.', 0, 0);
        const ZuvValue* maskValue = row->find(u"PDV_YES0");
        const QString mask = maskValue && maskValue->isText() ? maskValue->text() : QString();
        QString digits = pos;
        digits.remove(u'.');
        for (int n = 1; n <= section->second; ++n) {
            const ZuvNumber value = amount(row, n);
            // A zero is left out unless the mask has * at its column: with "-*" a zero in column 2
            // is written and one in column 1 is not. The unrounded amount is tested, so a small
            // amount can still be written as 0.
            if (value.isZero() && !(mask.size() >= n && mask[n - 1] == u'*'))
                continue;
            // Position 4.1.2 has two columns and gives Iznos_4121 and Iznos_4122; 5.3 has one and
            // gives Iznos_53.
            QString name = QStringLiteral("Iznos_") + digits;
            if (section->second > 1)
                name += QString::number(n);
            // A group is made with its first written amount, so rows without one leave no empty
            // POPDV element. The linear search keeps the order of arrival.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
            if (it == groups.end())
                it = groups.insert(groups.end(), {group, QString()});
            element(it->second, name, whole(value));
        }
    }

    QString out;
    // The prefix stands on the root alone and no default namespace is declared, so the inner
    // elements are in no namespace.
    out += QLatin1String("<ns1:EPPPDV xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"") + kPdvTaxXmlNamespace
           + QLatin1String("\">\n");
    out += QLatin1String("<signatures/>\n");
    out += QLatin1String("<envelopa id=\"0\" timestamp=\"0001-01-01T00:00:00\" nacinPodnosenja=\"elektronski\">\n");
    out += QLatin1String("<sadrzaj>\n");
    element(out, QStringLiteral("OJ"), p.branch);
    element(out, QStringLiteral("PIB"), p.pib);
    element(out, QStringLiteral("Firma"), p.name);
    element(out, QStringLiteral("Opstina"), p.municipality);
    element(out, QStringLiteral("Adresa"), p.address);
    element(out, QStringLiteral("Od_Datum"), p.from.toString(Qt::ISODate));
    element(out, QStringLiteral("Do_Datum"), p.to.toString(Qt::ISODate));
    element(out, QStringLiteral("ElektronskaPosta"), p.email);
    element(out, QStringLiteral("Mesto"), p.city);
    element(out, QStringLiteral("Datum_Prijave"), p.filed.toString(Qt::ISODate));
    element(out, QStringLiteral("OdgovornoLice"), p.person);
    // returnAmounts was filled in the order of returnPositions, so one index serves both. Zeros
    // are left out except for 110.
    for (qsizetype i = 0; i < returnPositions.size(); ++i)
        if (!returnAmounts[size_t(i)].isZero() || returnPositions[i] == u"110")
            element(out, QStringLiteral("Iznos_") + returnPositions[i], whole(returnAmounts[size_t(i)]));
    if (p.refund)
        element(out, QStringLiteral("PovracajDA"), QStringLiteral("true"));
    element(out, QStringLiteral("PeriodPOB"), QString::number(p.periodMonths));
    element(out, QStringLiteral("TipPodnosioca"), p.submitter);
    // Derived from replacedId, where "0" means that no earlier return is replaced.
    element(out, QStringLiteral("IzmenaPrijave"), p.replacedId == u"0" ? QStringLiteral("0") : QStringLiteral("1"));
    element(out, QStringLiteral("IdentifikacioniBrojPrijaveKojaSeMenja"), p.replacedId);
    out += QLatin1String("</sadrzaj>\n<obracuni>\n");
    // The bodies were escaped when element wrote them, so they are joined as they are.
    for (const auto& [group, body] : groups)
        out += QLatin1String("<POPDV") + group + QLatin1String(">\n") + body + QLatin1String("</POPDV") + group + QLatin1String(">\n");
    out += QLatin1String("</obracuni>\n</envelopa>\n</ns1:EPPPDV>\n");
    return out;
}

} // namespace zuv
