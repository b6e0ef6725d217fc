/*
 * Packs tables into a ZIP and unpacks them again, checking what comes in. The writer spools each
 * table to its own file in a temporary folder, in the order beginTable, addRow, endTable; finish()
 * then zips these files with the manifest and the definition. The reader opens the ZIP, checks
 * manifest and definition in its constructor, and streams a table's rows through readRows. Both
 * sides share the naming of entries and the rule for names, and both report trouble by throwing
 * AppError through fail(). The reader's byte total runs on over its whole life, so reading a table
 * twice counts twice.
 */
#include "admin/archive/zuv_portable_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zip.h>

namespace zuv::admin {

namespace {

const QString kFormat = QStringLiteral("zuv-portable");
// The reader refuses a greater number than this, so a change that older readers must not take
// needs a higher value.
constexpr int kVersion = 1;
// The manifest and the definition are read whole: no more than this.
constexpr qint64 kMaxHeaderBytes = 16 * 1024 * 1024;
// The writer ends every row with a line break and writes no empty line; a few are forgiven (an
// editor's last line), a table of them is not read through line by line.
constexpr qint64 kMaxBlankLines = 1000;

// Closes an entry when an exception leaves read(); the result of zip_fclose is dropped here, which
// is why the normal path closes by hand.
struct EntryCloser
{
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Being noreturn, it lets callers use a pointer right after the check that calls it.
[[noreturn]] void fail(const QString& text)
{
    throw AppError(QStringLiteral("Prenosna arhiva: ") + text);
}

// Names of one to 63 characters, lower case only: "s_pp" passes, while "S_PP", "2pp" and "s pp" do
// not. Table names also become entry paths, so a slash or a dot must not get through.
bool plainName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return identifier.match(name).hasMatch();
}

QString entryOf(const QString& table)
{
    return QStringLiteral("tables/") + table + QStringLiteral(".jsonl");
}

} // namespace

QJsonObject portableDefinition(const TableDefs& tables)
{
    QJsonArray list;
    for (const TableDef& t : tables) {
        QJsonArray fields;
        for (const FieldDef& f : t.fields)
            fields.append(QJsonObject{{QStringLiteral("name"), f.name},
                                      {QStringLiteral("type"), f.type},
                                      {QStringLiteral("width"), f.width},
                                      {QStringLiteral("decimals"), f.decimals}});
        list.append(QJsonObject{{QStringLiteral("name"), t.name}, {QStringLiteral("fields"), fields}});
    }
    return {{QStringLiteral("tables"), list}};
}

// Throws at the first bad name or table without fields, so a caller gets the whole list or none of
// it. Keys that are absent read as empty text or 0: a missing name is refused by plainName, a
// missing width becomes 0.
TableDefs portableTables(const QJsonObject& definition)
{
    TableDefs out;
    for (const QJsonValue& value : definition.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = value.toObject();
        TableDef def;
        // Lowered before the check, so a definition that says "S_PP" is taken as "s_pp".
        def.name = t.value(QStringLiteral("name")).toString().toLower();
        if (!plainName(def.name))
            fail(QStringLiteral("neispravan naziv tabele \"") + def.name + QStringLiteral("\"."));
        for (const QJsonValue& fv : t.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject f = fv.toObject();
            FieldDef field;
            field.name = f.value(QStringLiteral("name")).toString().toLower();
            field.type = f.value(QStringLiteral("type")).toString().toUpper();
            field.width = f.value(QStringLiteral("width")).toInt();
            field.decimals = f.value(QStringLiteral("decimals")).toInt();
            if (!plainName(field.name))
                fail(QStringLiteral("neispravno polje \"") + field.name + QStringLiteral("\" u tabeli ") + def.name + u'.');
            def.fields.append(field);
        }
        if (def.fields.isEmpty())
            fail(QStringLiteral("tabela ") + def.name + QStringLiteral(" nema polja."));
        out.insert(def);
    }
    return out;
}

// What is gathered between beginTable and finish(). The temporary folder goes with it, so a writer
// dropped before finish() takes its spooled tables along.
struct PortableArchiveWriter::State
{
    QString path;
    QTemporaryDir work;
    TableDefs tables;
    QJsonObject counts;
    // Set only while a table is open; addRow and endTable go by it.
    std::unique_ptr<QFile> current;
    QString currentName;
    int width = 0;
    qint64 rows = 0;
};

PortableArchiveWriter::PortableArchiveWriter(QString path)
    : m_state(std::make_unique<State>())
{
    m_state->path = std::move(path);
    // A throw here still destroys m_state, which is already built.
    if (!m_state->work.isValid())
        fail(QStringLiteral("radni folder nije moguće napraviti."));
    QDir(m_state->work.path()).mkpath(QStringLiteral("tables"));
}

PortableArchiveWriter::~PortableArchiveWriter() = default;

// Closes the table before it, if one is still open, so calling endTable between tables is
// optional. A name can be used once per archive, since it decides both the spool file and the
// entry.
void PortableArchiveWriter::beginTable(const TableDef& table)
{
    if (m_state->current)
        endTable();
    if (!plainName(table.name) || m_state->tables.contains(table.name))
        fail(QStringLiteral("neispravan naziv tabele \"") + table.name + QStringLiteral("\"."));
    m_state->tables.insert(table);
    m_state->currentName = table.name;
    m_state->width = int(table.fields.size());
    m_state->rows = 0;
    // The file is made at once, so a table that gets no rows still has its (empty) entry in the
    // archive.
    m_state->current = std::make_unique<QFile>(QDir(m_state->work.path()).filePath(entryOf(table.name)));
    if (!m_state->current->open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("tabelu ") + table.name + QStringLiteral(" nije moguće upisati."));
}

void PortableArchiveWriter::addRow(const QStringList& values)
{
    // The width is checked before anything is written, so a refused row leaves neither bytes nor a
    // count behind.
    if (!m_state->current || values.size() != m_state->width)
        fail(QStringLiteral("red ne odgovara tabeli ") + m_state->currentName + u'.');
    QJsonArray row;
    for (const QString& v : values)
        row.append(v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v));
    // Compact JSON has no line breaks of its own and writes one inside a text as \n escaped, so
    // the raw break added below marks the end of a row and nothing else.
    QByteArray line = QJsonDocument(row).toJson(QJsonDocument::Compact);
    line += '\n';
    if (m_state->current->write(line) != line.size())
        fail(QStringLiteral("tabelu ") + m_state->currentName + QStringLiteral(" nije moguće upisati."));
    ++m_state->rows;
}

// Does nothing when no table is open, which lets beginTable and finish() call it freely.
void PortableArchiveWriter::endTable()
{
    if (!m_state->current)
        return;
    m_state->current->close();
    m_state->current.reset();
    // JSON numbers are doubles, exact for whole numbers up to 2^53.
    m_state->counts.insert(m_state->currentName, double(m_state->rows));
}

// Builds the archive under a temporary name and moves it into place last. The caller's manifest
// keys are kept, except that "format", "version" and "rows" are overwritten.
void PortableArchiveWriter::finish(QJsonObject manifest)
{
    endTable();
    manifest.insert(QStringLiteral("format"), kFormat);
    manifest.insert(QStringLiteral("version"), kVersion);
    manifest.insert(QStringLiteral("rows"), m_state->counts);
    const QString partial = m_state->path + QStringLiteral(".tmp");
    QFile::remove(partial);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr)
        fail(QStringLiteral("arhivu nije moguće napraviti."));
    // These two byte arrays must outlive zip_close: libzip keeps only the pointer and reads the
    // data when the archive is closed.
    const QByteArray manifestText = QJsonDocument(manifest).toJson();
    const QByteArray definitionText = QJsonDocument(portableDefinition(m_state->tables)).toJson();
    const auto addBuffer = [&](const char* name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // A source belongs to the archive once zip_file_add succeeds; after a failure it is still
        // ours to free. Freeing a null source does nothing.
        if (!source || zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return false;
        }
        return true;
    };
    bool ok = addBuffer("manifest.json", manifestText) && addBuffer("definition.json", definitionText);
    for (const QString& name : m_state->tables.names()) {
        if (!ok)
            break;
        const QByteArray file = QFile::encodeName(QDir(m_state->work.path()).filePath(entryOf(name)));
        // The spool file is read only at zip_close, so the work folder has to stay until then.
        // Length -1 takes the file to its end.
        zip_source_t* source = zip_source_file(zip, file.constData(), 0, -1);
        ok = source && zip_file_add(zip, entryOf(name).toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok)
            zip_source_free(source);
    }
    // A failed zip_close leaves the handle open, so both kinds of failure need zip_discard. When
    // adding failed, zip_close is not tried at all.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        QFile::remove(partial);
        fail(QStringLiteral("arhivu nije moguće napraviti."));
    }
    // QFile::rename does not overwrite, so an archive already at the path has to go first.
    QFile::remove(m_state->path);
    if (!QFile::rename(partial, m_state->path))
        fail(QStringLiteral("arhivu nije moguće upisati: ") + m_state->path);
}

// Owns the open ZIP. It is a separate object so that a throw in the reader's constructor still
// closes the archive, the reader's own destructor not running then.
struct PortableArchiveReader::State
{
    zip_t* zip = nullptr;
    PortableArchiveLimits limits;
    // Bytes unpacked so far by all reads together, the manifest and the definition included.
    qint64 total = 0;
    TableDefs tables;
    QJsonObject manifest;

    ~State()
    {
        if (zip)
            zip_discard(zip);
    }

    // Reads one entry piece by piece; every byte counts against the limits. The entry is closed
    // however the reading ends, a row refused by `piece` included.
    void read(const QString& name, const std::function<bool(QByteArrayView)>& piece)
    {
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(zip, name.toUtf8().constData(), 0));
        if (!entry)
            fail(QStringLiteral("nedostaje ") + name + u'.');
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        qint64 entryBytes = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                fail(QStringLiteral("oštećen deo ") + name + u'.');
            if (n == 0)
                break;
            // Counted before the piece is handed on, so content over a limit never reaches the
            // callback.
            entryBytes += n;
            total += n;
            if (entryBytes > limits.maxEntryBytes || total > limits.maxTotalBytes)
                fail(QStringLiteral("sadržaj je veći od dozvoljenog."));
            if (!piece(QByteArrayView(buffer.constData(), n)))
                break;
        }
        // release() takes the entry from the guard, which would otherwise close it a second time,
        // and lets the result of closing be checked.
        if (zip_fclose(entry.release()) != 0)
            fail(QStringLiteral("oštećen deo ") + name + u'.');
    }

    QJsonObject readObject(const QString& name)
    {
        QByteArray bytes;
        read(name, [&](QByteArrayView piece) {
            bytes.append(piece);
            // Checked with each piece, so an oversized header stops after at most one buffer more
            // than the limit.
            if (bytes.size() > kMaxHeaderBytes)
                fail(name + QStringLiteral(" je prevelik."));
            return true;
        });
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            fail(name + QStringLiteral(" nije ispravan JSON objekat."));
        return doc.object();
    }
};

PortableArchiveReader::PortableArchiveReader(const QString& path, PortableArchiveLimits limits)
    : m_state(std::make_unique<State>())
{
    m_state->limits = limits;
    int code = 0;
    // ZIP_CHECKCONS has libzip compare the archive's own records with each other and refuse it
    // when they disagree.
    m_state->zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (m_state->zip == nullptr)
        fail(QStringLiteral("fajl nije ZIP arhiva."));
    m_state->manifest = m_state->readObject(QStringLiteral("manifest.json"));
    // The manifest is judged before the definition is read, so a foreign ZIP is reported as an
    // unknown format.
    if (m_state->manifest.value(QStringLiteral("format")).toString() != kFormat)
        fail(QStringLiteral("nepoznat format."));
    if (m_state->manifest.value(QStringLiteral("version")).toInt() > kVersion)
        fail(QStringLiteral("novija verzija formata od podržane."));
    m_state->tables = portableTables(m_state->readObject(QStringLiteral("definition.json")));
}

PortableArchiveReader::~PortableArchiveReader() = default;

const TableDefs& PortableArchiveReader::tables() const
{
    return m_state->tables;
}

const QJsonObject& PortableArchiveReader::manifest() const
{
    return m_state->manifest;
}

// Cuts the entry into lines across buffer borders and hands over each parsed row. Rows go out as
// they are read, so a fault further down throws after earlier rows were delivered; a caller has to
// be able to undo them.
void PortableArchiveReader::readRows(const QString& table, const std::function<bool(const QStringList& values)>& row)
{
    const TableDef* def = m_state->tables.find(table);
    if (!def)
        fail(QStringLiteral("nema tabele ") + table + u'.');
    const qsizetype width = def->fields.size();
    // The manifest's count of the table's rows, where it gives one: more rows are refused as they
    // come, fewer at the end.
    const QJsonValue counted = m_state->manifest.value(QStringLiteral("rows")).toObject().value(def->name);
    // -1 stands for no count given, and then no count is checked.
    const qint64 expected = counted.isDouble() ? qint64(counted.toDouble()) : -1;
    const auto wrongCount = [&] {
        fail(QStringLiteral("broj redova tabele %1 ne odgovara manifestu (%2).").arg(def->name).arg(expected));
    };
    qint64 rows = 0;
    qint64 blanks = 0;
    QByteArray line;
    bool go = true;
    const auto takeLine = [&](const QByteArray& text) {
        if (text.size() > m_state->limits.maxLineBytes)
            fail(QStringLiteral("red u tabeli ") + def->name + QStringLiteral(" je prevelik."));
        if (text.trimmed().isEmpty()) {
            if (++blanks > kMaxBlankLines)
                fail(QStringLiteral("tabela ") + def->name + QStringLiteral(" ima prazne redove."));
            return;
        }
        // Rows are counted only when there is a count to compare with. With 2 expected, the third
        // row makes 3 > 2 and is refused before it is parsed.
        if (expected >= 0 && ++rows > expected)
            wrongCount();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != width)
            fail(QStringLiteral("neispravan red u tabeli ") + def->name + u'.');
        QStringList values;
        values.reserve(width);
        for (const QJsonValue& v : doc.array()) {
            if (v.isNull())
                values.append(QString());
            else if (v.isString())
                values.append(v.toString().isNull() ? QStringLiteral("") : v.toString());
            else
                fail(QStringLiteral("neispravan red u tabeli ") + def->name + u'.');
        }
        go = row(values);
    };
    // Uses the name from the checked definition, not the caller's text.
    m_state->read(entryOf(def->name), [&](QByteArrayView piece) {
        qsizetype start = 0;
        while (go && start < piece.size()) {
            const qsizetype end = piece.indexOf('\n', start);
            if (end < 0) {
                line.append(piece.sliced(start));
                // Tested on the unfinished line too; without this, an entry with no line break
                // would pile up in memory as far as the entry limit.
                if (line.size() > m_state->limits.maxLineBytes)
                    fail(QStringLiteral("red u tabeli ") + def->name + QStringLiteral(" je prevelik."));
                break;
            }
            // `line` may already hold the start of this row from the buffer before.
            line.append(piece.sliced(start, end - start));
            takeLine(line);
            line.clear();
            start = end + 1;
        }
        return go;
    });
    if (go) {
        // Takes a last row that has no line break. After a well-ended file the rest is empty and
        // counts as one blank line.
        takeLine(line);
        // Only a full reading can be short of rows, so a callback that stopped early, even on this
        // last line, skips the check.
        if (go && expected >= 0 && rows != expected)
            wrongCount();
    }
}

} // namespace zuv::admin
