/*
 * Turns an entity name, a parent code and a row into what a code list shows, sorts by, exports and
 * sends to the server. The functions keep no state, so one call does not depend on another; the
 * link between them is the text passed along, as when the table found from an entity selects the
 * sort options and the search mode. Row values are read through small local helpers that give
 * either text, for display and identity, or typed JSON, for server keys. Entity branches run top
 * to bottom and end in a general case or an empty result.
 */
#include "code_lists/sifarnik_list_rules.h"

#include "app/session/app_session.h"

#include <QJsonValue>

namespace zuv::SifarnikListRules {

namespace {

// Compares with JSON true strictly: a missing key, the number 1 or the string "true" all count as
// off, so a right has to be granted explicitly.
bool flag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)) == QJsonValue(true);
}

// A map or a grid row: both are read in place.
template<typename Row>
QString text(const Row& row, const QString& field)
{
    return zuvFieldText(row.value(field));
}

// Only a truly empty text takes the fallback; a value of blanks is kept, since nothing is trimmed
// here.
template<typename Row>
QString textOr(const Row& row, const QString& field, const QString& fallback)
{
    const QString t = text(row, field);
    return t.isEmpty() ? fallback : t;
}

// Keeps the value's own type, so a numeric 7 reaches the server as 7 and not as "7". A missing or
// null field becomes an empty string instead of JSON null.
QJsonValue typed(const QVariantMap& row, const QString& field)
{
    const QVariant v = row.value(field);
    if (!v.isValid() || v.isNull())
        return QString();
    return QJsonValue::fromVariant(v);
}

// Emptiness is judged on the text, but the value returned keeps its type. The fallback is a string
// in every case, even where the row itself would have held a number.
QJsonValue typedOr(const QVariantMap& row, const QString& field, const QString& fallback)
{
    return text(row, field).isEmpty() ? QJsonValue(fallback) : typed(row, field);
}

} // namespace

// Table names map to themselves as well, so passing a result back in gives the same result.
QString cachedTable(const QString& entity)
{
    const QString e = entity.toLower();
    if (e == u"partneri" || e == u"s_pp")
        return QStringLiteral("s_pp");
    if (e == u"konta" || e == u"konto" || e == u"kontni_plan" || e == u"s_kp")
        return QStringLiteral("s_kp");
    if (e == u"roba" || e == u"s_roba")
        return QStringLiteral("s_roba");
    if (e == u"magacini" || e == u"s_mag")
        return QStringLiteral("s_mag");
    if (e == u"tarife" || e == u"s_tbr")
        return QStringLiteral("s_tbr");
    if (e == u"magacini_d" || e == u"s_mag_d")
        return QStringLiteral("s_mag_d");
    return {};
}

// Expects a table name as returned by cachedTable, in lower case; an entity name such as
// "partneri" gives false.
bool visibleColumnSearch(const QString& table)
{
    return table == u"s_kp" || table == u"s_pp" || table == u"s_roba";
}

// Entity names are compared exactly here, unlike in cachedTable: "Roba" gets an empty list.
// Accounts are the one list that also answers to its aliases and its table name.
QList<SifarnikGridColumn> columns(const QString& entity, const QString& parentCode, bool showBarcode, bool priceColumn,
                                  const QString& unitField)
{
    using C = SifarnikGridColumn;
    if (entity == u"konta" || entity == u"konto" || entity == u"kontni_plan" || entity == u"s_kp")
        return {C{"Konto", "sifra", 145}, C{"Naziv konta", "naziv", 480}, C{"Analitika", "fax", 110},
                C{"VS", "amg", 65}, C{"Valuta", "rvg", 100}};
    if (entity == u"magacini")
        return {C{"Šifra", "sifra", 110}, C{"Naziv", "naziv", 335}, C{"Adresa", "adresa", 270},
                C{"Telefon", "tel", 150}, C{"Tip", "konto_k", 55}};
    if (entity == u"partneri")
        return {C{"Šifra", "sifra", 100}, C{"Naziv", "naziv", 360}, C{"PIB", "pib", 145},
                C{"Adresa", "adresa", 300}, C{"Mesto", "posta", 190}};
    // Goods reuse field names that mean something else for partners: "fax" carries the tariff,
    // "matbr" the barcode and "zirorac" the finished-product flag. The optional columns go at the
    // end, so the first five keep their positions whatever the switches are.
    if (entity == u"roba") {
        QList<C> c{C{"Šifra", "sifra", 140, true}, C{"Naziv", "naziv", 510}, C{"JM", unitField, 45},
                   C{"Tbr", "fax", 45}, C{"GP", "zirorac", 40}};
        if (showBarcode)
            c.append(C{"Barkod", "matbr", 170});
        if (priceColumn)
            c.append(C{"Cena", "__ZUV_POS_PRICE", 140, true});
        return c;
    }
    if (entity == u"komercijalisti")
        return {C{"Šifra", "sifra", 100}, C{"Ime i prezime", "naziv", 360}, C{"Provizija", "proviz", 130, true},
                C{"ID korisnika", "grupa", 150}};
    if (entity == u"poslovnice")
        return {C{"Šifra", "sifra", 85},          C{"Naziv", "naziv", 260},    C{"Pošta", "posta", 145},
                C{"Adresa", "adresa", 250},       C{"GLN broj", "gln", 150},   C{"Telefon", "tel", 145},
                C{"Ime", "ime", 150},             C{"Šifra objekta partnera", "sifpar", 190},
                C{"Interni broj za rutiranje", "intbrr", 200}};
    // A parent code starting with ':' selects the cash-register layout, where "barkod" carries a
    // name. This test must stay before the plain "roba_pp" one, which would otherwise take such
    // parents too.
    if (entity == u"roba_pp" && parentCode.startsWith(u':'))
        return {C{"Šifra iz ZUV-a", "sifra", 180}, C{"Šifra iz kase", "sifra2", 220}, C{"Naziv iz kase", "barkod", 320}};
    if (entity == u"roba_pp")
        return {C{"Šifra iz ZUV-a", "sifra", 180}, C{"Šifra partnera", "sifra2", 190},
                C{"Barkod partnera", "barkod", 190}, C{"Naziv", "naziv", 290}, C{"Pakovanje", "pak", 150}};
    return {};
}

bool showsBarcode(const QJsonObject& permissions)
{
    return flag(permissions, "gsw_barkod") || flag(permissions, "show_barkod") || flag(permissions, "sw_barkod");
}

// The code comes first and the name second for every table. Sorting goods by barcode depends on
// "gsw_barkod" alone, so a user with just "show_barkod" can see the barcode column without getting
// this option.
ZuvOrderedTexts sortOptions(const QString& table, const QJsonObject& permissions)
{
    ZuvOrderedTexts o;
    o.append({QStringLiteral("sifra"), table == u"s_kp" ? QStringLiteral("Konto") : QStringLiteral("Šifra")});
    o.append({QStringLiteral("naziv"), QStringLiteral("Naziv")});
    if (table == u"s_roba" && flag(permissions, "gsw_barkod"))
        o.append({QStringLiteral("matbr"), QStringLiteral("Barkod")});
    if (table == u"s_pp")
        o.append({QStringLiteral("pib"), QStringLiteral("PIB")});
    return o;
}

bool canAdd(const QString& entity, const QJsonObject& p)
{
    return entity != u"magacini" && flag(p, "can_add") && flag(p, "direct_zuv");
}

// Takes no entity, so the warehouse exclusion made for adding and deleting does not apply to
// editing.
bool canEdit(const QJsonObject& p)
{
    return flag(p, "can_edit") && flag(p, "direct_zuv");
}

bool canDelete(const QString& entity, const QJsonObject& p)
{
    return entity != u"magacini" && flag(p, "can_delete") && flag(p, "direct_zuv");
}

// A non-empty "auto" wins over all other fields. Otherwise the text is built from the fields that
// tell rows of this list apart, prefixed with the list name. Codes go in untrimmed, so "    3" and
// "3" are different records. For "roba_pp" under parent ":1" with codes 5 and K1 the result is
// "roba_pp::1|5|K1".
template<typename Row>
QString identityIn(const QString& entity, const QString& parentCode, const Row& row)
{
    const QString autoKey = text(row, QStringLiteral("auto"));
    if (!autoKey.isEmpty())
        return QStringLiteral("auto:") + autoKey;
    const QString sifra = text(row, QStringLiteral("sifra"));
    // The parent code stands in for an empty "sifpp", so a row gets the same identity whether or
    // not it carries its parent.
    if (entity == u"poslovnice")
        return QStringLiteral("poslovnice:") + textOr(row, QStringLiteral("sifpp"), parentCode) + u'|' + sifra;
    if (entity == u"roba_pp")
        return QStringLiteral("roba_pp:") + textOr(row, QStringLiteral("sifpp"), parentCode) + u'|' + sifra + u'|'
               + text(row, QStringLiteral("sifra2"));
    // Here "sifra" is the parent's code, and "rbr" tells the rows under it apart.
    if (entity == u"normativ")
        return QStringLiteral("normativ:") + textOr(row, QStringLiteral("sifra"), parentCode) + u'|'
               + text(row, QStringLiteral("rbr"));
    return entity + u':' + sifra;
}

QString rowIdentity(const QString& entity, const QString& parentCode, const QVariantMap& row)
{
    return identityIn(entity, parentCode, row);
}

template<std::same_as<ZuvTableRow> Row>
QString rowIdentity(const QString& entity, const QString& parentCode, const Row& row)
{
    return identityIn(entity, parentCode, row);
}
// The template bodies live in this file, so callers elsewhere link against this instantiation;
// without it they would fail to link.
template QString rowIdentity<ZuvTableRow>(const QString&, const QString&, const ZuvTableRow&);

// Follows the same branches as identityIn, and the two must change together, or a row would be
// found again by one key and named to the server by another. Values stay typed here: an "auto" of
// 7 gives {"auto": 7}, not the text "auto:7".
QJsonObject serverKey(const QString& entity, const QString& parentCode, const QVariantMap& row)
{
    if (!text(row, QStringLiteral("auto")).isEmpty())
        return {{"auto", typed(row, QStringLiteral("auto"))}};
    if (entity == u"poslovnice")
        return {{"sifpp", typedOr(row, QStringLiteral("sifpp"), parentCode)}, {"sifra", typed(row, QStringLiteral("sifra"))}};
    if (entity == u"roba_pp")
        return {{"sifpp", typedOr(row, QStringLiteral("sifpp"), parentCode)},
                {"sifra", typed(row, QStringLiteral("sifra"))},
                {"sifra2", typed(row, QStringLiteral("sifra2"))}};
    if (entity == u"normativ")
        return {{"sifra", typedOr(row, QStringLiteral("sifra"), parentCode)}, {"rbr", typed(row, QStringLiteral("rbr"))}};
    return {{"sifra", typed(row, QStringLiteral("sifra"))}};
}

template<typename Row>
QString displayValueIn(const QString& entity, const Row& row, const QString& field)
{
    const QString t = text(row, field);
    // A new goods code is stored padded on the right to the firm's width; the goods code column is
    // right-aligned, so the padding is not drawn and the new code lines up with the older ones.
    if (entity == u"roba" && field == u"sifra") {
        // Cuts from the right only: "1001   " becomes "1001" while "  7" keeps its leading blanks.
        // A code made of blanks alone ends up empty.
        qsizetype end = t.size();
        while (end > 0 && t.at(end - 1).isSpace())
            --end;
        return t.left(end);
    }
    // Codes are shown as stored because their blanks are part of them; other fields are trimmed
    // below.
    if (field == u"sifra" || (entity == u"roba_pp" && field == u"sifra2"))
        return t;
    // Only D, in either case, is shown. N is left blank in the grid, although exportValue writes
    // it out as "Ne".
    if (entity == u"roba" && field == u"zirorac")
        return t.trimmed().toUpper() == u"D" ? QStringLiteral("Da") : QString();
    return t.trimmed();
}

QString displayValue(const QString& entity, const QVariantMap& row, const QString& field)
{
    return displayValueIn(entity, row, field);
}

template<std::same_as<ZuvTableRow> Row>
QString displayValue(const QString& entity, const Row& row, const QString& field)
{
    return displayValueIn(entity, row, field);
}
template QString displayValue<ZuvTableRow>(const QString&, const ZuvTableRow&, const QString&);

// The code breaks ties as stored, with its case and blanks, so rows with equal names still get a
// fixed order. Both steps compare text, which puts "10" before "9".
int compareRows(const QString& sortField, const QVariantMap& a, const QVariantMap& b)
{
    const int c = text(a, sortField).toLower().compare(text(b, sortField).toLower(), Qt::CaseSensitive);
    if (c != 0)
        return c;
    return text(a, QStringLiteral("sifra")).compare(text(b, QStringLiteral("sifra")), Qt::CaseSensitive);
}

QVariantMap normalizedRow(const QVariantMap& row)
{
    QVariantMap out;
    // The map is walked in key order, where "SIFRA" comes before "sifra". If a row holds both, the
    // lower-case one is inserted later and its value stays. Markers are recognised by the key as
    // it arrived, before lowering.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key().startsWith(kZuvMarkerPrefix))
            continue;
        out.insert(it.key().toLower(), it.value());
    }
    return out;
}

QString cleanError(const QString& text)
{
    QString t = text;
    const qsizetype at = t.indexOf(QLatin1StringView("Exception:"));
    // The 10 is the length of "Exception:" with its colon and must change with that text. Anything
    // before the word is kept, and a second "Exception:" stays.
    if (at >= 0)
        t.remove(at, 10);
    return t.trimmed();
}

// The four lists with a fixed set ignore gridColumns, so hiding the barcode in the goods grid does
// not take it out of the export. Accounts and the others export the columns they are given.
QList<SifarnikExportField> exportFields(const QString& entity, const QList<SifarnikGridColumn>& gridColumns)
{
    using F = SifarnikExportField;
    if (entity == u"magacini")
        return {F{"sifra", "Šifra"}, F{"naziv", "Naziv"}, F{"adresa", "Adresa"}, F{"tel", "Telefon"}, F{"konto_k", "Tip"}};
    if (entity == u"partneri")
        return {F{"sifra", "Šifra"},          F{"naziv", "Naziv"},           F{"adresa", "Adresa"},
                F{"posta", "Mesto"},          F{"pib", "PIB"},               F{"matbr", "Matični broj"},
                F{"pdv", "PDV obveznik"},     F{"id", "JBKJS"},              F{"crf", "CRF"},
                F{"zirorac", "Tekući račun 1"}, F{"zirorac2", "Tekući račun 2"}, F{"zirorac3", "Tekući račun 3"},
                F{"sifdel", "Šifra delatnosti"}, F{"tel", "Telefon"},         F{"fax", "Faks"},
                F{"web", "Web"},              F{"email", "Email"},           F{"komer", "Komercijalista"}};
    if (entity == u"roba")
        return {F{"sifra", "Šifra"},
                F{"naziv", "Naziv"},
                F{"matbr", "Barkod"},
                F{"adresa", "Naziv u drugom redu"},
                F{"posta", "Pakovanje"},
                F{"zirorac", "Gotov proizvod"},
                F{"tel", "Jedinica mere"},
                F{"fax", "Tarifni broj"},
                F{"grupa", "Grupa"},
                F{"proizv", "Proizvođač"},
                F{"dobav", "Uvoznik / dobavljač"},
                F{"marka", "Marka"},
                F{"sifdel", "Tip akciznog proizvoda"},
                F{"partija", "Tip artikla / šifra kupca"},
                F{"porez", "Minimalna količina"}};
    if (entity == u"komercijalisti")
        return {F{"sifra", "Šifra"}, F{"naziv", "Ime i prezime"}, F{"proviz", "Provizija"}, F{"grupa", "ID korisnika"}};
    QList<F> fields;
    for (const SifarnikGridColumn& c : gridColumns)
        fields.append(F{c.field, c.label});
    return fields;
}

// Text is exported untrimmed. The goods flag is the exception: "N " gives "Ne", "d" gives "Da" and
// other values give an empty cell.
QString exportValue(const QString& entity, const QVariantMap& row, const QString& key)
{
    const QString t = text(row, key);
    if (entity == u"roba" && key == u"zirorac") {
        const QString flagText = t.trimmed().toUpper();
        return flagText == u"D" ? QStringLiteral("Da") : flagText == u"N" ? QStringLiteral("Ne") : QString();
    }
    return t;
}

QString exportBaseName(const QString& title)
{
    QString out;
    bool inRun = false;
    // inRun remembers that the current run already has its "_". In "Roba / materijal" the blank,
    // slash and blank make one run, giving "Roba_materijal". A "_" of the title itself is kept and
    // ends the run, so "a _b" becomes "a__b". Š lies outside the ranges, so "Šifre" gives "_ifre".
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (keep) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += u'_';
            inRun = true;
        }
    }
    return out;
}

// Either id is enough, and blanks around it are ignored. The comparison is on text, so "0" does
// not match.
bool isMainOperator(const AppSession& session)
{
    return session.operId.trimmed() == u"00" || session.permissionOperId().trimmed() == u"00";
}

} // namespace zuv::SifarnikListRules
