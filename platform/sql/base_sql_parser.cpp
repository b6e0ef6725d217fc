/*
 * Turns a text describing database tables into a set of definitions that can be looked up by name.
 * The text is cut at each "[TABLE]" marker, and a piece gives at most one table: its lines are
 * gathered first, then the fields are read, and then the indexes, which are checked against those
 * fields. A piece without a name or usable fields is dropped silently, but an index on an unknown
 * field throws and ends the whole parse. Table and field names are stored in lower case, and
 * lookups lower their argument to match.
 */
#include "platform/sql/base_sql_parser.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// Parts of one field entry, split at commas outside double quotes; the quotes stay in the parts.
QStringList splitEntry(QStringView inner)
{
    QStringList parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted) {
            parts.append(inner.mid(start, i - start).trimmed().toString());
            start = i + 1;
        }
    }
    // The last part has no comma after it, so it is added here; an empty entry thus gives one
    // empty part, not none.
    parts.append(inner.mid(start).trimmed().toString());
    return parts;
}

QString cleanPart(const QString& part)
{
    // The size check keeps a lone quote from counting as both the opening and the closing one. The
    // second trim removes blanks that stood inside the quotes.
    QString s = part.trimmed();
    if (s.size() > 1 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2);
    return s.trimmed();
}

// Gives 0 for a part that is absent, not a whole number or too large for an int, so a width of 0
// can also mean that none was readable.
int wholeNumber(const QStringList& parts, qsizetype i)
{
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const int n = cleanPart(parts[i]).toInt(&ok, 10);
    return ok ? n : 0;
}

// Every innermost "{...}" of the structure text is one field entry; enclosing braces and the text
// between entries carry nothing.
QList<FieldDef> parseStructure(const QString& structure)
{
    QList<FieldDef> fields;
    qsizetype open = -1;
    for (qsizetype i = 0; i < structure.size(); ++i) {
        const QChar c = structure[i];
        if (c == u'{') {
            // A further opening brace moves the start, so in {{"A","C",10}} only the inner entry
            // is read; the outer closing brace then finds no open entry and is ignored.
            open = i;
        } else if (c == u'}' && open >= 0) {
            const QStringList parts = splitEntry(QStringView(structure).mid(open + 1, i - open - 1));
            open = -1;
            // An entry needs at least a name and a type; width and decimals may be left out.
            if (parts.size() < 2)
                continue;
            FieldDef field;
            field.name = cleanPart(parts[0]).toLower();
            field.type = cleanPart(parts[1]).toUpper();
            field.width = wholeNumber(parts, 2);
            field.decimals = wholeNumber(parts, 3);
            if (field.name.isEmpty() || field.type.isEmpty())
                continue;
            fields.append(field);
        }
    }
    return fields;
}

bool startsWithKey(const QString& line, QLatin1StringView key)
{
    return line.startsWith(key, Qt::CaseInsensitive);
}

// Only the first INDEX={...} block of a piece counts; each double-quoted string in it (without a
// line break) is one index.
QList<QStringList> parseIndexes(const QString& piece, const TableDef& table)
{
    static const QRegularExpression indexStart(QStringLiteral("INDEX\\s*=\\s*\\{"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]*$"));

    QList<QStringList> indexes;
    const QRegularExpressionMatch start = indexStart.match(piece);
    if (!start.hasMatch())
        return indexes;
    const qsizetype from = start.capturedEnd();
    const qsizetype close = piece.indexOf(u'}', from);
    // Without a closing brace the length is -1, which takes the rest of the piece.
    const QString block = piece.mid(from, close < 0 ? -1 : close - from);

    qsizetype pos = 0;
    while (true) {
        const qsizetype q1 = block.indexOf(u'"', pos);
        if (q1 < 0)
            break;
        const qsizetype q2 = block.indexOf(u'"', q1 + 1);
        if (q2 < 0)
            break;
        // Moved on before the checks below, so that skipping a string still continues after its
        // closing quote.
        pos = q2 + 1;
        const QString written = block.mid(q1 + 1, q2 - q1 - 1);
        if (written.contains(u'\n') || written.contains(u'\r'))
            continue;
        // An empty string is kept as an index without fields, so the later ones keep their
        // positions in the list.
        QStringList fields;
        if (!written.trimmed().isEmpty()) {
            for (const QString& part : written.split(u',')) {
                const QString name = part.trimmed().toLower();
                // The name must be one of the table's fields, so the fields have to be parsed
                // before this runs. An empty name, as after the trailing comma in "a,", is refused
                // too.
                if (!identifier.match(name).hasMatch() || table.field(name) == nullptr)
                    throw BaseSqlFormatError(QStringLiteral("Nepodržan indeks za tabelu ") + table.name
                                             + QStringLiteral(": ") + written);
                fields.append(name);
            }
        }
        indexes.append(fields);
    }
    return indexes;
}

void parsePiece(const QString& piece, TableDefs& tables)
{
    if (piece.trimmed().isEmpty())
        return;
    TableDef table;
    QStringList structure;
    // While set, lines without a key continue the structure; the next TABLE= or INDEX= line ends
    // it.
    bool structureOpen = false;
    for (const QString& rawLine : piece.split(u'\n')) {
        const QString line = rawLine.trimmed(); // also drops the CR of a CRLF break
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(QLatin1StringView("//")))
            continue;
        if (startsWithKey(line, QLatin1StringView("TABLE="))) {
            table.name = line.mid(line.indexOf(u'=') + 1).trimmed().toLower();
            structureOpen = false;
        } else if (startsWithKey(line, QLatin1StringView("STRUC="))) {
            structure.append(line.mid(line.indexOf(u'=') + 1).trimmed());
            structureOpen = true;
        } else if (startsWithKey(line, QLatin1StringView("INDEX="))) {
            // The index text is not collected here: parseIndexes searches the whole piece for it
            // later.
            structureOpen = false;
        } else if (structureOpen) {
            structure.append(line);
        }
    }
    if (table.name.isEmpty() || structure.isEmpty())
        return;
    // Joining the lines first lets one field entry run over several of them.
    table.fields = parseStructure(structure.join(u' '));
    if (table.fields.isEmpty())
        return;
    table.indexes = parseIndexes(piece, table);
    tables.insert(std::move(table));
}

} // namespace

// The first index that has fields and does not name "auto": of "", "auto" and "a,b" it returns a
// and b. Empty when there is none.
QStringList TableDef::firstIndexFields() const
{
    for (const QStringList& index : indexes) {
        if (!index.isEmpty() && !index.contains(QLatin1StringView("auto")))
            return index;
    }
    return {};
}

bool TableDef::hasDtLast() const
{
    return field(QStringLiteral("dt_last")) != nullptr;
}

const FieldDef* TableDef::field(const QString& fieldName) const
{
    const QString wanted = fieldName.toLower();
    for (const FieldDef& f : fields) {
        if (f.name == wanted)
            return &f;
    }
    return nullptr;
}

// The pointer leads into the stored tables, so don't keep it across an insert, which may replace
// or move them.
const TableDef* TableDefs::find(const QString& name) const
{
    const auto it = m_byName.constFind(name.toLower());
    return it == m_byName.constEnd() ? nullptr : &m_tables[*it];
}

QStringList TableDefs::names() const
{
    QStringList result;
    result.reserve(m_tables.size());
    for (const TableDef& t : m_tables)
        result.append(t.name);
    return result;
}

// A name already present has its definition replaced in place, so the later one wins but keeps the
// earlier position in names(). The name must arrive in lower case, as parsePiece makes it, or
// find() will miss it.
void TableDefs::insert(TableDef table)
{
    const auto it = m_byName.constFind(table.name);
    if (it != m_byName.constEnd()) {
        m_tables[*it] = std::move(table);
        return;
    }
    // The size before appending is the position the new table will get, and the name has to be
    // read before the table is moved from.
    m_byName.insert(table.name, m_tables.size());
    m_tables.append(std::move(table));
}

TableDefs BaseSqlParser::parse(const QString& text)
{
    TableDefs tables;
    // The marker counts only in capitals. Text ahead of the first marker is a piece like the
    // others and is dropped unless it describes a table.
    for (const QString& piece : text.split(QStringLiteral("[TABLE]"), Qt::KeepEmptyParts, Qt::CaseSensitive))
        parsePiece(piece, tables);
    return tables;
}

} // namespace zuv
