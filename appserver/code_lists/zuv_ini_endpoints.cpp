// The database owner's ZUV.INI: one document per owner (the user whose firms they are), shared by
// all his firms. Until the owner saves, the base is shown: the firm's own file in its system folder
// of the asset tree (assets/SYS/FIRMA_<firm>/ZUV.INI), else the settings every firm starts with.
// The first save makes the owner's copy (DIR/zuv_ini/<owner>/ZUV.INI with its revision); "reset"
// takes it away again. A save names the revision it was made from; a stale one is refused.
//
// The document lists the entries (id, key, section, type, value, default) and the table of
// document names and their one-character codes kept in nazivi_dokumenata and oznake_dokumenata.

#include "appserver/http/request_context.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <optional>

using namespace zuv::appserver;

namespace {

// An INI is small; anything larger is not an INI file.
constexpr qint64 kMaxIniBytes = 1 << 20;
// entriesOf lowers every key before comparing it with these two ids, so they must stay in lower
// case.
const QString kNames = QStringLiteral("nazivi_dokumenata");
const QString kCodes = QStringLiteral("oznake_dokumenata");

// The last resort when the firm has no file. Both values go into one arg call, so a "%2" inside
// the firm id would not be filled in a second time.
QString defaultIni(const RequestContext& ctx)
{
    return QStringLiteral("[OPSTE]\nFIRMA=%1\nGODINA=%2\n[ROBNO]\nCENE_SA_PDV=D\n").arg(ctx.firmId, ctx.posGod);
}

// Guards the ids that become folder names: "..", "a/b" and an empty id do not match.
bool plainId(const QString& id)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
    return plain.match(id).hasMatch();
}

// No value means that the file does not exist. An empty file gives an empty text, which still
// counts as a file, so callers do not fall back to the base for it. "what" is the subject of the
// error sentence.
std::optional<QString> readIni(const QString& path, const QString& what)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // The size is checked before reading, so a huge file is not loaded into memory first. Exactly
    // 1048576 bytes still pass.
    if (file.size() > kMaxIniBytes)
        throw HttpError(422, what + QStringLiteral(" je prevelik."));
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(500, what + QStringLiteral(" nije moguće pročitati."));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Older files are in the legacy 8-bit code page; their letters stay readable as Latin-1 rather
    // than the whole file being refused.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A byte order mark left in front would join the first line, and "[OPSTE]" behind it would not
    // be seen as a section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The firm's own file, or none. The firm id has passed the access check; it still must be a plain
// name before it becomes part of a path.
QString baseIni(const RequestContext& ctx)
{
    // An id that cannot be a folder name is no error here: the reader gets the starting settings.
    if (!plainId(ctx.firmId))
        return defaultIni(ctx);
    // Only a missing file leads to the default; one too large or unreadable throws out of readIni.
    return readIni(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets/SYS/FIRMA_") + ctx.firmId + QStringLiteral("/ZUV.INI")),
                   QStringLiteral("ZUV.INI firme"))
        .value_or(defaultIni(ctx));
}

// Unlike baseIni, this refuses a bad id, because a save writes under this path. The folder itself
// is made in save, so reading leaves no empty folders behind.
QString ownerFolder(const RequestContext& ctx)
{
    if (!plainId(ctx.userId))
        throw HttpError(400, QStringLiteral("Vlasnik baze nije ispravan."));
    return QDir(ctx.server.config().dataDir).filePath(QStringLiteral("zuv_ini/") + ctx.userId);
}

// The two parts are independent: after a reset there is no text, yet the revision is above 0.
struct OwnerCopy
{
    std::optional<QString> text;
    int revision = 0; // grows with every save and reset; 0 before any
};

OwnerCopy ownerCopy(const RequestContext& ctx)
{
    const QString folder = ownerFolder(ctx);
    OwnerCopy copy;
    copy.text = readIni(folder + QStringLiteral("/ZUV.INI"), QStringLiteral("ZUV.INI vlasnika"));
    // With no revision file the number stays 0, and content that is not a number also reads as 0.
    // The first save must therefore name "0".
    QFile revision(folder + QStringLiteral("/revision"));
    if (revision.open(QIODevice::ReadOnly))
        copy.revision = revision.readAll().trimmed().toInt();
    return copy;
}

// QSaveFile writes beside the target and replaces it at commit. On a failed open, a short write or
// a failed commit, the former file stays as it was.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw HttpError(500, QStringLiteral("ZUV.INI vlasnika nije upisan."));
}

// One name = value line of the text, where it stands.
struct IniLine
{
    // Index from 0 into linesOf of the same text; save writes the new value back to this index.
    int line = 0;
    // Lower case, "section.key", for example "opste.firma"; this is the name a client sends back
    // in "values".
    QString id;
    // Spelled as in the file, since save writes it back; so is the section, which is empty before
    // the first header.
    QString key;
    QString section;
    QString value;
};

QStringList linesOf(const QString& text)
{
    // "\r\n" stands first so that it counts as one break, not two. Blank lines stay in the list,
    // which keeps the indexes true to the text, and mixed line ends are accepted.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// The settings of the text in order; a key repeated in one section gets "#2", "#3" after its id.
QList<IniLine> entriesOf(const QString& text)
{
    QList<IniLine> out;
    // Counts by section and key in lower case, so FIRMA and firma in one section are the same key,
    // and a section opened again later goes on with its count.
    QHash<QString, int> seen;
    QString section;
    const QStringList lines = linesOf(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Comment lines give no entry, but they stay in the text, because save rewrites just the
        // lines that entries point to.
        if (line.startsWith(QLatin1String("//")) || line.startsWith(u'*') || line.startsWith(u';'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips a line with no "=" and one with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString id = key.toLower();
        // A second FIRMA in [OPSTE] becomes "firma#2" here and "opste.firma#2" below.
        if (const int n = ++seen[section.toLower() + u'|' + id]; n > 1)
            id += u'#' + QString::number(n);
        // The document table keeps its bare ids under whatever section it stands, so documentsOf
        // and save find it without knowing the section. A repeat inside one section already has
        // "#2" and takes the section prefix like other keys.
        if (!section.isEmpty() && id != kNames && id != kCodes)
            id = section.toLower() + u'.' + id;
        // The value is cut at the first "=", so "A=b=c" gives the value "b=c".
        out.append({i, id, key, section, line.mid(eq + 1).trimmed()});
    }
    return out;
}

QString typeOf(const QString& value)
{
    // Upper case lets ".t." count as a boolean too.
    const QString v = value.trimmed().toUpper();
    static const QRegularExpression date(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
    if (v == u".T." || v == u".F.")
        return QStringLiteral("boolean");
    if (date.match(v).hasMatch())
        return QStringLiteral("date");
    if (number.match(v).hasMatch())
        return QStringLiteral("number");
    // Must come before the test for "(", else a list such as {"A (1)"} would be called an
    // expression.
    if (v.startsWith(u'{'))
        return QStringLiteral("array");
    if (v.startsWith(u'&') || v.contains(u'('))
        return QStringLiteral("expression");
    return QStringLiteral("text");
}

// The legacy list {"a","b"} (or a plain text of one-character codes), item by item.
std::optional<QStringList> listOf(const QString& value)
{
    // No value means that this is not a list in the braced form; "{}" is a valid list with no
    // items.
    const QString v = value.trimmed();
    if (!v.startsWith(u'{'))
        return std::nullopt;
    if (!v.endsWith(u'}'))
        return std::nullopt;
    QStringList items;
    // Group 2 holds a text in double quotes, group 3 one in single quotes. The item must be
    // followed by a comma or the end, and there is no escape for a quote inside.
    static const QRegularExpression item(QStringLiteral("\\s*(\"([^\"]*)\"|'([^']*)')\\s*(,|$)"));
    const QString inner = v.mid(1, v.size() - 2);
    qsizetype at = 0;
    while (at < inner.size()) {
        // Anchored at the current place, so anything between the items fails the whole list
        // instead of being skipped: {"a",x,"b"} is refused at x.
        const QRegularExpressionMatch m = item.match(inner, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return std::nullopt;
        // The group that took no part is null, which tells the two kinds of quotes apart.
        items.append(m.captured(2).isNull() ? m.captured(3) : m.captured(2));
        // The match ends after the comma, and since it holds at least two quotes the loop always
        // moves on.
        at = m.capturedEnd();
    }
    return items;
}

// Writes the form listOf reads: F and r become {"F","r"}, no items become {}. Nothing is escaped,
// so the caller must refuse double quotes beforehand, as save does.
QString literalOf(const QStringList& items)
{
    QStringList quoted;
    for (const QString& i : items)
        quoted.append(u'"' + i + u'"');
    return u'{' + quoted.join(u',') + u'}';
}

// A table row's refusal, or empty.
QString rowFault(const QString& name, const QString& code, const QSet<QString>& codesBefore)
{
    // Reading (documentsOf) and saving share these rules, so a table accepted by save can be shown
    // again.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Navedite naziv dokumenta.");
    if (code.size() != 1 || code == u" " || code == u"=")
        return QStringLiteral("Oznaka mora biti jedan znak.");
    // Case counts: "r" and "R" are two codes.
    if (codesBefore.contains(code))
        return QStringLiteral("Oznaka već postoji.");
    return {};
}

// With an error set the rows are empty. Both are empty when the file has no table, which is not an
// error.
struct DocumentTable
{
    QJsonArray rows;
    QString error;
};

DocumentTable documentsOf(const QList<IniLine>& entries)
{
    const IniLine* names = nullptr;
    const IniLine* codes = nullptr;
    // These point into the caller's list. If an id stands twice the last one is used, the same one
    // that byId in save keeps.
    for (const IniLine& e : entries) {
        if (e.id == kNames)
            names = &e;
        if (e.id == kCodes)
            codes = &e;
    }
    if (!names && !codes)
        return {};
    // A missing partner counts as an empty list, so names without codes end in the error about
    // unequal numbers.
    const std::optional<QStringList> n = names ? listOf(names->value) : QStringList();
    std::optional<QStringList> c = codes ? listOf(codes->value) : QStringList();
    if (codes && !c) {
        // Codes also stand as one text of characters: "FOP".
        QString plain = codes->value.trimmed();
        // "FOP" with its quotes becomes F, O, P. The size test keeps a single quote character from
        // being taken as both the opening and the closing one.
        if (plain.size() >= 2 && plain.startsWith(u'"') && plain.endsWith(u'"'))
            plain = plain.mid(1, plain.size() - 2);
        c = QStringList();
        for (const QChar ch : plain)
            c->append(QString(ch));
    }
    if (!n || !c)
        return {{}, QStringLiteral("Nazivi ili oznake dokumenata nisu ispravna lista")};
    if (n->size() != c->size())
        return {{}, QStringLiteral("Broj naziva i oznaka dokumenata nije isti")};
    DocumentTable table;
    QSet<QString> used;
    for (qsizetype i = 0; i < n->size(); ++i) {
        // One bad row drops the whole table. chopped(1) takes off the full stop, giving "Red 2:
        // Oznaka već postoji".
        if (const QString fault = rowFault(n->at(i), c->at(i), used); !fault.isEmpty())
            return {{}, QStringLiteral("Red ") + QString::number(i + 1) + QStringLiteral(": ") + fault.chopped(1)};
        used.insert(c->at(i));
        table.rows.append(QJsonObject{{"name", n->at(i)}, {"code", c->at(i)}});
    }
    return table;
}

QJsonObject sectionsOf(const QList<IniLine>& entries)
{
    QJsonObject sections;
    for (const IniLine& e : entries) {
        const QString section = e.section.toUpper();
        // value() returns a copy, so the changed object has to be put back. For a key repeated in
        // a section the last value stays, and entries before the first header go under an empty
        // name.
        QJsonObject values = sections.value(section).toObject();
        values.insert(e.key.toUpper(), e.value);
        sections.insert(section, values);
    }
    return sections;
}

// Tells the client whether to offer editing; save makes its own checks and does not rely on this.
bool canWrite(const RequestContext& ctx)
{
    return ctx.isMainOperator() && !ctx.access.readonly;
}

QJsonObject documentOf(const RequestContext& ctx)
{
    // Read even when the owner has a copy, because the defaults and types come from it.
    const QString base = baseIni(ctx);
    const OwnerCopy copy = ownerCopy(ctx);
    const QString text = copy.text.value_or(base);
    const QList<IniLine> entries = entriesOf(text);
    QHash<QString, QString> defaults;
    for (const IniLine& e : entriesOf(base))
        defaults.insert(e.id, e.value);
    QJsonArray list;
    // The type follows the base value, so DECIMALA with base 2 stays a number whatever the owner
    // has typed. An entry the base lacks is typed by its own value and has a null default.
    for (const IniLine& e : entries)
        list.append(QJsonObject{{"id", e.id},
                                {"key", e.key},
                                {"section", e.section},
                                {"type", typeOf(defaults.value(e.id, e.value))},
                                {"value", e.value},
                                {"default", defaults.contains(e.id) ? QJsonValue(defaults.value(e.id)) : QJsonValue()}});
    const DocumentTable documents = documentsOf(entries);
    return {{"firm_id", ctx.firmId},
            {"pos_god", ctx.posGod},
            {"revision", QString::number(copy.revision)},
            {"owner_id", ctx.userId},
            {"logical_path", copy.text ? QStringLiteral("zuv_ini/") + ctx.userId + QStringLiteral("/ZUV.INI")
                                       : QStringLiteral("SYS/FIRMA_") + ctx.firmId + QStringLiteral("/ZUV.INI")},
            {"source", copy.text ? QStringLiteral("owner") : QStringLiteral("base")},
            {"can_write", canWrite(ctx)},
            {"entries", list},
            {"documents", documents.rows},
            {"document_error", documents.error},
            {"text", text},
            {"sections", sectionsOf(entries)}};
}

// Rights, operation and revision are checked, in that order, before anything is written.
Reply save(RequestContext& ctx)
{
    ctx.requireWritable();
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("ZUV.INI menja samo glavni operater vlasnika baze."));
    const QString operation = ctx.bodyString(QStringLiteral("operation"));
    if (operation != u"save" && operation != u"reset")
        throw HttpError(400, QStringLiteral("Nepoznata radnja nad ZUV.INI."));
    const QString folder = ownerFolder(ctx);
    const OwnerCopy copy = ownerCopy(ctx);
    // Holds for a reset as well: with the copy at 1, a request naming "0" gets 409.
    if (ctx.bodyString(QStringLiteral("revision")) != QString::number(copy.revision))
        throw HttpError(409, QStringLiteral("ZUV.INI je u međuvremenu izmenjen. Ponovo učitajte podešavanja."));
    if (!QDir().mkpath(folder))
        throw HttpError(500, QStringLiteral("ZUV.INI vlasnika nije upisan."));
    if (operation == u"reset") {
        QFile::remove(folder + QStringLiteral("/ZUV.INI"));
        // The revision file stays and grows, so a page loaded before the reset cannot save over
        // it. Going back to 0 would make old pages valid again.
        writeFile(folder + QStringLiteral("/revision"), QByteArray::number(copy.revision + 1));
        return Reply::ok(documentOf(ctx));
    }

    QStringList lines = linesOf(copy.text.value_or(baseIni(ctx)));
    // Parsed from the same lines joined again, so that each entry's index fits the list changed
    // below.
    const QList<IniLine> entries = entriesOf(lines.join(u'\n'));
    QHash<QString, IniLine> byId;
    for (const IniLine& e : entries)
        byId.insert(e.id, e);
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    // All changes are gathered here first; a refused value or row leaves the file untouched.
    QHash<QString, QString> changed;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!byId.contains(it.key()))
            throw HttpError(400, QStringLiteral("Nepoznato podešavanje: ") + it.key());
        if (!it.value().isString())
            throw HttpError(400, QStringLiteral("Vrednost podešavanja ") + byId.value(it.key()).key + QStringLiteral(" nije tekst."));
        const QString v = it.value().toString();
        // A value is one line: nothing typed may start another key or section.
        if (v.contains(u'\n') || v.contains(u'\r') || v.contains(QChar(0)))
            throw HttpError(400, QStringLiteral("Vrednost podešavanja ") + byId.value(it.key()).key + QStringLiteral(" ne sme imati više redova."));
        changed.insert(it.key(), v.trimmed());
    }
    if (ctx.body().contains(QStringLiteral("documents"))) {
        QStringList names;
        QStringList codes;
        QSet<QString> used;
        const QJsonArray rows = ctx.bodyArray(QStringLiteral("documents"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            // Through QVariant a JSON number is taken too: code 1 becomes "1".
            const QString name = row.value(QStringLiteral("name")).toVariant().toString();
            const QString code = row.value(QStringLiteral("code")).toVariant().toString();
            if (const QString fault = rowFault(name, code, used); !fault.isEmpty())
                throw HttpError(400, QStringLiteral("Dokument ") + QString::number(i + 1) + QStringLiteral(": ") + fault);
            // literalOf does not escape, so a double quote would end its item early and the list
            // could not be read back.
            if (name.contains(u'"') || name.contains(u'\n') || name.contains(u'\r') || code == u"\"" || code == u"\n")
                throw HttpError(400, QStringLiteral("Dokument ") + QString::number(i + 1) + QStringLiteral(": naziv i oznaka ne smeju imati navodnike ni nove redove."));
            used.insert(code);
            names.append(name.trimmed());
            codes.append(code);
        }
        // Put in after "values", so the table wins over the same two ids sent there as plain text.
        changed.insert(kNames, literalOf(names));
        changed.insert(kCodes, literalOf(codes));
        // The table goes where its entries stand, else at the end of the file.
        for (const QString& id : {kNames, kCodes})
            if (!byId.contains(id)) {
                // The empty line just reserves a place; the loop below fills it. The section can
                // stay empty, because entriesOf gives these two keys bare ids even after the last
                // section.
                lines.append(QString());
                byId.insert(id, {int(lines.size() - 1), id, id == kNames ? QStringLiteral("Nazivi_dokumenata") : QStringLiteral("Oznake_dokumenata"), {}, {}});
            }
    }
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        const IniLine& e = byId[it.key()];
        lines[e.line] = e.key + u'=' + it.value();
    }
    // Whatever the source had, the copy is UTF-8 with "\r\n" line ends. The text goes first: if it
    // cannot be written, the revision does not grow and the same request can be sent again.
    writeFile(folder + QStringLiteral("/ZUV.INI"), lines.join(QStringLiteral("\r\n")).toUtf8());
    writeFile(folder + QStringLiteral("/revision"), QByteArray::number(copy.revision + 1));
    // Read again from disk, so the client gets the stored text and the revision for its next save.
    return Reply::ok(documentOf(ctx));
}

} // namespace

ZUV_SERVER_ROUTES(zuv_ini)
{
    // Anyone let in to the firm may read; the narrower right to write is checked inside save.
    routes.get(QStringLiteral("/rob/ui/zuv-ini"), Access::Firm, [](RequestContext& ctx) { return Reply::ok(documentOf(ctx)); });
    routes.post(QStringLiteral("/rob/ui/zuv-ini"), Access::Firm, save);
}
