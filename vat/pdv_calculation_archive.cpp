/*
 * Collects everything that belongs to one VAT calculation into a single zip, keeps it in the
 * calculation's folder and serves reports back out of it. Building gathers the result, its
 * sources, prints, prepared reports and XML files, writes the bundle, then passes it to the
 * restore step, which checks it, unpacks it under "verzije" and stores it as obracun.zip. The
 * reading functions all start from that stored zip, not from the unpacked folders. The SHA-256 of
 * the calculation's DBF ties the steps together: it is written into the bundle's identity and
 * compared on each restore and read.
 */
#include "vat/pdv_calculation_archive.h"

#include "legacy/interpreter/zuv_error.h"
#include "vat/pdv_archive_folder.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_position_selector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace zuv {

namespace {

// QMap iterates in ascending key order, so equal maps are written out in the same order however
// they were filled.
QByteArray compact(const QMap<QString, QString>& map)
{
    ZuvJsonMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.set(it.key(), it.value());
    return zuvCompactJson(out);
}

// Common gate of the reading functions: a missing, unreadable or symlinked zip ends in ZuvError,
// and so does a std::runtime_error from the bundle reader, so callers have one error type to
// handle for these cases.
PdvBundle readLocalArchive(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256)
{
    QFile file(pdvCalculationFolder(firmId, from, to) + QStringLiteral("/obracun.zip"));
    if (QFileInfo(file.fileName()).isSymLink() || !file.open(QIODevice::ReadOnly))
        throw ZuvError(QStringLiteral("Ovaj zaključani obračun nema lokalno preuzetu PDF arhivu. Preuzmite sačuvani obračun."));
    PdvBundle bundle;
    try {
        bundle = pdvReadBundle(file.readAll());
    } catch (const std::runtime_error& e) {
        throw ZuvError(QString::fromUtf8(e.what()));
    }
    // The period alone does not identify an archive. After a recalculation the same folder may
    // still hold the earlier zip; its DBF hash differs, so it is refused instead of showing old
    // reports beside new figures.
    if (!pdvBundleBelongsTo(bundle.manifest, {firmId, pib, from.toString(Qt::ISODate), to.toString(Qt::ISODate), calculationSha256}))
        throw ZuvError(QStringLiteral("Arhiva pripada drugoj verziji obračuna."));
    return bundle;
}

// Finds an entry by its exact name. Absence returns nullopt so that the caller can try another
// name, while bytes that differ from the manifest's digest throw. An entry the manifest does not
// list has no digest to match and throws too.
std::optional<QByteArray> entryOf(const PdvBundle& bundle, const QString& entry)
{
    for (const auto& [name, bytes] : bundle.entries)
        if (name == entry) {
            const QJsonObject listed = bundle.manifest.value(QStringLiteral("files")).toObject().value(name).toObject();
            if (listed.value(QStringLiteral("sha256")).toString() != pdvSha256(bytes))
                throw ZuvError(QStringLiteral("Otisak izveštaja nije ispravan."));
            return bytes;
        }
    return std::nullopt;
}

} // namespace

// Renders the prints through the caller's callback; without one the list is empty. When the
// callback is set, in.result must be set as well, since the books are built from it. The entry
// names made here are the ones readers later ask for, so changing one cuts off archives already
// written.
PdvBundleEntries pdvCalculationPrints(const PdvArchiveInput& in)
{
    PdvBundleEntries prints;
    if (!in.print)
        return prints;
    const PdvBooks books(*in.result);
    for (const auto& [code, rows] : books.rowsByBook) {
        // A book without rows, and the one coded XX, gets neither a PDF nor a workbook.
        if (rows.empty() || code == u"XX")
            continue;
        prints.append({QStringLiteral("knjige/") + code + QStringLiteral(".pdf"), in.print(code, std::nullopt)});
        prints.append({QStringLiteral("knjige/") + code + QStringLiteral(".xlsx"), pdvBookWorkbook(books, code, in.from, in.to)});
    }
    // With neither a form code nor a position, the callback yields the main POPDV print.
    prints.append({QStringLiteral("POPDV.pdf"), in.print(std::nullopt, std::nullopt)});
    for (const QString& form : {QStringLiteral("PP"), QStringLiteral("POPK"), QStringLiteral("POPZ")})
        prints.append({form + QStringLiteral(".pdf"), in.print(form, std::nullopt)});
    // Each position's detail list, as the sealed period's selector opens them, and the menu
    // the print offered them by, so that the selector shows the same rows.
    if (in.popdvPositions) {
        const QStringList rows = in.popdvPositions();
        for (const QString& row : rows) {
            const QString position = pdvSelectorPosition(row);
            prints.append({QStringLiteral("POPL_") + position + QStringLiteral(".pdf"), in.print(QStringLiteral("POPL"), position)});
        }
        if (!rows.isEmpty()) {
            ZuvJsonList menu;
            for (const QString& row : rows)
                menu.push_back(row);
            prints.append({QStringLiteral("POPL.json"), zuvCompactJson(menu)});
        }
    }
    return prints;
}

QByteArray pdvBuildCalculationArchive(const PdvArchiveInput& in)
{
    const QByteArray dbf = in.result->dbf();
    // This hash of the exact DBF bytes is the calculation's identity, used below to select
    // prepared reports and to stamp the bundle.
    const QString hash = pdvSha256(dbf);
    PdvBundleEntries entries{{QStringLiteral("obracun.dbf"), dbf}, {QStringLiteral("izvori/source_hashes.json"), compact(in.sourceHashes)}};
    if (in.snapshot)
        entries.append({QStringLiteral("izvori/snapshot.json"), in.snapshot->json()});
    // Only the last part of a companion's key is kept, with backslashes treated as separators:
    // "a\b\c.txt" becomes "izvori/c.txt".
    for (auto it = in.result->companions().begin(); it != in.result->companions().end(); ++it)
        entries.append({QStringLiteral("izvori/") + QString(it.key()).replace(u'\\', u'/').section(u'/', -1), it.value().toUtf8()});
    // Prints supplied by the caller are taken as they are, and the print callback is then not
    // called.
    entries += in.prints ? *in.prints : pdvCalculationPrints(in);
    entries += in.sefFiles;
    // The period's prepared reports of this very calculation, unchanged since they were filed.
    const QDir prepared(pdvCalculationFolder(in.firmId, in.from, in.to) + QStringLiteral("/pripremljeni"));
    bool recap = false;
    for (const QString& name : prepared.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        QFile pdf(prepared.filePath(name));
        QFile side(prepared.filePath(name + QStringLiteral(".json")));
        // A report that is a symlink, cannot be opened or lacks its .json side file is passed over
        // silently, unlike an unreadable XML file below, which stops the build.
        if (QFileInfo(pdf.fileName()).isSymLink() || !pdf.open(QIODevice::ReadOnly) || !side.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = pdf.readAll();
        const QByteArray sideBytes = side.readAll();
        ZuvJsonValue tie;
        try {
            tie = zuvParseJson(sideBytes);
        } catch (const ZuvJsonFormatError&) {
            continue;
        }
        // Two ties must hold: the report was made from this DBF, and the PDF still has the bytes
        // recorded beside it. A report left from an earlier calculation fails the first and stays
        // out.
        if (!tie.isMap() || pdvJsonText(tie.map(), "calculation_sha256") != hash || pdvJsonText(tie.map(), "sha256") != pdvSha256(bytes))
            continue;
        entries.append({QStringLiteral("pripremljeni/") + name, bytes});
        entries.append({QStringLiteral("pripremljeni/") + name + QStringLiteral(".json"), sideBytes});
        // Set only after both ties held, so a stale recapitulation does not satisfy requireRecap.
        recap = recap || name == u"Rekapitulacija.pdf";
    }
    if (in.requireRecap && !recap)
        throw ZuvError(QStringLiteral("Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava ponovo."));
    // The tax-portal XML files saved into the calculation folder itself.
    const QDir folder(pdvCalculationFolder(in.firmId, in.from, in.to));
    // The listing covers this folder's own files, not its subfolders; the suffix test, which
    // ignores case, keeps obracun.zip from being packed into its successor.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile xml(folder.filePath(name));
        if (!name.toLower().endsWith(QLatin1String(".xml")) || QFileInfo(xml.fileName()).isSymLink())
            continue;
        if (!xml.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("Fajl nije pročitan: ") + xml.fileName());
        entries.append({QStringLiteral("XML/") + name, xml.readAll()});
    }
    QByteArray zip;
    try {
        zip = pdvWriteBundle(entries, {in.firmId, in.pib, in.from.toString(Qt::ISODate), in.to.toString(Qt::ISODate), hash});
    } catch (const std::runtime_error& e) {
        throw ZuvError(QString::fromUtf8(e.what()));
    }
    // The new zip is read back, checked and stored by the same path as any restored one, and the
    // caller receives it only if that succeeds.
    pdvRestoreCalculationArchive(in.firmId, in.pib, in.from, in.to, zip, hash);
    return zip;
}

void pdvRestoreCalculationArchive(const QString& firmId, const QString& pib, QDate from, QDate to, const QByteArray& zip,
                                  const QString& calculationSha256)
{
    PdvBundle bundle;
    try {
        bundle = pdvReadBundle(zip);
    } catch (const std::runtime_error& e) {
        throw ZuvError(QString::fromUtf8(e.what()));
    }
    // Checked before anything is written, so a foreign archive leaves the folder untouched.
    if (!pdvBundleBelongsTo(bundle.manifest, {firmId, pib, from.toString(Qt::ISODate), to.toString(Qt::ISODate), calculationSha256}))
        throw ZuvError(QStringLiteral("Arhiva pripada drugom obračunu."));
    const QString folder = pdvCalculationFolder(firmId, from, to);
    const QString versions = folder + QStringLiteral("/verzije");
    if (!QDir().mkpath(versions) || QFileInfo(versions).isSymLink())
        throw ZuvError(QStringLiteral("Neispravna putanja u arhivi."));
    // The folder is named by the zip's own hash, not the calculation's: restoring the same zip
    // again reuses its folder, while a different zip of the same calculation gets another beside
    // it.
    const QString target = versions + u'/' + pdvSha256(zip);
    if (!QFileInfo::exists(target)) {
        // Unpacked beside its place and renamed into it: a failed restore leaves no half folder.
        const QString temporary = target + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::system()->generate64(), 16);
        // From here the flag carries the first failure forward, so later writes are skipped and
        // the cleanup below runs once for all cases.
        bool written = QDir().mkpath(temporary);
        for (const auto& [name, bytes] : bundle.entries) {
            if (!written)
                break;
            const QString path = temporary + u'/' + name;
            // Entries such as "knjige/..." need their subfolder first. NewOnly below makes a
            // repeated entry name fail the unpacking instead of overwriting the earlier file.
            written = QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            written = written && out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && out.write(bytes) == bytes.size() && out.flush();
        }
        QFile manifest(temporary + QStringLiteral("/manifest.json"));
        written = written && manifest.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                  && manifest.write(bundle.manifestBytes) == bundle.manifestBytes.size();
        // Closed before the rename because Windows does not rename a folder that holds an open
        // file; the entry files were closed as each left its loop scope.
        manifest.close();
        if (!written || !QDir().rename(temporary, target)) {
            QDir(temporary).removeRecursively();
            // If the target exists by now, another run has unpacked the same zip meanwhile, so the
            // failed rename is no error.
            if (!QFileInfo::exists(target))
                throw ZuvError(QStringLiteral("Arhiva obračuna nije raspakovana: ") + target);
        }
    }
    // Written last, so obracun.zip changes only once its unpacked version is in place.
    pdvWriteVersionedFile(folder + QStringLiteral("/obracun.zip"), zip);
}

QByteArray pdvReadArchivedReport(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256,
                                 const QString& entry)
{
    const PdvBundle bundle = readLocalArchive(firmId, pib, from, to, calculationSha256);
    if (std::optional<QByteArray> bytes = entryOf(bundle, entry))
        return *bytes;
    throw ZuvError(QStringLiteral("Izveštaj nije pripremljen pre zaključavanja: ") + entry);
}

// Tries the exact entry first, then a prepared report with the same file name: "knjige/X.pdf"
// falls back to "pripremljeni/X.pdf".
QByteArray pdvReadArchivedPrint(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256,
                                const QString& entry)
{
    const PdvBundle bundle = readLocalArchive(firmId, pib, from, to, calculationSha256);
    if (std::optional<QByteArray> bytes = entryOf(bundle, entry))
        return *bytes;
    if (std::optional<QByteArray> bytes = entryOf(bundle, QStringLiteral("pripremljeni/") + entry.section(u'/', -1)))
        return *bytes;
    throw ZuvError(QStringLiteral("Izveštaj nije pripremljen pre zaključavanja: ") + entry);
}

// Returns the menu rows in their saved order, followed by kept positions that no row covers, in
// archive order.
QStringList pdvArchivedPositions(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256)
{
    const PdvBundle bundle = readLocalArchive(firmId, pib, from, to, calculationSha256);
    QStringList positions;
    // The 9 counts the prefix "POPL_" (5) and ".pdf" (4): "POPL_3a.pdf" has 11 characters, so 2
    // are taken from index 5, giving "3a".
    for (const auto& [name, bytes] : bundle.entries)
        if (name.startsWith(QLatin1String("POPL_")) && name.endsWith(QLatin1String(".pdf")) && !name.contains(u'/'))
            positions.append(name.mid(5, name.size() - 9));
    // The print's menu rows of the positions kept; an archive made before it kept its menu, or a
    // position its menu lacks, offers the bare position.
    QStringList rows;
    if (const std::optional<QByteArray> menu = entryOf(bundle, QStringLiteral("POPL.json"))) {
        ZuvJsonValue parsed;
        try {
            parsed = zuvParseJson(*menu);
        } catch (const ZuvJsonFormatError&) {
            // a menu that is no JSON reads as none
        }
        if (parsed.isList())
            for (const ZuvJsonValue& row : parsed.list())
                if (row.isText() && positions.contains(pdvSelectorPosition(row.text())) && !rows.contains(row.text()))
                    rows.append(row.text());
    }
    for (const QString& position : positions)
        if (std::none_of(rows.begin(), rows.end(), [&](const QString& row) { return pdvSelectorPosition(row) == position; }))
            rows.append(position);
    return rows;
}

} // namespace zuv
