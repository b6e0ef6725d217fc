// The calculation's files, messages and small utilities: files live in memory (system files and
// the firm's configuration from the caller, programs from the program sources, what the programs
// write as companion texts of the result), questions go to the caller, messages become
// diagnostics and progress.

#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/engine/pdv_calculation_run.h"

#include <QRegularExpression>

namespace zuv {

bool pdvPlainFileName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)?$"));
    return plain.match(name).hasMatch();
}

namespace {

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

ZuvValue pdvSortRange(ZuvRuntime& r, const ZuvArgs& a)
{
    const ZuvValue target = a.arg(0);
    if (!target.isArray())
        throw ZuvError(QStringLiteral("ASort: neispravan opseg"));
    ZuvList& items = target.array()->items;
    const std::int64_t length = std::int64_t(items.size());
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
        return zuvValueText(element) < zuvValueText(earlier);
    };
    for (std::int64_t i = start + 1; i < start + count; ++i) {
        ZuvValue element = items[size_t(i)];
        std::int64_t j = i;
        while (j > start && before(element, items[size_t(j - 1)])) {
            items[size_t(j)] = items[size_t(j - 1)];
            --j;
        }
        items[size_t(j)] = std::move(element);
    }
    return target;
}

std::optional<QString> PdvCalculation::Run::sysText(const QString& path) const
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.startsWith(QLatin1String("/SYS/"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString name = text.mid(5);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
    const auto it = input.systemFiles.constFind(name.toUpper());
    if (it == input.systemFiles.constEnd())
        throw ZuvError(QStringLiteral("Nedostaje SYS/") + name + QStringLiteral(" za PDV obračun"));
    return *it;
}

PdvCalculation::Run::FileVerdict PdvCalculation::Run::fileVerdict(const QString& path) const
{
    const QString name = pdvFileName(path);
    // A name made of a firm code with other than letters and digits is no file of the run.
    if (!pdvPlainFileName(name) || path.contains(QStringLiteral("..")))
        return FileVerdict::No;
    if (name == QLatin1String("PDV.INI"))
        return FileVerdict::Yes;
    QString firm;
    for (const auto& [variable, value] : input.variables)
        if (variable.compare(QLatin1String("CFIRMGB"), Qt::CaseInsensitive) == 0)
            firm = zuvValueText(value);
    if (name == (QStringLiteral("PDV") + firm + QStringLiteral(".INI")).toUpper())
        return FileVerdict::No;
    return FileVerdict::Ask;
}

void PdvCalculation::Run::installLocalFunctions()
{
    ZuvRuntime& runtime = rt();
    Run& run = *this;

    runtime.registerFunction(QStringLiteral("ACLONE"), pdvCloneArrays);

    runtime.registerFunction(QStringLiteral("DTOS"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue date = a.arg(0);
        if (date.isEmptyDate())
            return ZuvValue(QStringLiteral("        "));
        if (!date.isDate())
            throw ZuvError::argument(QStringLiteral("DTOS: očekivan datum"));
        // A date of years 1 to 9999, as programs hold, digit by digit: what the date format would
        // give, without reading the format at every call. Others as the format gives them.
        int year = 0;
        int month = 0;
        int day = 0;
        date.date().getDate(&year, &month, &day);
        if (year < 1 || year > 9999)
            return ZuvValue(date.date().toString(QStringLiteral("yyyyMMdd")));
        const int digits[8] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10, month / 10, month % 10, day / 10, day % 10};
        QString text(8, Qt::Uninitialized);
        QChar* out = text.data();
        for (int i = 0; i < 8; ++i)
            out[i] = QChar(u'0' + digits[i]);
        return ZuvValue(std::move(text));
    });

    runtime.registerFunction(QStringLiteral("ASORT"), pdvSortRange);

    for (const char* name : {"NVX_VT", "ISDIR", "SET_ANSI", "SET_OEM"})
        runtime.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(true); });
    runtime.registerFunction(QStringLiteral("STAT_DO"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QString()); });
    for (const char* name : {"MSG_ON", "MSG_OFF", "WND_CLR", "MSGBOX"})
        runtime.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(); });

    runtime.registerFunction(QStringLiteral("FILE"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString path = zuvValueText(a.arg(0));
        if (!run.fileSeen || run.fileSeen->path != path) {
            if (run.sysText(path))
                return ZuvValue(true);
            run.fileSeen = FileSeen{path, run.fileVerdict(path)};
        }
        switch (run.fileSeen->verdict) {
        case FileVerdict::No:
            return ZuvValue(false);
        case FileVerdict::Yes:
            return ZuvValue(true);
        case FileVerdict::Ask:
            break;
        }
        return run.previousFile(r, a);
    });

    runtime.registerFunction(QStringLiteral("FOPEN"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString path = zuvValueText(a.arg(0));
        std::optional<QString> text = run.sysText(path);
        // A name made of a firm code with other than letters and digits is no file of the run.
        if (!text && (!pdvPlainFileName(pdvFileName(path)) || path.contains(QStringLiteral(".."))))
            throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
        const QString name = pdvFileName(path);
        if (!text && name == QLatin1String("PDV.INI"))
            text = run.input.configText;
        // The parameter files run as code: only the texts the run holds, never a program folder's.
        if (!text && name == QLatin1String("POPDV.INI"))
            text = run.input.popdvIni;
        if (!text && name == QLatin1String("PPPDV.INI") && run.input.systemFiles.contains(name))
            text = run.input.systemFiles.value(name);
        if (!text && run.companions.contains(path))
            text = run.companions.value(path);
        if (!text && pdvOnlyFromTheTree(name) && name != QLatin1String("PDV_STSU.CMD"))
            throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
        if (!text) {
            if (const std::optional<QString> resolved = run.programSources->resolve(path))
                text = run.programSources->read(*resolved);
        }
        if (!text) {
            const QString own = (zuvValueText(r.context().get(QStringLiteral("CFILE_INI"))) + QStringLiteral(".INI")).toUpper();
            if (name != own)
                throw ZuvError(QStringLiteral("PDV: nedostaje ") + path);
            const QString question = QStringLiteral("PDV konfiguracija ") + name
                                     + QStringLiteral(" nije pronađena u dostupnim izvorima izabrane firme i korisnika. Odustani prekida "
                                                      "obračun. Koristi podrazumevane parametre nastavlja sa standardnim kontima i "
                                                      "parametrima iz PDV_GET.IO, koji mogu da se razlikuju od podešavanja firme.");
            if (!ZuvRuntime::truth(run.ask(question, false)))
                throw ZuvCancelled();
            text = QString(50, QLatin1Char('\n'));
            run.diagnostics.append(QStringLiteral("Korišćeni su podrazumevani parametri iz PDV_GET.IO; poseban PDV.INI nije pronađen."));
        }
        if (path.toUpper().startsWith(QLatin1String("/SYS/")))
            run.diagnostics.append(QStringLiteral("PDV SYS izvor: ") + path.mid(5));
        const std::int64_t handle = ++run.lastHandle;
        QString lines = *text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        run.openFiles.insert(handle, {0, lines.split(QLatin1Char('\n')), path});
        return ZuvValue(ZuvNumber::fromInt(handle));
    });

    auto openFile = [&run](const ZuvValue& handle, const char* function) -> OpenFile& {
        const auto it = run.openFiles.find(ZuvRuntime::integer(handle));
        if (it == run.openFiles.end())
            throw ZuvError(QString::fromLatin1(function) + QStringLiteral(": nepoznat lokalni fajl"));
        return *it;
    };
    runtime.registerFunction(QStringLiteral("FREADLINE"), [openFile](ZuvRuntime&, const ZuvArgs& a) {
        OpenFile& file = openFile(a.arg(0), "FReadLine");
        const qsizetype at = file.at++;
        return ZuvValue(at < file.lines.size() ? file.lines[at] : QString());
    });
    runtime.registerFunction(QStringLiteral("FEOF"), [openFile](ZuvRuntime&, const ZuvArgs& a) {
        const OpenFile& file = openFile(a.arg(0), "FEof");
        return ZuvValue(file.at >= file.lines.size());
    });
    runtime.registerFunction(QStringLiteral("FCREATE"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        const QString path = zuvValueText(a.arg(0));
        const std::int64_t handle = ++run.lastHandle;
        run.companions.insert(path, QString());
        run.openFiles.insert(handle, {0, {}, path});
        return ZuvValue(ZuvNumber::fromInt(handle));
    });
    runtime.registerFunction(QStringLiteral("FWRITELINE"), [&run, openFile](ZuvRuntime&, const ZuvArgs& a) {
        const OpenFile& file = openFile(a.arg(0), "FWriteLine");
        run.companions[file.path] += zuvValueText(a.arg(1)) + QLatin1Char('\n');
        return ZuvValue(true);
    });
    runtime.registerFunction(QStringLiteral("FCLOSE"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        run.openFiles.remove(ZuvRuntime::integer(a.arg(0)));
        return ZuvValue(true);
    });
    runtime.registerFunction(QStringLiteral("FERASE"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        run.companions.remove(zuvValueText(a.arg(0)));
        return ZuvValue(ZuvNumber::fromInt(0));
    });
    runtime.registerFunction(QStringLiteral("CCOPYFILE"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        const std::optional<QString> resolved = run.programSources->resolve(zuvValueText(a.arg(0)));
        if (!resolved)
            throw ZuvError(QStringLiteral("Nedostaje PDV konfiguracija"));
        run.companions.insert(zuvValueText(a.arg(1)), run.programSources->read(*resolved));
        return ZuvValue(true);
    });

    runtime.registerFunction(QStringLiteral("CHOICEYN"), [&run](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString question = display(a.arg(0));
        if (question.trimmed().toLower() == QLatin1String("izrada izvestaja ?"))
            return ZuvValue(true);
        const ZuvValue fallback = a.arg(1);
        return ZuvValue(ZuvRuntime::truth(run.ask(question, fallback.isLogical() && fallback.logical())));
    });
    // An argument without a value is left out: Info(a,,b) is the two lines a and b.
    auto joined = [](const ZuvArgs& a) {
        QStringList lines;
        for (const ZuvValue& value : a)
            if (!value.isNil())
                lines.append(display(value));
        return lines.join(QLatin1Char('\n'));
    };
    auto inform = [&run, joined](ZuvRuntime&, const ZuvArgs& a) {
        const QString text = joined(a);
        run.diagnostics.append(text);
        run.progress(text);
        return ZuvValue();
    };
    runtime.registerFunction(QStringLiteral("INFO"), inform);
    runtime.registerFunction(QStringLiteral("WINFO"), inform);
    runtime.registerFunction(QStringLiteral("ERROR"), [joined](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue { throw ZuvError(joined(a)); });
}

void PdvCalculation::Run::installProgress()
{
    Run& run = *this;
    rt().registerFunction(QStringLiteral("SAY_YX"), [&run](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 3)
            return ZuvValue();
        const QString text = zuvValueText(a.arg(2));
        if (text.startsWith(QLatin1String("Proces")) || run.progressClock.elapsed() >= 300) {
            run.progress(text);
            run.progressClock.restart();
        }
        return ZuvValue();
    });
}

} // namespace zuv
