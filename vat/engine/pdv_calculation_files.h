#pragma once

// PdvCalculationFiles: the files of one calculation run, all in memory. A program reads the
// system files and the firm's configuration the caller gave, the programs of the run's sources,
// and what it wrote itself; what it writes (FCREATE, FWRITELINE, CCOPYFILE) becomes the companion
// texts of the result. Nothing of a disk is opened (this folder only).

#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_calculation.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zuv {

class PdvCalculationFiles
{
public:
    // The files of the run: its input, its sources, its questions and its diagnostics.
    explicit PdvCalculationFiles(PdvCalculation::Run& run);
    PdvCalculationFiles(const PdvCalculationFiles&) = delete;
    PdvCalculationFiles& operator=(const PdvCalculationFiles&) = delete;

    // FILE, FOPEN, FREADLINE, FEOF, FCREATE, FWRITELINE, FCLOSE, FERASE and CCOPYFILE of the run
    // (FILE of any other path asks the handler the run kept as previousFile).
    void install(ZuvRuntime& runtime);
    // What the programs wrote, by the path they gave.
    const QMap<QString, QString>& companions() const { return m_companions; }

private:
    // The text of a "/SYS/NAME" path, none for another path: "Neispravna SYS putanja",
    // "Nedostaje SYS/NAME za PDV obračun".
    std::optional<QString> sysText(const QString& path) const;
    // FILE() of the path last asked, outside "/SYS/": what its name alone decides (a sub-program
    // asks for its firm's hook on every ledger row). Whether such a file exists is asked anew.
    enum class FileVerdict { No, Yes, Ask };
    struct FileSeen
    {
        QString path;
        FileVerdict verdict = FileVerdict::Ask;
    };
    FileVerdict fileVerdict(const QString& path) const;
    // FILE: the run's own paths answered here, any other asked of previousFile.
    ZuvValue exists(ZuvRuntime& r, const ZuvArgs& a);
    // FOPEN: the text of the path as lines under a new handle.
    ZuvValue open(ZuvRuntime& r, const QString& path);
    // The text of the path from the first place of the run that has it, none when none has it:
    // "PDV: nedostaje PATH" for a name no program may open or a program only the tree may give.
    std::optional<QString> heldText(const QString& path) const;
    // The firm's own configuration missing: with the user's leave, the defaults of PDV_GET.IO
    // ("PDV: nedostaje PATH" for any other file, a refusal cancels the run).
    QString defaultConfiguration(ZuvRuntime& r, const QString& path);
    struct OpenFile
    {
        qsizetype at = 0;
        QStringList lines;
        QString path;
    };
    // The open file of the handle: "FUNCTION: nepoznat lokalni fajl".
    OpenFile& openFile(const ZuvValue& handle, const char* function);

    PdvCalculation::Run& m_run;
    QMap<QString, QString> m_companions;
    QHash<std::int64_t, OpenFile> m_openFiles;
    std::int64_t m_lastHandle = 0;
    std::optional<FileSeen> m_fileSeen;
};

} // namespace zuv
