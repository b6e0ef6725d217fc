// The warehouse document definitions that goods posting reads: per warehouse the document
// definitions ("D"), posting positions ("F"), posting lines ("G") and warehouse account statements
// ("K"). One endpoint: a read, or a write with an `action` and the `revision` of the last read,
// which a write by someone else in between makes stale. Every write changes the revision.

#include "appserver/goods/rob_support.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/request_context.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The row types pasteSchema and the rule actions of changeDefinitions accept. The keys in `sifra`
// differ by type: "K" holds the warehouse code alone, "D" and "F" the warehouse followed by the
// document code, "G" that same key followed by the position's number from ruleKey.
const QStringList& rowTypes()
{
    static const QStringList types = {"D", "F", "G", "K"};
    return types;
}

// Line kinds that take their account from the warehouse's own statements.
bool usesStatement(const QString& tel)
{
    // An empty `tel` counts as a blank kind. A blank is not in the list below, so such a line is
    // taken to use a statement, while one whose `tel` begins with "K" is not.
    const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
    return !QStringLiteral("PXTWKOMAS2").contains(kind);
}

// Returns the code as it is stored, not as it was typed. The result is the prefix of the keys
// written here and its length is bound into the substr() filters, so the typed text serves only
// the lookup and the error message.
QString warehouseOf(RequestContext& ctx, sql::Database& db)
{
    const QString typed = ctx.param(QStringLiteral("sifra"));
    const std::optional<QString> stored = storedCode(db, QStringLiteral("s_mag"), typed);
    if (!stored)
        throw HttpError(404, QStringLiteral("Magacin ") + typed.trimmed() + QStringLiteral(" ne postoji."));
    return *stored;
}

qint64 revisionOf(sql::Database& db, const QString& warehouse)
{
    return robDefinitionsRevision(db, warehouse);
}

// Reads the columns by index, in the order of kColumns: r[0] is the id, r[3] the row number, r[9]
// `porez`. The id goes out as "auto", and a later change names the row by that value.
QJsonObject rowJson(const QStringList& r)
{
    return QJsonObject{{"auto", r[0].toLongLong()}, {"tip", r[1]},     {"sifra", r[2]},   {"rbr", r[3].toInt()},
                       {"naziv", r[4]},             {"adresa", r[5]},  {"fax", r[6]},     {"tel", r[7]},
                       {"posta", r[8]},             {"porez", r[9].toInt()}, {"konto_k", r[10]}, {"datum", r[11]},
                       {"datum2", r[12]}};
}

// The order is a contract with rowJson, which picks fields by index. A column put in the middle
// shifts the ones after it into the wrong JSON members; a new one belongs at the end, with a
// matching entry in rowJson.
const QString kColumns = QStringLiteral("id, tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, datum2");

QJsonArray rowsOf(sql::Database& db, const QString& warehouse)
{
    QJsonArray rows;
    // One prefix test gathers the four row types, since their keys begin with the warehouse code.
    // substr() compares the characters literally, where LIKE would read a "%" or "_" in a code as
    // a wildcard. Ordering by id keeps the rows in the order they were inserted.
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM rob_kont_def WHERE substr(sifra, 1, ?) = ? ORDER BY id").arg(kColumns),
                                         {warehouse.size(), warehouse}))
        rows.append(rowJson(r));
    return rows;
}

// The firm's document kinds in a fixed order; a kind's place is its position in the warehouse's
// activity flags.
QStringList catalogCodes(sql::Database& db)
{
    // The ORDER BY here must stay the same as in catalog(): activityFlags lays its characters out
    // in this order, and the page finds a kind's flag by the position that catalog() numbers.
    QStringList codes;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta FROM rob_vrste_dok ORDER BY vrsta")))
        codes << r[0];
    return codes;
}

QJsonArray catalog(sql::Database& db)
{
    QJsonArray out;
    // Positions count from 1, so the flag for position 1 is the first character of the string
    // activityFlags builds.
    int position = 0;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta")))
        out.append(QJsonObject{{"name", r[1]}, {"code", r[0]}, {"position", ++position}});
    return out;
}

// The activity flags, one character per catalogue position ("*" active, a blank not). They are
// kept per document code, so that a kind added to the catalogue moves no other kind's flag.
QString activityFlags(sql::Database& db, const QString& warehouse)
{
    // Walks the catalogue rather than the stored flags, so the text is as long as the catalogue
    // and a stored code that is no longer in it adds nothing. With kinds A, B, C and only B active
    // the result is a blank, a star and a blank.
    const QStringList codes = catalogCodes(db);
    QSet<QString> active;
    for (const QStringList& r : db.query(QStringLiteral("SELECT vrsta FROM rob_kont_active WHERE sifoj = ?"), {warehouse}))
        active.insert(r[0]);
    QString flags;
    for (const QString& code : codes)
        flags += active.contains(code) ? u'*' : u' ';
    return flags;
}

struct OptionDescriptor
{
    // Counted from 1; saveDefinition writes the option at index position - 1 of the stored text.
    int position;
    const char* label;
    // Each character is one allowed mark. A leading blank in the string is a mark too: " UI"
    // allows blank, U or I, while "+-" does not let a change set the position to blank.
    const char* choices; // nullptr: a subanalytic group (none of the positions today)
};

// What each option position of a document definition allows. The page names most positions
// itself; the labels here are for those it does not.
const OptionDescriptor kMagFields[] = {
    {1, "Količina", " UIFO"},          {2, "Predznak", "+-"},          {3, "Nivelacija", " NSP"},
    {4, "Unosi se", " PM"},            {5, "Količina 2", " UI"},       {6, "Predznak 2", "+-"},
    {7, "Nivelacija 2", " NSP"},       {8, "Cena za uticaj", " 12ON"}, {9, "Veza dokumenta", " DR"},
    {10, "Opcija 10", " DN"},          {11, "Opcija 11", " DN"},       {12, "Opcija 12", " DN"},
    {13, "Poređenje nove cene", " PUINLC1K"}, {14, "Poređenje nove cene 2", " PUINLC1K"},
    {15, "Ažuriranje poslednje cene", " PUINLC12"}, {16, "Ažuriranje poslednje cene 2", " PUINLC12"},
    {17, "Opcija 17", " DN"},          {18, "Kontrola stanja", " 12345"}, {19, "Serije", " DA"},
    {20, "Opcija 20", " DN"},          {21, "Cena za prodaju", " PUINLC1K"}, {22, "Opcija 22", " DN"},
    {23, "Opcija 23", " DN"},          {24, "Opcija 24", " DN"},       {25, "Opcija 25", " DN"},
};
// These positions belong to the text in `tel`, those of kMagFields to the text in `fax`. The
// highest position, 30 here and 25 there, is repeated as the size in saveDefinition's `kinds`, so
// a table that grows needs that number raised as well.
const OptionDescriptor kItemFields[] = {
    {1, "Količina se unosi", "DN"},  {2, "Nula", "DN-"},              {3, "Predlog", "CT"},
    {4, "Znak cene", "+0-"},         {5, "Izvor predloga cene", " DPCUIN="}, {6, "Naziv kolone", "123456789AODPLN"},
    {7, "Negativna cena", "DN"},     {8, "Izbor F2", " 123P"},        {9, "Zavisni troškovi", "DN"},
    {10, "Predlog troškova", "CT%"}, {11, "Rabat", "DN"},             {12, "Predlog rabata", "CT%"},
    {13, "Porez", "123456N"},        {14, "Predlog poreza", "DN"},    {15, "Prethodna marža", "N123"},
    {16, "Predlog prethodne marže", "CT%"}, {17, "Cena I", "123456789AODPLN"}, {18, "Predlog cene I", "CT"},
    {19, "Marža", "DN"},             {20, "Predlog marže", "CT%"},    {21, "Cena II", "123456789AODPLN"},
    {22, "Predlog cene II", "CT%"},  {23, "Porez magacina 2", "DN"},  {24, "Izvor predloga cene II", " DPCUIN="},
    {25, "Izbor F2 cene II", " 123P"}, {26, "Predlog za magacin 2", "DN"}, {27, "Osnovica rabata", "12"},
    {28, "Rabat II", "N12"},         {29, "Predlog rabata II", "CT%"}, {30, "Osnovica rabata II", "1234"},
};

// Taking the array by reference lets the compiler deduce its length, so an entry added to a table
// reaches the page and the check in saveDefinition without a count to maintain.
template <std::size_t N>
QJsonArray descriptors(const OptionDescriptor (&list)[N])
{
    QJsonArray out;
    for (const OptionDescriptor& d : list) {
        QJsonObject o{{"position", d.position}, {"label", QString::fromUtf8(d.label)}};
        // A descriptor without choices leaves the member out, and saveDefinition tests for its
        // presence: such a position then accepts whatever single character is sent.
        if (d.choices)
            o.insert("choices", QString::fromUtf8(d.choices));
        out.append(o);
    }
    return out;
}

// The firm's further header fields, each a four-letter key and its name.
QJsonArray headerLabels()
{
    // The first four characters are the key and the rest is the name: "DVALDatum valute" is DVAL
    // and "Datum valute". The empty entries hold their places, so the list has 15 entries, the
    // same number as the positions saveDefinition accepts for `posta`.
    static const char* const names[15] = {"DVALDatum valute", "DPRIDatum prijema", "MSTOMesto prometa", "FAKTFakturisano",
                                           "NKP2Način plaćanja 2", "NKP3Način plaćanja 3", "", "", "", "", "", "", "", "", ""};
    QJsonArray out;
    for (const char* n : names)
        out.append(QString::fromUtf8(n));
    return out;
}

QJsonObject read(RequestContext& ctx, sql::Database& db, const QString& warehouse)
{
    const QString naziv = db.scalar(QStringLiteral("SELECT naziv FROM s_mag WHERE sifra = ?"), {warehouse});
    // The members of a braced list are evaluated left to right, so the revision is read before the
    // rows. Should a change land between the two, the client holds new rows with an old revision
    // and its next write is refused, instead of overwriting that change unnoticed. The activity
    // flags travel under the name "zirorac".
    return QJsonObject{{"revision", revisionOf(db, warehouse)},
                       {"catalog", catalog(db)},
                       {"warehouse", QJsonObject{{"sifra", warehouse}, {"naziv", naziv}, {"zirorac", activityFlags(db, warehouse)}}},
                       {"rights", QJsonObject{{"edit", robDefinitionsRight(ctx, "edit")}, {"add", robDefinitionsRight(ctx, "add")}, {"delete", robDefinitionsRight(ctx, "delete")}}},
                       {"rows", rowsOf(db, warehouse)},
                       {"mag_fields", descriptors(kMagFields)},
                       {"item_fields", descriptors(kItemFields)},
                       {"header_labels", headerLabels()}};
}

// The checks a row must pass before it is stored; the text is the client's message.
void checkRow(const QJsonObject& row, const QString& type, const QString& warehouse)
{
    // `type` is passed separately and the row's own "tip" is not looked at, so callers must hand
    // the same type to checkRow and to the insert. Callers that re-key a row do so first, as the
    // test is on the key that will be stored.
    const QString sifra = row.value(QStringLiteral("sifra")).toString();
    // A statement's key is the warehouse code itself; the other types need it only as a prefix.
    // For warehouse "M1" a "G" row keyed "M1UL  7" passes, while a "K" row with that key is
    // refused.
    if (type == u"K" ? sifra != warehouse : !sifra.startsWith(warehouse))
        throw HttpError(400, QStringLiteral("Red ne pripada magacinu ") + warehouse.trimmed() + u'.');
    if (type == u"G") {
        // Every line that posts takes a side; the engine knows only debit and credit.
        const QString tel = row.value(QStringLiteral("tel")).toString();
        // A missing kind counts as a blank, which is not among the exempt kinds P, X, T and W, so
        // a line without a kind must still name its side.
        const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
        // Padding to one character gives at(0) something to read when the side is empty; the
        // resulting blank is then refused like any other mark that is not D or P.
        const QChar side = row.value(QStringLiteral("fax")).toString().leftJustified(1, u' ').at(0);
        if (!QStringLiteral("PXTW").contains(kind) && side != u'D' && side != u'P')
            throw HttpError(400, QStringLiteral("Strana knjiženja mora biti D (duguje) ili P (potražuje)."));
    }
}

void bumpRevision(sql::Database& db, const QString& warehouse)
{
    bumpRobDefinitionsRevision(db, warehouse);
}

// The values follow the column list of the INSERT statements and the SET list of the UPDATE in
// changeDefinitions, which appends its own WHERE values after them. A new column has to be added
// at the same place in all of them. A member missing from the row is stored as an empty text or 0.
QVariantList rowValues(const QJsonObject& row, const QString& type)
{
    QString konto = row.value(QStringLiteral("konto_k")).toString();
    // Account marks are kept without padding; the engine compares them trimmed.
    if (type == u"K")
        konto = konto.trimmed();
    // The type comes from the argument, so a "tip" inside the row sent by the client has no say in
    // what is stored.
    return {type,
            row.value(QStringLiteral("sifra")).toString(),
            row.value(QStringLiteral("rbr")).toInt(),
            row.value(QStringLiteral("naziv")).toString(),
            row.value(QStringLiteral("adresa")).toString(),
            row.value(QStringLiteral("fax")).toString(),
            row.value(QStringLiteral("tel")).toString(),
            row.value(QStringLiteral("posta")).toString(),
            row.value(QStringLiteral("porez")).toInt(),
            konto,
            row.value(QStringLiteral("datum")).toString(),
            row.value(QStringLiteral("datum2")).toString()};
}

void prepareTables(sql::Database& db)
{
    ensureRobPostingTables(db);
}

// Builds the key of a position's posting lines: the number is right-aligned to three characters,
// so document key "M1UL" gives "M1UL  7" for position 7 and "M1UL 12" for position 12. The fixed
// width is what lets pasteSchema recognise a document's lines by a key length of key.size() + 3.
QString ruleKey(const QString& documentKey, int position)
{
    return documentKey + QString::number(position).rightJustified(3, u' ');
}

void insertRow(sql::Database& db, const QJsonObject& row, const QString& type)
{
    db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                              "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
               rowValues(row, type));
}

// A row put between others: the rows from its number on move one down. A position that moves
// takes its posting lines along (their key holds the position's number); statements are not
// moved, since posting lines refer to them by number.
void makeRoomFor(sql::Database& db, const QJsonObject& row, const QString& type)
{
    // Runs before the new row is inserted, inside the caller's transaction. Afterwards the number
    // the new row asks for is free among the rows of the same type and key.
    const QString sifra = row.value(QStringLiteral("sifra")).toString();
    const int rbr = row.value(QStringLiteral("rbr")).toInt();
    const bool taken = !db.query(QStringLiteral("SELECT 1 FROM rob_kont_def WHERE tip = ? AND sifra = ? AND rbr = ?"),
                                 {type, sifra, rbr}).isEmpty();
    // A number that is still free needs no shifting, so a new row can fill a gap and leave its
    // neighbours where they are.
    if (!taken)
        return;
    if (type == u"K")
        throw HttpError(409, QStringLiteral("Stav %1 već postoji.").arg(rbr));
    if (type == u"F") {
        // Highest number first, because lines are found by their position's key. With positions 3
        // and 4 and an insert at 3, the lines of 4 go to 5 and then those of 3 to 4. In ascending
        // order the lines of 3 would land among those of 4, and the next step would carry both
        // sets on to 5.
        const auto moving = db.query(QStringLiteral("SELECT id, rbr FROM rob_kont_def WHERE tip = 'F' AND sifra = ? AND rbr >= ? "
                                                    "ORDER BY rbr DESC"),
                                     {sifra, rbr});
        for (const QStringList& m : moving) {
            const int from = m[1].toInt();
            // Lines are re-keyed from the number the position had when the list was read, so
            // `from` must stay the old value whatever order the two updates run in.
            db.execute(QStringLiteral("UPDATE rob_kont_def SET sifra = ? WHERE tip = 'G' AND sifra = ?"),
                       {ruleKey(sifra, from + 1), ruleKey(sifra, from)});
            db.execute(QStringLiteral("UPDATE rob_kont_def SET rbr = rbr + 1 WHERE id = ?"), {m[0]});
        }
        return;
    }
    // Other rows have nothing hanging on their number, so one statement moves them all. Gaps
    // survive: rows 3 and 5 become 4 and 6 after an insert at 3.
    db.execute(QStringLiteral("UPDATE rob_kont_def SET rbr = rbr + 1 WHERE tip = ? AND sifra = ? AND rbr >= ?"), {type, sifra, rbr});
}

// The option changes of one document's definition: kind -> {position text: one character}. A
// document without a definition row gets one from the default options.
void saveDefinition(RequestContext& ctx, sql::Database& db, const QString& warehouse)
{
    // Compared untrimmed with the catalogue, so the client has to send the code exactly as the
    // catalogue lists it. The same text becomes part of the row's key below, where a difference in
    // padding would make another document of it.
    const QString code = ctx.bodyString(QStringLiteral("document"));
    if (!catalogCodes(db).contains(code))
        throw HttpError(400, QStringLiteral("Dokument %1 ne postoji u katalogu dokumenata.").arg(code.trimmed()));
    const QString key = warehouse + code;
    // Should a document have several definition rows, the one with the lowest id is read and
    // updated.
    auto stored = db.query(QStringLiteral("SELECT id, fax, tel, posta FROM rob_kont_def WHERE tip = 'D' AND sifra = ? ORDER BY id LIMIT 1"),
                           {key});
    if (stored.isEmpty()) {
        // The default text covers the first 11 positions of `fax`: for instance "+" at 2, "P" at 4
        // and "D" at 11. `tel` and `posta` start empty and are filled up with blanks as options
        // are set. The row is then read back, since the update at the end needs its id.
        insertRow(db, QJsonObject{{"sifra", key}, {"fax", " +NP   N ND"}}, QStringLiteral("D"));
        stored = db.query(QStringLiteral("SELECT id, fax, tel, posta FROM rob_kont_def WHERE tip = 'D' AND sifra = ? ORDER BY id LIMIT 1"),
                          {key});
    }
    struct Kind
    {
        const char* name;
        int size;
        QJsonArray descriptors;
    };
    // The order must match `values` and the SET list of the final UPDATE, as the three are joined
    // by index. `posta` has no descriptors, so its 15 positions take any single character.
    const Kind kinds[] = {{"fax", 25, descriptors(kMagFields)}, {"tel", 30, descriptors(kItemFields)}, {"posta", 15, {}}};
    QStringList values = {stored[0][1], stored[0][2], stored[0][3]};
    for (int k = 0; k < 3; ++k) {
        // A kind missing from the body yields an empty object, so its text is written back as it
        // was; only the positions named in the request change.
        const QJsonObject changes = ctx.body().value(QLatin1String(kinds[k].name)).toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            bool ok = false;
            const int position = it.key().toInt(&ok);
            const QString value = it.value().toString();
            // The position indexes the text below, so it has to be a number within 1 and the
            // kind's size, and the value exactly one character. A longer value would be cut to its
            // first character without notice, an empty one would leave nothing to read.
            if (!ok || position < 1 || position > kinds[k].size || value.size() != 1)
                throw HttpError(400, QStringLiteral("Neispravna opcija %1 %2.").arg(QLatin1String(kinds[k].name), it.key()));
            for (const QJsonValue& d : kinds[k].descriptors) {
                const QJsonObject o = d.toObject();
                if (o.value("position").toInt() == position && o.contains("choices") && !o.value("choices").toString().contains(value))
                    throw HttpError(400, QStringLiteral("Opcija %1 %2 ne dozvoljava oznaku „%3”.")
                                             .arg(QLatin1String(kinds[k].name), it.key(), value));
            }
            QString& text = values[k];
            // Stored texts may be shorter than the position being set. Setting position 4 in the
            // text "A" first pads it to four characters, then writes index 3, so the options in
            // between read as blank.
            if (text.size() < position)
                text = text.leftJustified(position, u' ');
            text[position - 1] = value.at(0);
        }
    }
    db.execute(QStringLiteral("UPDATE rob_kont_def SET fax = ?, tel = ?, posta = ? WHERE id = ?"),
               {values[0], values[1], values[2], stored[0][0]});
}

// A schema copied on the page (a whole document, or one posting position) over a document or a
// position of this warehouse. Its rows are re-keyed from the copied key to the target's; the
// warehouse's own statements stay, a copied statement is added only under a number still free.
void pasteSchema(RequestContext& ctx, sql::Database& db, const QString& warehouse)
{
    // Everything that can be judged from the envelope (format, version, scope, source key) is
    // checked before any row is deleted; the rows themselves are judged one by one as they are
    // inserted. The caller commits only after this returns.
    const QJsonObject payload = ctx.bodyObject(QStringLiteral("payload"));
    const QString scope = payload.value(QStringLiteral("scope")).toString();
    const QString sourceKey = payload.value(QStringLiteral("key")).toString();
    if (payload.value(QStringLiteral("format")).toString() != u"zuv-warehouse-schema" || payload.value(QStringLiteral("version")).toInt() != 1
        || (scope != u"document" && scope != u"position") || !payload.value(QStringLiteral("rows")).isArray() || sourceKey.isEmpty())
        throw HttpError(400, QStringLiteral("Clipboard sadrži drugu vrstu šeme."));
    const QString code = ctx.bodyString(QStringLiteral("document"));
    if (!catalogCodes(db).contains(code))
        throw HttpError(400, QStringLiteral("Dokument %1 ne postoji u katalogu dokumenata.").arg(code.trimmed()));
    const QString key = warehouse + code;
    const QJsonArray rows = payload.value(QStringLiteral("rows")).toArray();
    auto refuse = [] { return HttpError(400, QStringLiteral("Šema sadrži red koji nije definicija kopiranog dokumenta.")); };

    // Needed for the scope "position" only. A body without a number gives -1; the lookup below
    // then decides whether there is a position to paste over.
    const int target = ctx.body().value(QStringLiteral("position")).toInt(-1);
    if (scope == u"document") {
        // The document's own rows only, not those of a longer code that begins with this one.
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE (tip IN ('D', 'F') AND sifra = ?) "
                                  "OR (tip = 'G' AND length(sifra) = ? AND substr(sifra, 1, ?) = ?)"),
                   {key, key.size() + 3, key.size(), key});
    } else {
        // A position is pasted over an existing one, not added, so it must be found first. Its row
        // and its lines both go, otherwise the old lines would post alongside the copied ones
        // under the same key.
        const auto position = db.query(QStringLiteral("SELECT id FROM rob_kont_def WHERE tip = 'F' AND sifra = ? AND rbr = ?"), {key, target});
        if (position.isEmpty())
            throw HttpError(404, QStringLiteral("Pozicija %1 dokumenta %2 ne postoji.").arg(target).arg(code.trimmed()));
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE id = ?"), {position[0][0]});
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip = 'G' AND sifra = ?"), {ruleKey(key, target)});
    }
    for (const QJsonValue& v : rows) {
        QJsonObject row = v.toObject();
        const QString type = row.value(QStringLiteral("tip")).toString();
        const QString source = row.value(QStringLiteral("sifra")).toString();
        if (type == u"K") {
            const int number = row.value(QStringLiteral("rbr")).toInt();
            // Posting lines name their statement by number, so where the number is taken, the
            // copied lines use this warehouse's own statement of that number. Of two copied
            // statements with the same number the first one stays, as the second finds it already
            // stored.
            if (db.query(QStringLiteral("SELECT 1 FROM rob_kont_def WHERE tip = 'K' AND sifra = ? AND rbr = ?"), {warehouse, number}).isEmpty()) {
                row.insert(QStringLiteral("sifra"), warehouse);
                insertRow(db, row, type);
            }
            continue;
        }
        // The source key must prefix each remaining row, or the cut in the re-keying below would
        // drop characters that are not part of it. A definition row is refused for a single
        // position, since pasting it would add to the options of the whole document.
        if (!rowTypes().contains(type) || !source.startsWith(sourceKey) || (scope == u"position" && type == u"D"))
            throw refuse();
        if (scope == u"document") {
            // Swaps the prefix and keeps what follows. From "M1UL" to "M2IZ", a line keyed "M1UL
            // 7" becomes "M2IZ  7", still attached to position 7; a position's own key has nothing
            // after the prefix and becomes "M2IZ".
            row.insert(QStringLiteral("sifra"), key + source.mid(sourceKey.size()));
        } else {
            // One position: it takes the target's number, its lines the target's line key.
            row.insert(QStringLiteral("sifra"), type == u"F" ? key : ruleKey(key, target));
            if (type == u"F")
                row.insert(QStringLiteral("rbr"), target);
        }
        checkRow(row, type, warehouse);
        insertRow(db, row, type);
    }
}

// GET ?sifra=: the definitions of one warehouse.
Reply definitions(RequestContext& ctx)
{
    // The rights are checked before the database is opened, and the tables are prepared before the
    // first query, for reads as well as writes.
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = goodsDb(ctx);
    prepareTables(db);
    const QString warehouse = warehouseOf(ctx, db);
    return Reply::ok(read(ctx, db, warehouse));
}

// POST {sifra, action, revision, ...}: one change, answered with the fresh definitions.
Reply changeDefinitions(RequestContext& ctx)
{
    ctx.requireWritable();
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    prepareTables(db);
    const QString action = ctx.bodyString(QStringLiteral("action"));
    const QString type = ctx.bodyString(QStringLiteral("type"));
    // Only the two rule actions use `type`; the others carry the type in their rows or need none,
    // so for them it is not checked.
    if (action == u"rule_save" || action == u"rule_delete")
        if (!rowTypes().contains(type))
            throw HttpError(400, QStringLiteral("Nepoznata vrsta reda definicije: ") + type);
    // Zero, also the result of a missing "auto", means a row not stored yet: rule_save then
    // inserts instead of updating.
    const qint64 id = ctx.body().value(QStringLiteral("auto")).toInteger(0);
    // Opened before the revision is compared, so that the comparison, the change and the new
    // revision belong to one transaction. A refusal on the way leaves the function by exception
    // and never reaches the commit.
    sql::Transaction tx(db);
    const QString warehouse = warehouseOf(ctx, db);
    const QJsonValue sent = ctx.body().value(QStringLiteral("revision"));
    // A revision that is missing or not a number counts as -1. This one check covers all actions,
    // so a new action has to be added below it.
    if (sent.toInteger(-1) != revisionOf(db, warehouse))
        throw HttpError(409, QStringLiteral("Definicije magacina su u međuvremenu promenjene. Osvežite prikaz i ponovite izmenu."));

    if (action == u"rule_save") {
        const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));
        checkRow(row, type, warehouse);
        // Only a new row can push others down, and only when the client asks for it; an existing
        // row keeps its neighbours' numbers as they are, even if its own changes.
        if (id <= 0 && ctx.bodyBool(QStringLiteral("insert")))
            makeRoomFor(db, row, type);
        if (id > 0) {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
            // The prefix condition tests the row's stored key, while checkRow has tested the new
            // one. Together they keep an edit inside this warehouse: the id of another warehouse's
            // row changes nothing and is answered with 404.
            const int changed = db.execute(
                QStringLiteral("UPDATE rob_kont_def SET tip = ?, sifra = ?, rbr = ?, naziv = ?, adresa = ?, fax = ?, tel = ?, posta = ?, "
                               "porez = ?, konto_k = ?, datum = ?, datum2 = ? WHERE id = ? AND substr(sifra, 1, ?) = ?"),
                rowValues(row, type) + QVariantList{id, warehouse.size(), warehouse});
            if (changed == 0)
                throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        } else {
            ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
            db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                      "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       rowValues(row, type));
        }
    } else if (action == u"rule_delete") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("delete"));
        // The type and number come from the stored row rather than the request, because they
        // decide whether the check on statements in use applies.
        const auto old = db.query(QStringLiteral("SELECT tip, rbr FROM rob_kont_def WHERE id = ? AND substr(sifra, 1, ?) = ?"),
                                  {id, warehouse.size(), warehouse});
        if (old.isEmpty())
            throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        if (old[0][0] == u"K") {
            // A statement that posting lines still refer to stays: they would post to no account.
            for (const QStringList& g : db.query(QStringLiteral("SELECT tel, porez, sifra, rbr FROM rob_kont_def WHERE tip = 'G' AND "
                                                                "substr(sifra, 1, ?) = ?"),
                                                 {warehouse.size(), warehouse})) {
                // A posting line holds its statement's number in `porez`. With statement 4, a line
                // of blank kind and `porez` 4 prevents the deletion; a line of kind "K" with the
                // same 4 does not, as its account is not taken from a statement.
                if (usesStatement(g[0]) && g[1].toInt() == old[0][1].toInt())
                    throw HttpError(409, QStringLiteral("Stav %1 koriste stavovi kontiranja (%2, stav %3) i ne može se obrisati.")
                                             .arg(old[0][1], g[2].trimmed(), g[3]));
            }
        }
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE id = ?"), {id});
    } else if (action == u"definition") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        saveDefinition(ctx, db, warehouse);
    } else if (action == u"active") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        const QString code = ctx.bodyString(QStringLiteral("document"));
        if (!catalogCodes(db).contains(code))
            throw HttpError(400, QStringLiteral("Dokument %1 ne postoji u katalogu dokumenata.").arg(code.trimmed()));
        // Active means that a row for the warehouse and code is present. The catalogue check above
        // guards both directions, so a code outside the catalogue can be neither switched on nor
        // off here.
        if (ctx.bodyBool(QStringLiteral("active")))
            db.execute(QStringLiteral("INSERT OR IGNORE INTO rob_kont_active(sifoj, vrsta) VALUES(?, ?)"), {warehouse, code});
        else
            db.execute(QStringLiteral("DELETE FROM rob_kont_active WHERE sifoj = ? AND vrsta = ?"), {warehouse, code});
    } else if (action == u"amount_sign") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        // Each change rewrites just the `adresa` expression of one posting line. A line that is
        // gone or belongs to another warehouse ends the whole request before the commit, so a list
        // is not applied in part.
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("changes"))) {
            const QJsonObject c = v.toObject();
            const int changed = db.execute(QStringLiteral("UPDATE rob_kont_def SET adresa = ? WHERE id = ? AND tip = 'G' "
                                                          "AND substr(sifra, 1, ?) = ?"),
                                           {c.value(QStringLiteral("expression")).toString(),
                                            c.value(QStringLiteral("auto")).toInteger(), warehouse.size(), warehouse});
            if (changed == 0)
                throw HttpError(404, QStringLiteral("Red definicije više ne postoji."));
        }
    } else if (action == u"paste_schema" && ctx.body().value(QStringLiteral("payload")).isObject()) {
        // A paste replaces existing rows and adds new ones, hence both rights. This branch takes
        // the request with a "payload" object; the one after it takes "rows" and "source_key"
        // directly from the body.
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        pasteSchema(ctx, db, warehouse);
    } else if (action == u"paste_schema") {
        // A copied document schema goes over a document of this warehouse, its keys re-made for it.
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("add"));
        const QString code = ctx.bodyString(QStringLiteral("document"));
        const QString sourceKey = ctx.bodyString(QStringLiteral("source_key"));
        if (code.trimmed().isEmpty() || code.contains(u'%') || code.contains(u'_') || sourceKey.isEmpty())
            throw HttpError(400, QStringLiteral("Neispravna šifra dokumenta."));
        const QString key = warehouse + code;
        db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip IN ('D', 'F', 'G') AND substr(sifra, 1, ?) = ?"), {key.size(), key});
        for (const QJsonValue& v : ctx.bodyArray(QStringLiteral("rows"))) {
            QJsonObject row = v.toObject();
            const QString rowType = row.value(QStringLiteral("tip")).toString();
            const QString source = row.value(QStringLiteral("sifra")).toString();
            // Unlike pasteSchema, this form takes no statements: a "K" row is refused, and the
            // lines pasted here rely on the statements the warehouse already has.
            if ((rowType != u"D" && rowType != u"F" && rowType != u"G") || !source.startsWith(sourceKey))
                throw HttpError(400, QStringLiteral("Šema sadrži red koji nije definicija kopiranog dokumenta."));
            // The copied document's warehouse and kind give way to this one's; the position
            // number that follows in a posting line's key stays.
            row.insert(QStringLiteral("sifra"), key + source.mid(sourceKey.size()));
            // Checked after the re-keying, since the row still carried the copied document's key
            // before it.
            checkRow(row, rowType, warehouse);
            db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                      "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                       rowValues(row, rowType));
        }
    } else {
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    }
    // Reached by every action that succeeded, in the same transaction as its change, so other
    // clients' copies become stale exactly when the definitions change. An action that returned
    // early would have to do this itself.
    bumpRevision(db, warehouse);
    tx.commit();
    // Read after the commit, so the answer carries the new revision and the client can send its
    // next change without fetching the definitions again.
    return Reply::ok(read(ctx, db, warehouse));
}


// ---- relation files: a warehouse's positions, lines and statements saved under a name and loaded
// back. A name is a key of the table, never a path: anything but 1 to 8 plain characters and the
// kind is refused.

void prepareFiles(sql::Database& db)
{
    // The kind is not part of the primary key because the name already ends in it: relationFiles
    // refuses a name whose extension differs from the kind. The key is also what makes INSERT OR
    // REPLACE overwrite a file when it is saved again.
    prepareTables(db);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rob_kont_files(scope TEXT NOT NULL, owner TEXT NOT NULL, "
                              "name TEXT NOT NULL, kind TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', "
                              "content TEXT NOT NULL, sha256 TEXT NOT NULL, modified TEXT NOT NULL, "
                              "PRIMARY KEY(scope, owner, name))"));
}

QString fileName(RequestContext& ctx)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,8}\\.(REL|POR)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString name = ctx.bodyString(QStringLiteral("name"));
    if (!plain.match(name).hasMatch())
        throw HttpError(400, QStringLiteral("Naziv: 1–8 slova/cifara, _ ili -."));
    // Upper case makes one file of the different spellings: "abc.rel" and "ABC.REL" are the same
    // key. It also lets relationFiles compare the extension with the kind, which fileKind returns
    // in upper case too.
    return name.toUpper();
}

QString fileScope(RequestContext& ctx)
{
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    if (scope != u"global" && scope != u"user")
        throw HttpError(400, QStringLiteral("Nepoznat izvor fajla: ") + scope);
    return scope;
}

// Global files belong to the firm, the user's own to him.
QString fileOwner(const RequestContext& ctx, const QString& scope)
{
    // Global files carry no owner, which is what the list query looks for next to the user's own.
    // The personal owner joins the user and the operator, so two operators of one user keep
    // separate files.
    return scope == u"global" ? QString() : ctx.userId + u'/' + ctx.operId;
}

QString fileKind(RequestContext& ctx)
{
    const QString kind = ctx.bodyString(QStringLiteral("kind")).toUpper();
    if (kind != u"REL" && kind != u"POR")
        throw HttpError(400, QStringLiteral("Nepodržana vrsta fajla definicija: ") + kind);
    return kind;
}

// Taken over the UTF-8 bytes of the stored content and written as hex. Clients send it back as
// "expected", so saving or loading fails if the content has changed since they saw it; a changed
// description alone does not alter it.
QString fingerprint(const QString& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// POST {action: list | save | preview | load, kind, sifra, scope, name, ...}
Reply relationFiles(RequestContext& ctx)
{
    const QString action = ctx.bodyString(QStringLiteral("action"));
    // Listing and previewing stay available where writing is not allowed; any other action, an
    // unknown one included, has to pass this check first.
    if (action != u"list" && action != u"preview")
        ctx.requireWritable();
    requireGoodsRead(ctx);
    ctx.requireCodeListRead(QStringLiteral("s_mag"));
    sql::Database& db = goodsDb(ctx);
    prepareFiles(db);
    const QString kind = fileKind(ctx);
    // Answered before scope, name and warehouse are read, so a list request need not send them. It
    // shows the global files and the caller's own of the requested kind.
    if (action == u"list") {
        QJsonArray files;
        for (const QStringList& r : db.query(QStringLiteral("SELECT scope, name, description, kind, modified, sha256 FROM rob_kont_files "
                                                            "WHERE kind = ? AND (owner = '' OR owner = ?) ORDER BY scope, name"),
                                             {kind, fileOwner(ctx, QStringLiteral("user"))}))
            files.append(QJsonObject{{"scope", r[0]}, {"name", r[1]}, {"description", r[2]}, {"type", r[3]},
                                     {"modified", r[4]}, {"sha256", r[5]}});
        return Reply::ok({{"files", files}, {"can_global_save", ctx.isMainOperator()}});
    }
    const QString scope = fileScope(ctx);
    const QString name = fileName(ctx);
    // Keeps the two kinds apart: "A.REL" sent with kind POR stops here, so a file of relations
    // cannot be loaded as tax formulas or the other way round.
    if (!name.endsWith(u'.' + kind))
        throw HttpError(400, QStringLiteral("Naziv: 1–8 slova/cifara, _ ili -."));
    // Relations belong to the warehouse, tax formulas to the firm.
    const bool tax = kind == u"POR";
    const QString owner = fileOwner(ctx, scope);
    sql::Transaction tx(db);
    // Tax formulas are not tied to a warehouse, but the request must still name an existing one.
    const QString warehouse = warehouseOf(ctx, db);
    const auto stored = db.query(QStringLiteral("SELECT description, content, sha256 FROM rob_kont_files WHERE scope = ? AND owner = ? "
                                                "AND name = ?"),
                                 {scope, owner, name});
    if (action == u"save") {
        ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
        if (scope == u"global" && !ctx.isMainOperator())
            throw HttpError(403, QStringLiteral("Globalne definicije snima samo glavni operater."));
        const QString description = ctx.bodyString(QStringLiteral("description"));
        if (description.size() > 40)
            throw HttpError(400, QStringLiteral("Opis može imati najviše 40 znakova."));
        const QString expected = ctx.bodyString(QStringLiteral("expected"));
        // An empty "expected" stands for a file that should not exist yet. Saving a new name over
        // a file somebody has stored meanwhile is therefore refused, as is overwriting one whose
        // content has changed.
        if ((stored.isEmpty() ? QString() : stored[0][2]) != expected)
            throw HttpError(409, QStringLiteral("Fajl je u međuvremenu promenjen. Osvežite spisak i ponovite snimanje."));
        // Keys are kept without the warehouse, so that a file loads into any warehouse.
        QJsonArray rows = tax ? robTaxFormulaRows(db) : QJsonArray();
        for (const QJsonValue& r : tax ? QJsonArray() : rowsOf(db, warehouse)) {
            QJsonObject row = r.toObject();
            // The option rows of documents are not part of a file. The load below leaves them
            // alone as well, so the warehouse keeps its own options.
            if (row.value(QStringLiteral("tip")).toString() == u"D")
                continue;
            // Cuts the warehouse prefix: in warehouse "M1" a line keyed "M1UL  7" is saved as "UL
            // 7", and a statement, whose key is the warehouse alone, with an empty key. Loading
            // puts the target warehouse back in front.
            row.insert(QStringLiteral("sifra"), row.value(QStringLiteral("sifra")).toString().mid(warehouse.size()));
            row.remove(QStringLiteral("auto"));
            rows.append(row);
        }
        const QString content = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_files(scope, owner, name, kind, description, content, sha256, modified) "
                                  "VALUES(?,?,?,?,?,?,?,?)"),
                   {scope, owner, name, kind, description, content, fingerprint(content), robStamp()});
        // The revision stays as it is, because saving a file changes no definition.
        tx.commit();
        return Reply::ok();
    }
    if (stored.isEmpty())
        throw HttpError(404, QStringLiteral("Fajl ") + name + QStringLiteral(" ne postoji."));
    // Hands out the two values the load must send back: the file's fingerprint and the current
    // revision of what the load would replace, which is the tax formulas for POR and the
    // warehouse's definitions for REL.
    if (action == u"preview")
        return Reply::ok({{"description", stored[0][0]},
                          {"sha256", stored[0][2]},
                          {"revision", revisionOf(db, tax ? kTaxFormulasRevisionKey : warehouse)}});
    if (action != u"load")
        throw HttpError(400, QStringLiteral("Nepoznata radnja: ") + action);
    ctx.requireCodeListWrite(QStringLiteral("s_mag"), QStringLiteral("edit"));
    // Both sides are compared, the file to be read and the definitions to be replaced, so the load
    // acts on what the user saw in the preview.
    if (ctx.bodyString(QStringLiteral("expected")) != stored[0][2]
        || ctx.body().value(QStringLiteral("revision")).toInteger(-1) != revisionOf(db, tax ? kTaxFormulasRevisionKey : warehouse))
        throw HttpError(409, QStringLiteral("Fajl ili definicije magacina su u međuvremenu promenjeni. Ponovite učitavanje."));
    if (tax) {
        replaceRobTaxFormulas(db, QJsonDocument::fromJson(stored[0][1].toUtf8()).array());
        // The formulas have a revision of their own under a separate key, so loading them does not
        // make an open view of a warehouse's definitions stale.
        bumpRevision(db, kTaxFormulasRevisionKey);
        tx.commit();
        return Reply::ok();
    }
    // A load replaces, it does not merge: positions, lines and statements of the whole warehouse
    // go, including those of documents the file does not mention.
    db.execute(QStringLiteral("DELETE FROM rob_kont_def WHERE tip IN ('F', 'G', 'K') AND substr(sifra, 1, ?) = ?"),
               {warehouse.size(), warehouse});
    for (const QJsonValue& v : QJsonDocument::fromJson(stored[0][1].toUtf8()).array()) {
        QJsonObject row = v.toObject();
        const QString type = row.value(QStringLiteral("tip")).toString();
        if (type != u"F" && type != u"G" && type != u"K")
            continue;
        // The counterpart of the cut made on saving. The key must be complete before checkRow,
        // which expects the warehouse code at its start.
        row.insert(QStringLiteral("sifra"), warehouse + row.value(QStringLiteral("sifra")).toString());
        // A row that fails the check ends the load by exception before the commit, after the old
        // rows have been deleted within the same transaction.
        checkRow(row, type, warehouse);
        db.execute(QStringLiteral("INSERT INTO rob_kont_def(tip, sifra, rbr, naziv, adresa, fax, tel, posta, porez, konto_k, datum, "
                                  "datum2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                   rowValues(row, type));
    }
    bumpRevision(db, warehouse);
    tx.commit();
    return Reply::ok();
}

} // namespace

// The action travels in the body, so the relation files have a single POST route, for listing and
// previewing too; the handlers themselves check the rights each action needs beyond Access::Firm.
ZUV_SERVER_ROUTES(rob_kontiranje_definitions)
{
    routes.get(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, definitions);
    routes.post(QStringLiteral("/sifarnici/warehouse-documents"), Access::Firm, changeDefinitions);
    routes.post(QStringLiteral("/sifarnici/warehouse-relations"), Access::Firm, relationFiles);
}
