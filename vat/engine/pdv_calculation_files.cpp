// The calculation's files live in memory: system files and the firm's configuration from the
// caller, programs from the program sources, what the programs write as companion texts of the
// result. ACLONE and ASORT of the run, which the prints have too, are here beside them.

#include "vat/engine/pdv_calculation_files.h"

#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/engine/pdv_calculation_run.h"

#include <QRegularExpression>

namespace zuv {

// Each file function that install registers works on two shared stores: m_openFiles maps a numeric
// handle to lines and a read position, and m_companions maps a path to the text written so far. A
// read goes from open through heldText, which tries the held texts in a fixed order, and falls
// back to defaultConfiguration when none is found. Writes go straight into m_companions, so a text
// written under one path can be opened again by the same path. The FILE check decides by name
// first and passes on only what it cannot settle. The two array functions stand apart and touch
// none of this state.
bool pdvPlainFileName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)?$"));
    return plain.match(name).hasMatch();
}

namespace {

// Copies nested arrays at each depth, so changing an element of the copy, even inside an inner
// array, leaves the source alone. An inner array that occurs twice becomes two separate copies.
ZuvValue cloned(const ZuvValue& value)
{
    if (!value.isArray())
        return value;
    ZuvList items;
    items.reserve(value.array()->items.size());
    for (const ZuvValue& item : value.array()->items)
        items.push_back(cloned(item));
    return ZuvValue(zuvNewArray(std::move(items)));
}

} // namespace

ZuvValue pdvCloneArrays(ZuvRuntime&, const ZuvArgs& a)
{
    return cloned(a.arg(0));
}

// Insertion sort on the caller's own array, which is also the return value; elements outside the
// range stay where they are.
ZuvValue pdvSortRange(ZuvRuntime& r, const ZuvArgs& a)
{
    const ZuvValue target = a.arg(0);
    if (!target.isArray())
        throw ZuvError(QStringLiteral("ASort: neispravan opseg"));
    ZuvList& items = target.array()->items;
    const std::int64_t length = std::int64_t(items.size());
    // The program counts from 1, the code from 0. With 5 elements, a start of 2 and a count of 3
    // give start 1 and sort indexes 1 to 3; with the count left out it becomes 5 - 1 = 4, the rest
    // of the array.
    const std::int64_t start = a.arg(1).isNil() ? 0 : ZuvRuntime::integer(a.arg(1)) - 1;
    const std::int64_t count = a.arg(2).isNil() ? length - start : ZuvRuntime::integer(a.arg(2));
    if (start < 0 || count < 0 || start + count > length)
        throw ZuvError(QStringLiteral("ASort: neispravan opseg"));
    const ZuvValue block = a.arg(3).isBlock() ? a.arg(3) : ZuvValue();
    // An element belongs before an earlier one when it is smaller: by text in code-unit order, or
    // as the block says. Equal elements keep their order.
    auto before = [&](const ZuvValue& element, const ZuvValue& earlier) {
        if (!block.isNil())
            return ZuvRuntime::truth(r.evalBlock(block, {element, earlier}));
        // Text order, not numeric: the text "10" comes before "9". A program that needs another
        // order passes a block.
        return zuvValueText(element) < zuvValueText(earlier);
    };
    for (std::int64_t i = start + 1; i < start + count; ++i) {
        ZuvValue element = items[size_t(i)];
        std::int64_t j = i;
        // Larger elements move one place right until the slot for the element is found. Stopping
        // as soon as before() is false is what keeps equal elements in order, so a block should
        // answer true only for strictly smaller.
        while (j > start && before(element, items[size_t(j - 1)])) {
            items[size_t(j)] = items[size_t(j - 1)];
            --j;
        }
        items[size_t(j)] = std::move(element);
    }
    return target;
}

PdvCalculationFiles::PdvCalculationFiles(PdvCalculation::Run& run)
    : m_run(run)
{}

// An empty result means the path is not a SYS path at all. A SYS path that names no held file
// throws instead, so the FILE check on it fails the program rather than answering false.
// "\sys\a.cmd" is looked up as "A.CMD".
std::optional<QString> PdvCalculationFiles::sysText(const QString& path) const
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.startsWith(QLatin1String("/SYS/"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString name = text.mid(5);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
    const auto it = m_run.input.systemFiles.constFind(name.toUpper());
    if (it == m_run.input.systemFiles.constEnd())
        throw ZuvError(QStringLiteral("Nedostaje SYS/") + name + QStringLiteral(" za PDV obračun"));
    return *it;
}

PdvCalculationFiles::FileVerdict PdvCalculationFiles::fileVerdict(const QString& path) const
{
    const QString name = pdvFileName(path);
    // A name made of a firm code with other than letters and digits is no file of the run.
    if (!pdvPlainFileName(name) || path.contains(QStringLiteral("..")))
        return FileVerdict::No;
    if (name == QLatin1String("PDV.INI"))
        return FileVerdict::Yes;
    QString firm;
    // The loop has no break, so the last variable of this name decides. A firm "12" makes
    // "PDV12.INI" answer No, which FILE reports as false.
    for (const auto& [variable, value] : m_run.input.variables)
        if (variable.compare(QLatin1String("CFIRMGB"), Qt::CaseInsensitive) == 0)
            firm = zuvValueText(value);
    if (name == (QStringLiteral("PDV") + firm + QStringLiteral(".INI")).toUpper())
        return FileVerdict::No;
    return FileVerdict::Ask;
}

ZuvValue PdvCalculationFiles::exists(ZuvRuntime& r, const ZuvArgs& a)
{
    const QString path = zuvValueText(a.arg(0));
    // Remembers the verdict for the last path only, which spares repeated checks of one file. SYS
    // paths return before they are stored, so a remembered path is never one of them.
    if (!m_fileSeen || m_fileSeen->path != path) {
        if (sysText(path))
            return ZuvValue(true);
        m_fileSeen = FileSeen{path, fileVerdict(path)};
    }
    switch (m_fileSeen->verdict) {
    case FileVerdict::No:
        return ZuvValue(false);
    case FileVerdict::Yes:
        return ZuvValue(true);
    case FileVerdict::Ask:
        break;
    }
    // Asked again on each call, since only the verdict Ask is remembered, not the answer.
    // previousFile must not lead back to this method, or the call would recurse without end.
    return m_run.previousFile(r, a);
}

// The first source that has the text wins. The fixed names are compared by file name alone and
// come before m_companions, which needs the exact path. An empty result is left for open to
// handle.
std::optional<QString> PdvCalculationFiles::heldText(const QString& path) const
{
    std::optional<QString> text = sysText(path);
    // A name made of a firm code with other than letters and digits is no file of the run.
    if (!text && (!pdvPlainFileName(pdvFileName(path)) || path.contains(QStringLiteral(".."))))
        throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
    const QString name = pdvFileName(path);
    const PdvCalculationInput& input = m_run.input;
    if (!text && name == QLatin1String("PDV.INI"))
        text = input.configText;
    // The parameter files run as code: only the texts the run holds, never a program folder's.
    if (!text && name == QLatin1String("POPDV.INI"))
        text = input.popdvIni;
    if (!text && name == QLatin1String("PPPDV.INI") && input.systemFiles.contains(name))
        text = input.systemFiles.value(name);
    if (!text && m_companions.contains(path))
        text = m_companions.value(path);
    // These names must not fall through to the program sources below; PDV_STSU.CMD is the one
    // exception let past.
    if (!text && pdvOnlyFromTheTree(name) && name != QLatin1String("PDV_STSU.CMD"))
        throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
    if (!text) {
        if (const std::optional<QString> resolved = m_run.programSources->resolve(path))
            text = m_run.programSources->read(*resolved);
    }
    return text;
}

// Accepts only the name held in CFILE_INI: with "PDV12" there, "PDV12.INI" leads to the question
// and any other name is an error. The default answer is no, and a no cancels the run.
QString PdvCalculationFiles::defaultConfiguration(ZuvRuntime& r, const QString& path)
{
    const QString name = pdvFileName(path);
    const QString own = (zuvValueText(r.context().get(QStringLiteral("CFILE_INI"))) + QStringLiteral(".INI")).toUpper();
    if (name != own)
        throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
    const QString question = QStringLiteral("PDV konfiguracija ") + name
                             + QStringLiteral(" nije pronađena u dostupnim izvorima izabrane firme i korisnika. Odustani prekida "
                                              "obračun. Koristi podrazumevane parametre nastavlja sa standardnim kontima i "
                                              "parametrima iz PDV_GET.IO, koji mogu da se razlikuju od podešavanja firme.");
    if (!ZuvRuntime::truth(m_run.ask(question, false)))
        throw ZuvCancelled();
    m_run.diagnostics.append(QStringLiteral("Korišćeni su podrazumevani parametri iz PDV_GET.IO; poseban PDV.INI nije pronađen."));
    // Split at the line feeds, this gives 51 empty lines, so the program reads blank parameters
    // for a while before FEOF turns true.
    return QString(50, QLatin1Char('\n'));
}

ZuvValue PdvCalculationFiles::open(ZuvRuntime& r, const QString& path)
{
    std::optional<QString> text = heldText(path);
    if (!text)
        text = defaultConfiguration(r, path);
    if (path.toUpper().startsWith(QLatin1String("/SYS/")))
        m_run.diagnostics.append(QStringLiteral("PDV SYS izvor: ") + path.mid(5));
    // Handles only count up and FCREATE shares the counter, so a closed handle is not given out
    // again.
    const std::int64_t handle = ++m_lastHandle;
    QString lines = *text;
    // Without this each line of a CR LF text would keep a trailing CR. "A", CR LF, "B", CR LF
    // becomes three lines, the last one empty.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_openFiles.insert(handle, {0, lines.split(QLatin1Char('\n')), path});
    return ZuvValue(ZuvNumber::fromInt(handle));
}

// The reference points into m_openFiles, so it must not be kept past a call that opens or closes a
// file. A closed handle is unknown here and throws.
PdvCalculationFiles::OpenFile& PdvCalculationFiles::openFile(const ZuvValue& handle, const char* function)
{
    const auto it = m_openFiles.find(ZuvRuntime::integer(handle));
    if (it == m_openFiles.end())
        throw ZuvError(QString::fromLatin1(function) + QStringLiteral(": nepoznat lokalni fajl"));
    return *it;
}

// The handlers capture this, so the object must outlive every call the runtime makes to them.
void PdvCalculationFiles::install(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("FILE"), [this](ZuvRuntime& r, const ZuvArgs& a) { return exists(r, a); });
    runtime.registerFunction(QStringLiteral("FOPEN"), [this](ZuvRuntime& r, const ZuvArgs& a) { return open(r, zuvValueText(a.arg(0))); });
    runtime.registerFunction(QStringLiteral("FREADLINE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        OpenFile& file = openFile(a.arg(0), "FReadLine");
        // The position moves on even past the end, where the read gives an empty string instead of
        // an error.
        const qsizetype at = file.at++;
        return ZuvValue(at < file.lines.size() ? file.lines[at] : QString());
    });
    runtime.registerFunction(QStringLiteral("FEOF"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const OpenFile& file = openFile(a.arg(0), "FEof");
        return ZuvValue(file.at >= file.lines.size());
    });
    runtime.registerFunction(QStringLiteral("FCREATE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString path = zuvValueText(a.arg(0));
        const std::int64_t handle = ++m_lastHandle;
        // Creating a path again empties its earlier text, and a file never written to still leaves
        // an empty companion.
        m_companions.insert(path, QString());
        m_openFiles.insert(handle, {0, {}, path});
        return ZuvValue(ZuvNumber::fromInt(handle));
    });
    runtime.registerFunction(QStringLiteral("FWRITELINE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const OpenFile& file = openFile(a.arg(0), "FWriteLine");
        m_companions[file.path] += zuvValueText(a.arg(1)) + QLatin1Char('\n');
        return ZuvValue(true);
    });
    // Drops only the handle and its position; the written text stays in m_companions.
    runtime.registerFunction(QStringLiteral("FCLOSE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        m_openFiles.remove(ZuvRuntime::integer(a.arg(0)));
        return ZuvValue(true);
    });
    runtime.registerFunction(QStringLiteral("FERASE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        m_companions.remove(zuvValueText(a.arg(0)));
        return ZuvValue(ZuvNumber::fromInt(0));
    });
    runtime.registerFunction(QStringLiteral("CCOPYFILE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Copies only from the program sources, not from companions or the held configuration, and
        // replaces any text already at the target path.
        const std::optional<QString> resolved = m_run.programSources->resolve(zuvValueText(a.arg(0)));
        if (!resolved)
            throw ZuvError(QStringLiteral("Nedostaje PDV konfiguracija"));
        m_companions.insert(zuvValueText(a.arg(1)), m_run.programSources->read(*resolved));
        return ZuvValue(true);
    });
}

} // namespace zuv
