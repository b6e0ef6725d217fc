/*
 * Renders a report to PDF from a JSON snapshot of a CMD run, whose variables and table rows
 * replace any live data. zuvGenerateCmdReport provides the pictures and a temporary folder, handle
 * checks and decodes the request, and zuvRenderLocalPdf builds an engine from the result and
 * executes the report. handle also supplies two callbacks: one sets up the runtime before the
 * report, the other reads the requested variables back after it. Values travel both ways as
 * objects with a "type" and mostly a "value". Bad input and failed runs end in a ZuvError, not in
 * a partial reply.
 */
#include "legacy/reports/zuv_cmd_report_generation.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/layout/zuv_cmd_report_pictures.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_document_print.h"
#include "legacy/reports/zuv_local_engine.h"
#include "platform/zuv_json_number.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QRegularExpression>

namespace zuv {

namespace {

// The source text of a code block delivered in a snapshot; turned into a block when the run is
// prepared, so that it sees the run's variables.
class BlockSource : public ZuvObject
{
public:
    explicit BlockSource(QString text) : source(std::move(text)) {}
    // The object is only a carrier for the text: it reads as nil, ignores writes, and handle
    // recognises it by its type.
    ZuvValue getProperty(const QString&) override { return {}; }
    void setProperty(const QString&, const ZuvValue&) override {}
    ZuvValue call(const QString&, const ZuvList&) override { return {}; }
    QString source;
};

// Given to the engine as its data source, so a report that asks for a table outside the snapshot
// fails with the table's name and does not print from incomplete data.
class SnapshotOnlyData : public ZuvDataSource
{
public:
    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>&, const QStringList&) override
    {
        throw missing(table);
    }
    std::vector<ZuvRecord> dictionary(const QString& table) override { throw missing(table); }
    ZuvRecord emptyRecord(const QString& table) override { throw missing(table); }

private:
    static ZuvError missing(const QString& table)
    {
        return ZuvError(QStringLiteral("CMD snimak nema sve podatke za PDF: ") + table);
    }
};

ZuvError requestError()
{
    return ZuvError(QStringLiteral("Neispravan zahtev lokalnog PDF-a"));
}

// Decodes the types that hold no other values. A value of the wrong JSON kind is refused, never
// converted, and a type not listed here, including a missing one, ends in the last error.
ZuvValue decodePlain(const QString& type, const QJsonValue& value)
{
    const ZuvError bad(QStringLiteral("Neispravan podatak eRačuna"));
    if (type == QLatin1String("nil"))
        return {};
    if (type == QLatin1String("text")) {
        if (!value.isString())
            throw bad;
        return ZuvValue(value.toString());
    }
    if (type == QLatin1String("bool")) {
        if (!value.isBool())
            throw bad;
        return ZuvValue(value.toBool());
    }
    if (type == QLatin1String("number")) {
        // Numbers travel as text, so they never pass through a JSON double. "-12.50" and "1e3"
        // match, while "007", "+5", ".5" and "5." do not.
        static const QRegularExpression kNumber(QStringLiteral("^-?(?:0|[1-9]\\d*)(?:\\.\\d+)?(?:[eE][+-]?\\d+)?$"));
        if (!value.isString() || !kNumber.match(value.toString()).hasMatch())
            throw bad;
        return ZuvValue(ZuvNumber::parse(value.toString()));
    }
    if (type == QLatin1String("date")) {
        // An explicit null is the empty date, as zuvEncodeSnapshotValue writes it. A missing value
        // is not null to Qt and is refused below.
        if (value.isNull())
            return ZuvValue(kZuvEmptyDate);
        if (!value.isString())
            throw bad;
        const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
        // Formatting the date again and comparing admits just the exact form: "2026-02-05" passes,
        // while "2026-02-30" is no valid date.
        if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != value.toString())
            throw bad;
        return ZuvValue(date);
    }
    throw ZuvError(QStringLiteral("Nepodržan tip podatka eRačuna"));
}

// Turns the ASCII signs that stand for Serbian letters into those letters, so "Porud`bina" becomes
// "Porudžbina". The two strings pair by position. The sign @ becomes Ž only on request, since it
// is also an ordinary character.
QString c2ascii(QString text, bool withAt)
{
    static const char16_t kFrom[] = u"~^{[}]`|\\";
    static const char16_t kTo[] = u"čČšŠćĆžđĐ";
    for (QChar& c : text) {
        // The bound is the length of both strings and must change together with them.
        for (int i = 0; i < 9; ++i)
            if (c.unicode() == kFrom[i]) {
                c = QChar(kTo[i]);
                break;
            }
        if (withAt && c == QLatin1Char('@'))
            c = QChar(u'Ž');
    }
    return text;
}

ZuvValue c2asciiValue(const ZuvValue& value, bool withAt)
{
    // Arrays are converted item by item, at any depth, into a new array. One item that is neither
    // text nor array, nil included, fails the whole call.
    if (value.isArray()) {
        ZuvList items;
        for (const ZuvValue& item : value.array()->items)
            items.push_back(c2asciiValue(item, withAt));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    if (!value.isText())
        throw ZuvError(QStringLiteral("c2Ascii zahteva tekst ili niz"));
    return ZuvValue(c2ascii(value.text(), withAt));
}

} // namespace

// Decodes one typed value, calling itself for the items of arrays and objects. Each level adds one
// to depth, and a value past 32 is refused, which bounds the recursion whatever the input.
ZuvValue zuvDecodeSnapshotValue(const QJsonValue& value, int depth)
{
    if (!value.isObject() || depth > 32)
        throw ZuvError(QStringLiteral("Neispravan PDF kontekst"));
    const QJsonObject object = value.toObject();
    const QString type = object.value(QLatin1String("type")).toString();
    const QJsonValue inner = object.value(QLatin1String("value"));
    if (type == QLatin1String("array")) {
        // The limit holds for each array by itself, not for the snapshot as a whole.
        if (!inner.isArray() || inner.toArray().size() > 100000)
            throw ZuvError(QStringLiteral("Prevelik PDF niz"));
        ZuvList items;
        for (const QJsonValue& element : inner.toArray())
            items.push_back(zuvDecodeSnapshotValue(element, depth + 1));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    if (type == QLatin1String("object")) {
        if (!inner.isObject() || inner.toObject().size() > 1024)
            throw ZuvError(QStringLiteral("Neispravan PDF objekat"));
        const QJsonObject map = inner.toObject();
        std::vector<ZuvRecordData::Field> fields;
        // QJsonObject iterates in key order, so the record's fields come out sorted by name and
        // not in the order they were sent.
        for (auto it = map.begin(); it != map.end(); ++it)
            fields.emplace_back(it.key(), zuvDecodeSnapshotValue(it.value(), depth + 1));
        return ZuvValue(zuvNewRecord(std::move(fields)));
    }
    if (type == QLatin1String("block")) {
        if (!inner.isString() || inner.toString().size() > 100000)
            throw ZuvError(QStringLiteral("Neispravan PDF blok"));
        ZuvNodePtr node;
        try {
            // The parse only proves that the text is a single block; the node is dropped and the
            // source kept. A syntax error leaves the node null and so gives the same error as an
            // expression of another kind.
            node = ZuvParser(inner.toString()).parse();
        } catch (const ZuvError&) {
            node.reset();
        }
        if (!node || node->kind != ZuvNodeKind::Block)
            throw ZuvError::argument(QStringLiteral("Očekivan izvorni CMD blok"));
        return ZuvValue(std::shared_ptr<ZuvObject>(std::make_shared<BlockSource>(inner.toString())));
    }
    return decodePlain(type, inner);
}

// Writes the form that zuvDecodeSnapshotValue reads: numbers as text, the empty date as null, nil
// with no value at all. Records and other objects have no form here and throw, also when they sit
// inside an array.
QJsonObject zuvEncodeSnapshotValue(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return {{QStringLiteral("type"), QStringLiteral("nil")}};
    case ZuvKind::EmptyDate:
        return {{QStringLiteral("type"), QStringLiteral("date")}, {QStringLiteral("value"), QJsonValue::Null}};
    case ZuvKind::Number:
        return {{QStringLiteral("type"), QStringLiteral("number")}, {QStringLiteral("value"), value.number().toString()}};
    case ZuvKind::Logical:
        return {{QStringLiteral("type"), QStringLiteral("bool")}, {QStringLiteral("value"), value.logical()}};
    case ZuvKind::Text:
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("value"), value.text()}};
    case ZuvKind::Date:
        return {{QStringLiteral("type"), QStringLiteral("date")},
                {QStringLiteral("value"), value.date().toString(QStringLiteral("yyyy-MM-dd"))}};
    case ZuvKind::Array: {
        QJsonArray items;
        for (const ZuvValue& item : value.array()->items)
            items.append(zuvEncodeSnapshotValue(item));
        return {{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("value"), items}};
    }
    default:
        throw ZuvError(QStringLiteral("Nepodržan rezultat PDF bloka"));
    }
}

ZuvContextSources::ZuvContextSources(ZuvSources& disk, QHash<QString, QString> sourceHashes)
    : m_disk(disk)
    , m_hashes(std::move(sourceHashes))
{}

std::optional<QString> ZuvContextSources::resolve(const QString& name)
{
    return m_disk.resolve(name);
}

QString ZuvContextSources::read(const QString& name)
{
    const QString text = m_disk.read(name);
    QString key = name;
    // The lookup key is the bare file name in upper case: "forms\Faktura.frp" becomes
    // "FAKTURA.FRP".
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    key = key.section(QLatin1Char('/'), -1).toUpper();
    const auto it = m_hashes.constFind(key);
    // An FRP without a hash counts as a mismatch, while other files are checked only when a hash
    // was sent. The hash covers the text as read, encoded as UTF-8, not the raw bytes on disk.
    const bool mismatch = (key.endsWith(QLatin1String(".FRP")) && it == m_hashes.constEnd())
                          || (it != m_hashes.constEnd()
                              && QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex() != it->toLatin1());
    if (mismatch)
        throw ZuvError(QStringLiteral("Lokalni FRP ne odgovara snimku CMD pripreme: ") + key);
    return text;
}

// Checks the areas, builds an engine over them and runs the steps in a fixed order: positions,
// document context, prepare, report, collect, close. An exception from any step after the engine
// exists closes its tables and is passed on.
QByteArray zuvRenderLocalPdf(const ZuvLocalPdfRequest& request, const QString& directory,
                             const ZuvCmdReportGeneration::ReadPicture& readPicture, ZuvSources& sources)
{
    // Null means the alias is absent; an alias with no rows yields an empty list and is accepted.
    // If an alias occurs twice, the first one wins.
    auto rowsOf = [&request](const QString& alias) -> const std::vector<ZuvRecord>* {
        for (const auto& [a, rows] : request.rows)
            if (a == alias)
                return &rows;
        return nullptr;
    };
    if (!rowsOf(request.activeAlias))
        throw ZuvError(QStringLiteral("Nedostaje aktivni alias za PDF: ") + request.activeAlias);
    for (const auto& [alias, position] : request.positions) {
        const auto* rows = rowsOf(alias);
        // Positions count from 1, and one past the last row is allowed: three rows accept 1 to 4,
        // an empty area only 1.
        if (!rows || position < 1 || position > std::int64_t(rows->size()) + 1)
            throw ZuvError(QStringLiteral("Neispravna pozicija aliasa za PDF: ") + alias);
    }
    ZuvFrpPdf pdf = createZuvReportPdf();
    pdf.imageLookup = readPicture;
    ZuvLocalEngine::Options options;
    for (const auto& [alias, rows] : request.rows) {
        std::vector<ZuvRecord> copies;
        for (const ZuvRecord& row : rows)
            copies.push_back(zuvNormalize(ZuvValue(row)).record());
        options.areas.emplace_back(alias, std::move(copies));
    }
    options.selected = request.activeAlias;
    ZuvLocalEngine engine(
        [](const QString& title, const QStringList&) -> int {
            // Nobody can answer during this run, so a report that asks for a choice fails with the
            // question's title.
            throw ZuvError(QStringLiteral("Izveštaj zahteva izbor: ") + title);
        },
        std::make_shared<SnapshotOnlyData>(), directory, pdf, sources, request.variables, std::move(options));
    try {
        for (const auto& [alias, position] : request.positions)
            engine.runtime().area(ZuvValue(alias)).recno = position;
        engine.runtime().context().pushFrame();
        if (request.documentContext)
            zuvDocument(engine, request.documentContext);
        if (request.prepare)
            request.prepare(engine);
        const QByteArray bytes = engine.execute(request.report);
        // A report can finish without having produced a document, so the result must at least
        // start with the PDF signature.
        if (bytes.size() < 5 || !bytes.startsWith("%PDF-"))
            throw ZuvError(QStringLiteral("Lokalni izveštaj nije formirao PDF"));
        // Runs only after a good PDF and before the tables close. If it throws, the PDF is
        // discarded.
        if (request.collect)
            request.collect(engine);
        engine.dbf().close();
        return bytes;
    } catch (...) {
        try {
            engine.dbf().close();
        } catch (const ZuvError&) {
            // The run's own failure is the one to report.
        }
        // The inner handler has ended by now, so this rethrows the failure of the run and not that
        // of the close.
        throw;
    }
}

QJsonObject zuvGenerateCmdReport(const QString& aplFolder, const QString& firmId, const QString& userId,
                                 ZuvSources& sources, const QJsonObject& request)
{
    // PIC is the sibling of the program folder: ".../00012/APL" gives ".../00012/PIC". The path
    // must not end in a slash, or QFileInfo would take APL itself as the parent.
    const QString pictureFolder = QFileInfo(aplFolder).absoluteDir().filePath(QStringLiteral("PIC"));
    const ZuvCmdReportPictures pictures(pictureFolder, firmId, userId);
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/zuv-erac-pdf-XXXXXX"));
    if (!directory.isValid())
        throw ZuvError(QStringLiteral("Privremeni folder za PDF nije napravljen"));
    // QTemporaryDir removes the folder with everything in it, also when the run fails.
    return ZuvCmdReportGeneration(sources, directory.path(), [&pictures](const QString& name) { return pictures.read(name); })
        .handle(request);
}

ZuvCmdReportGeneration::ZuvCmdReportGeneration(ZuvSources& sources, QString directory, ReadPicture readPicture)
    : m_sources(sources)
    , m_directory(std::move(directory))
    , m_readPicture(std::move(readPicture))
{}

// Decodes the whole request before anything is rendered, so malformed input never reaches an
// engine. Whether the active area exists and the positions are in range is left to
// zuvRenderLocalPdf.
QJsonObject ZuvCmdReportGeneration::handle(const QJsonObject& request)
{
    // Admits a bare file name only: "faktura.frp" matches, but a name with a folder, a space or a
    // second dot does not.
    static const QRegularExpression kReport(QStringLiteral("^[A-Za-z0-9_-]+\\.[Ff][Rr][Pp]$"));
    // Aliases must already be in upper case: "ROB_2" passes, "rob" and "2A" do not.
    static const QRegularExpression kAlias(QStringLiteral("^[A-Z_][A-Z_0-9]*$"));
    const QJsonValue variables = request.value(QLatin1String("variables"));
    const QJsonValue areas = request.value(QLatin1String("areas"));
    if (request.value(QLatin1String("type")).toString() != QLatin1String("report_generate")
        || request.value(QLatin1String("schema")).toString() != QLatin1String("zuv.cmd.report/1")
        || !request.value(QLatin1String("report")).isString()
        || !kReport.match(request.value(QLatin1String("report")).toString()).hasMatch() || !variables.isObject()
        || variables.toObject().size() > 1024 || !areas.isObject() || areas.toObject().size() > 64
        || !request.value(QLatin1String("active_area")).isString())
        throw requestError();

    ZuvLocalPdfRequest run;
    run.report = request.value(QLatin1String("report")).toString();
    run.activeAlias = request.value(QLatin1String("active_area")).toString();
    // Blocks are kept apart from the plain variables because they can be built only once a runtime
    // holds those variables.
    std::vector<std::pair<QString, QString>> blocks;
    QSet<QString> known;
    const QJsonObject variableMap = variables.toObject();
    for (auto it = variableMap.begin(); it != variableMap.end(); ++it) {
        const ZuvValue value = zuvDecodeSnapshotValue(it.value());
        known.insert(it.key());
        if (value.isObject()) {
            // Just a block that is the variable's own value is picked out; arrays and records are
            // not searched.
            if (auto* block = dynamic_cast<BlockSource*>(value.object().get())) {
                blocks.emplace_back(it.key(), block->source);
                continue;
            }
        }
        run.variables.emplace_back(it.key(), value);
    }
    const QJsonObject areaMap = areas.toObject();
    for (auto it = areaMap.begin(); it != areaMap.end(); ++it) {
        if (!it.value().isObject() || !kAlias.match(it.key()).hasMatch())
            throw ZuvError(QStringLiteral("Neispravna PDF oblast"));
        const QJsonObject area = it.value().toObject();
        const ZuvValue rows = zuvDecodeSnapshotValue(area.value(QLatin1String("rows")));
        if (!rows.isArray())
            throw ZuvError(QStringLiteral("Neispravni PDF redovi"));
        std::vector<ZuvRecord> records;
        for (const ZuvValue& row : rows.array()->items) {
            if (!row.isRecord())
                throw ZuvError(QStringLiteral("Neispravni PDF redovi"));
            records.push_back(row.record());
        }
        const QJsonValue position = area.value(QLatin1String("position"));
        const std::optional<qint64> whole = zuvJsonInteger(position);
        if (!whole)
            throw ZuvError(QStringLiteral("Neispravni PDF redovi"));
        // Rows and position are added together under one alias, so each position finds its rows in
        // the later check.
        run.rows.emplace_back(it.key(), std::move(records));
        run.positions.emplace_back(it.key(), std::int64_t(*whole));
    }
    QStringList returns;
    const QJsonValue returnValue = request.value(QLatin1String("return_variables"));
    // Absent and null both mean that nothing is returned; the reply then has an empty "variables"
    // object.
    if (!returnValue.isUndefined() && !returnValue.isNull()) {
        if (!returnValue.isArray() || returnValue.toArray().size() > 64)
            throw ZuvError(QStringLiteral("Nedozvoljeni povratni PDF podaci"));
        for (const QJsonValue& name : returnValue.toArray()) {
            // Only variables sent in this request may be asked for, spelled exactly as sent,
            // although the runtime lookup later uses upper case.
            if (!name.isString() || !known.contains(name.toString()))
                throw ZuvError(QStringLiteral("Nedozvoljeni povratni PDF podaci"));
            if (!returns.contains(name.toString()))
                returns.append(name.toString());
        }
    }
    const QJsonValue contextValue = request.value(QLatin1String("document_context"));
    if (!contextValue.isUndefined() && !contextValue.isNull()) {
        const ZuvValue context = zuvDecodeSnapshotValue(contextValue);
        if (context.isRecord())
            run.documentContext = context.record();
        else if (!context.isNil())
            throw ZuvError(QStringLiteral("Neispravan kontekst dokumenta"));
    }
    // Stays empty when no hashes are sent, and the sources are then read unchecked. It lives here
    // so that it outlasts the rendering below.
    std::optional<ZuvContextSources> checked;
    const QJsonValue hashes = request.value(QLatin1String("source_hashes"));
    if (!hashes.isUndefined() && !hashes.isNull()) {
        static const QRegularExpression kHash(QStringLiteral("^[0-9a-f]{64}$"));
        if (!hashes.isObject() || hashes.toObject().size() > 32)
            throw ZuvError(QStringLiteral("Neispravne verzije FRP obrazaca"));
        QHash<QString, QString> map;
        const QJsonObject object = hashes.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString() || !kHash.match(it.value().toString()).hasMatch())
                throw ZuvError(QStringLiteral("Neispravne verzije FRP obrazaca"));
            // Keys are stored as sent, while ZuvContextSources::read looks up upper-case file
            // names, so they must arrive in the form "FAKTURA.FRP".
            map.insert(it.key(), it.value().toString());
        }
        checked.emplace(m_sources, map);
    }
    const auto plain = run.variables;
    ReadPicture readPicture = m_readPicture;
    run.prepare = [plain, blocks, readPicture](ZuvLocalEngine& engine) {
        ZuvRuntime& rt = engine.runtime();
        // Fetched before the name is registered again; otherwise the wrapper would find and call
        // itself.
        const ZuvFunction file = rt.function(QStringLiteral("FILE"));
        rt.registerFunction(QStringLiteral("FILE"), [file, readPicture](ZuvRuntime& r, const ZuvArgs& a) {
            // Names under "@PIC/" are answered by the picture reader, and exist only if it returns
            // a picture. Other names go to the earlier FILE, or are false when there was none.
            if (a.size() > 0 && a.at(0).isText() && a.at(0).text().startsWith(QLatin1String("@PIC/")))
                return ZuvValue(readPicture && readPicture(a.at(0).text()).has_value());
            return file ? file(r, a) : ZuvValue(false);
        });
        rt.registerFunction(QStringLiteral("C2ASCII"), [](ZuvRuntime&, const ZuvArgs& a) {
            // The sign @ is converted only when the second argument is logical true; a missing
            // argument or another type counts as false.
            return c2asciiValue(a.arg(0), a.size() > 1 && a.at(1).isLogical() && a.at(1).logical());
        });
        // The variables go in first, so that they are already in place when the block sources are
        // turned into expressions. Names are put in upper case, as collect reads them.
        for (const auto& [name, value] : plain)
            rt.context().put(name.toUpper(), value);
        for (const auto& [name, source] : blocks)
            rt.context().put(name.toUpper(), rt.expression(source));
    };
    QJsonObject collected;
    // Holds a reference to the local above, which is valid because zuvRenderLocalPdf calls it
    // before this method returns.
    run.collect = [&collected, returns](ZuvLocalEngine& engine) {
        for (const QString& name : returns)
            collected.insert(name, zuvEncodeSnapshotValue(engine.runtime().context().get(name.toUpper())));
    };
    // Must finish before the reply is built, since collect fills the returned variables during
    // this call.
    const QByteArray pdf = zuvRenderLocalPdf(run, m_directory, m_readPicture, checked ? static_cast<ZuvSources&>(*checked) : m_sources);
    return {{QStringLiteral("ok"), true}, {QStringLiteral("pdf"), QString::fromLatin1(pdf.toBase64())},
            {QStringLiteral("variables"), collected}};
}

} // namespace zuv
