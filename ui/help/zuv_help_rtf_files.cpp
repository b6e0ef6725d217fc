/*
 * Reads an RTF file into the editor's document and writes a document back as RTF, keeping no state
 * between calls. Import limits the size before decoding, and export encodes first, then backs up
 * an existing target, then replaces it; both report failure by throwing AppError.
 */
#include "ui/help/zuv_help_rtf_files.h"

#include "platform/app_error.h"
#include "platform/zuv_ini_text.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>

namespace zuv {

ZuvDocList zuvImportRtf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("RTF fajl se ne može pročitati: %1").arg(file.errorString()));
    if (file.size() > kZuvRtfImportLimit)
        throw AppError(QStringLiteral("RTF fajl je veći od 2 MB."));
    // Asking for one byte past the limit catches a file that grew after the size test: 2097152
    // bytes pass, 2097153 are refused.
    const QByteArray bytes = file.read(kZuvRtfImportLimit + 1);
    if (bytes.size() > kZuvRtfImportLimit)
        throw AppError(QStringLiteral("RTF fajl je veći od 2 MB."));
    // decode cleans whatever it returns; the exact group included, as a file can come from anyone.
    return ZuvHelpDocument::editableDelta(ZuvHelpDocument::cleanDelta(ZuvAopRtf::decode(zuvDecodeIni(bytes))));
}

QString zuvExportRtf(const QString& path, const ZuvDocList& document)
{
    const QByteArray rtf = ZuvAopRtf::encode(document).toUtf8();
    QString backup;
    if (QFileInfo::exists(path)) {
        backup = path + QLatin1Char('.') + QString::number(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count()) + QStringLiteral(".bak");
        // QFile::copy does not overwrite, so an existing backup of the same name stops the export
        // while the target is still untouched.
        if (!QFile::copy(path, backup))
            throw AppError(QStringLiteral("Rezervna kopija RTF fajla nije napravljena."));
    }
    // The temporary file lies beside the target, so the rename never crosses file systems.
    QSaveFile file(path);
    // The order matters: a short write skips commit(), and without a commit QSaveFile discards its
    // temporary file and leaves the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit())
        throw AppError(QStringLiteral("RTF fajl nije sačuvan: %1").arg(file.errorString()));
    return backup;
}

} // namespace zuv
