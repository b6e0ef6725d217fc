/*
 * Builds the folder path of a firm's VAT calculation and writes files into it. Filing a run's
 * report takes the hashes and documents from the run and passes them to the filing of prepared
 * reports, which asks for the period folder and sends the PDF and its JSON side file through one
 * versioned writer. Folders are created while their paths are built, so a returned path exists on
 * disk. No state is kept between calls: the export root is looked up again each time. A folder
 * that cannot be made or a file that cannot be written ends in an AppError.
 */
#include "vat/pdv_archive_folder.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <chrono>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace zuv {

namespace {

qint64 micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// QDir::mkpath also succeeds when the folder is already there, so a path can be wrapped in this on
// each use.
QString made(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Folder nije napravljen: ") + folder);
    return folder;
}

} // namespace

QString pdvExportRoot(const QString& firmId)
{
    const QString chosen = ZuvPreferences::value(QStringLiteral("pdv-export-root:") + firmId).toString();
    if (!chosen.isEmpty())
        return made(chosen);
    return made(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/ZUVWEB"));
}

QString pdvPeriodFolderName(QDate from, QDate to)
{
    // Only the months are compared: a period within one month is that month's, any other one is
    // the quarter of its start month. Versions of one folder are kept apart by their own files.
    if (from.month() == to.month())
        return QStringLiteral("M%1").arg(from.month(), 2, 10, QLatin1Char('0'));
    // Integer division groups the months by three: April gives (4 - 1) / 3 + 1 = 2, so K2, and
    // December gives 11 / 3 + 1 = 4, so K4.
    return QStringLiteral("K%1").arg((from.month() - 1) / 3 + 1);
}

QString pdvCalculationFolder(const QString& firmId, QDate from, QDate to)
{
    // The firm id enters the path only as the checked digits of an id.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Checked before any folder is made, so a refused call leaves nothing on disk. The id stays
    // text, which keeps the leading zeros of "00123" in the path.
    if (!digits.match(firmId).hasMatch() || !from.isValid() || !to.isValid())
        throw AppError(QStringLiteral("Neispravan ID firme ili period za PDV folder."));
    // The year is that of the start date: December 2025 to January 2026 lies under 2025 as K4.
    return made(pdvExportRoot(firmId) + QStringLiteral("/PDF_BOOK/") + firmId + u'/' + QString::number(from.year()) + u'/'
                + pdvPeriodFolderName(from, to));
}

void pdvWriteVersionedFile(const QString& target, const QByteArray& bytes)
{
    QFile existing(target);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Fajl nije pročitan: ") + target);
        const QByteArray old = existing.readAll();
        existing.close();
        if (old == bytes)
            return;
        const QString versions = made(QFileInfo(target).dir().filePath(QStringLiteral("prethodne_verzije")));
        // QFile::copy does not overwrite, so a name already taken ends in the error and the kept
        // version stays as it was.
        if (!QFile::copy(target, versions + u'/' + QString::number(micros()) + u'_' + QFileInfo(target).fileName()))
            throw AppError(QStringLiteral("Prethodna verzija nije sačuvana: ") + target);
    }
    const QString temporary = target + u'.' + QString::number(micros()) + QStringLiteral(".tmp");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Fajl nije upisan: ") + target);
    // A short write counts as a failure. The flush hands Qt's buffer to the system, which fsync
    // below needs, and fsync needs the handle still open, hence the close after it.
    bool written = out.write(bytes) == bytes.size() && out.flush();
#if defined(Q_OS_UNIX)
    written = written && ::fsync(out.handle()) == 0;
#endif
    out.close();
    // QFile::rename refuses an existing target, so the old file has to go first. When the write
    // failed, this is skipped and the old file stays.
    if (written && QFile::exists(target))
        QFile::remove(target);
    if (!written || !QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        throw AppError(QStringLiteral("Fajl nije upisan: ") + target);
    }
}

void pdvStorePreparedReport(const QString& firmId, QDate from, QDate to, const QString& name, const QByteArray& pdf,
                            const std::optional<QString>& calculationHash, const std::optional<QString>& sourceHash,
                            const std::optional<ZuvJsonValue>& sourceDocuments, const std::optional<ZuvJsonMap>& recapitulation)
{
    const QString folder = made(pdvCalculationFolder(firmId, from, to) + QStringLiteral("/pripremljeni"));
    // Only the last part of the name is used, after backslashes become slashes:
    // "x/Rekapitulacija.pdf" is filed as "Rekapitulacija.pdf".
    const QString file = QString(name).replace(u'\\', u'/').section(u'/', -1);
    const QString target = folder + u'/' + file;
    pdvWriteVersionedFile(target, pdf);
    if (!calculationHash)
        return;
    ZuvJsonMap side;
    side.set(QStringLiteral("calculation_sha256"), ZuvJsonValue(*calculationHash));
    // Hash of the PDF bytes themselves, while calculation_sha256 names the calculation they were
    // made from. Optional values that are absent leave their key out.
    side.set(QStringLiteral("sha256"),
             ZuvJsonValue(QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex())));
    if (sourceHash)
        side.set(QStringLiteral("source_sha256"), ZuvJsonValue(*sourceHash));
    if (sourceDocuments)
        side.set(QStringLiteral("source_documents"), *sourceDocuments);
    if (recapitulation)
        side.set(QStringLiteral("recapitulation"), ZuvJsonValue(*recapitulation));
    pdvWriteVersionedFile(target + QStringLiteral(".json"), zuvCompactJson(side));
}

void pdvStoreWorkflowReport(const QString& firmId, QDate from, QDate to, const QString& name, const QByteArray& pdf,
                            PdvWorkflowRuntime& run)
{
    // The recapitulation names what it ran with, so the server can run it again when it seals.
    const bool recap = QString(name).replace(u'\\', u'/').section(u'/', -1) == u"Rekapitulacija.pdf";
    pdvStorePreparedReport(firmId, from, to, name, pdf, run.calculationHash(), run.sourceHash(),
                           ZuvJsonValue(run.snapshot().documents), recap ? run.recapChoices() : std::nullopt);
}

} // namespace zuv
