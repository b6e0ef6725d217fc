#include "vat/engine/pdv_sources.h"

#include "legacy/interpreter/zuv_error.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace zuv {

// ---------------------------------------------------------------- PdvSources

PdvSources::PdvSources(std::shared_ptr<ZuvSources> inner)
    : m_inner(std::move(inner))
{}

QString PdvSources::read(const QString& name)
{
    auto it = m_texts.find(name);
    if (it == m_texts.end()) {
        Text t;
        try {
            t.text = m_inner->read(name);
        } catch (...) {
            t.failure = std::current_exception();
        }
        it = m_texts.insert(name, t);
        m_readOrder.append(name);
    }
    if (it->failure)
        std::rethrow_exception(it->failure);
    return it->text;
}

std::optional<QString> PdvSources::resolve(const QString& name)
{
    auto it = m_resolved.find(name);
    if (it == m_resolved.end()) {
        Resolved r;
        try {
            r.path = m_inner->resolve(name);
        } catch (...) {
            r.failure = std::current_exception();
        }
        it = m_resolved.insert(name, r);
    }
    if (it->failure)
        std::rethrow_exception(it->failure);
    return it->path;
}

std::vector<std::pair<QString, QString>> PdvSources::fingerprints() const
{
    std::vector<std::pair<QString, QString>> out;
    out.reserve(size_t(m_readOrder.size()));
    for (const QString& name : m_readOrder) {
        const Text& t = m_texts[name];
        if (t.failure)
            std::rethrow_exception(t.failure);
        out.emplace_back(name, QString::fromLatin1(
                                   QCryptographicHash::hash(t.text.toUtf8(), QCryptographicHash::Sha256).toHex()));
    }
    return out;
}

// ---------------------------------------------------------------- PdvProgramSources

namespace {

// Does the upper-cased, left-trimmed line start with the word (no letter, digit or "_" after it)?
bool startsWithWord(const QString& line, QLatin1String word)
{
    if (!line.startsWith(word))
        return false;
    if (line.size() == word.size())
        return true;
    const QChar next = line[word.size()];
    return !(next.isLetterOrNumber() || next == u'_');
}

bool startsWithFollowedByBlank(const QString& line, QLatin1String word)
{
    return line.startsWith(word) && line.size() > word.size() && line[word.size()].isSpace();
}

QString neutraliseUnboundLoopControl(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    int depth = 0;
    for (QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && line[start].isSpace())
            ++start;
        const QString head = line.mid(start).toUpper();
        if (startsWithFollowedByBlank(head, QLatin1String("FOR")) || startsWithFollowedByBlank(head, QLatin1String("DO WHILE")))
            ++depth;
        else if (startsWithWord(head, QLatin1String("NEXT")) || startsWithWord(head, QLatin1String("ENDDO")))
            --depth;
        if ((startsWithWord(head, QLatin1String("EXIT")) || startsWithWord(head, QLatin1String("LOOP"))) && depth == 0)
            line = QStringLiteral("// Legacy unbound loop control");
    }
    return lines.join(QLatin1Char('\n'));
}

// The blanks of the patterns' "\s": ASCII space, tab and the line and page ends.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 9 && u <= 13);
}

// The one question "<FN> = name := ChoiceYN(...)" of an option, as the pattern
// "(<FN>\s*=\s*)name\s*:=\s*ChoiceYN[^\n]*" finds it: blanks and line ends around "=" and
// ":=", to the end of its line; matches taken from the left, each search going on after the last
// match. Found by the name's places instead of a pattern run over the whole program.
struct Question
{
    qsizetype start = 0; // of "<FN>"
    qsizetype name = 0;
    qsizetype end = 0;
};

std::vector<Question> questionsOf(const QString& text, const QString& name)
{
    std::vector<Question> found;
    const QStringView view(text);
    const qsizetype size = text.size();
    qsizetype searchFrom = 0;
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        // Before the name: blanks, "=", blanks and "<FN>", each part of the match in one way only.
        qsizetype b = at;
        while (b > 0 && isBlank(text[b - 1]))
            --b;
        if (b == 0 || text[b - 1] != u'=')
            continue;
        --b;
        while (b > 0 && isBlank(text[b - 1]))
            --b;
        if (b < 4 || view.mid(b - 4, 4) != u"<FN>")
            continue;
        const qsizetype start = b - 4;
        if (start < searchFrom)
            continue;
        qsizetype f = at + name.size();
        while (f < size && isBlank(text[f]))
            ++f;
        if (view.mid(f, 2) != u":=")
            continue;
        f += 2;
        while (f < size && isBlank(text[f]))
            ++f;
        if (view.mid(f, 8) != u"ChoiceYN")
            continue;
        f += 8;
        while (f < size && text[f] != u'\n')
            ++f;
        found.push_back({start, at, f});
        searchFrom = f;
    }
    return found;
}

QString presetOptions(QString text)
{
    for (const char* option : {"lTestP", "lTestUP", "lSayNeuPDV", "lBrisiPOPDV"}) {
        const QString name = QString::fromLatin1(option);
        const std::vector<Question> questions = questionsOf(text, name);
        if (questions.size() != 1)
            throw ZuvError(QStringLiteral("PDV: nedostaje početni parametar ") + name);
        const Question& only = questions.front();
        text.replace(only.start, only.end - only.start,
                     text.mid(only.start, only.name - only.start) + name + QStringLiteral(" := NVX_PDV_") + name.toUpper());
    }
    return text;
}

// Whether a line may start with a disabled tag ("<xIF>", any case): its first character past the
// blanks (Unicode's as well) is "<" followed by an "x". Only such lines are given to the pattern.
bool mayBeDisabled(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (isBlank(line[i]) || line[i].isSpace()))
        ++i;
    return i + 1 < line.size() && line[i] == u'<' && (line[i + 1] == u'x' || line[i + 1] == u'X');
}

} // namespace

PdvProgramSources::PdvProgramSources(std::shared_ptr<ZuvSources> inner, bool presetOptions)
    : m_inner(std::move(inner))
    , m_presetOptions(presetOptions)
    , m_keepResolved(dynamic_cast<PdvSources*>(m_inner.get()) != nullptr)
{}

QString PdvProgramSources::prepare(const QString& name, const QString& raw) const
{
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression disabledTag(QStringLiteral("^\\s*<x[A-Za-z_]+>"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Lines are dropped only when one is disabled: a program without any stays as it is.
    bool disabled = false;
    for (qsizetype from = 0; !disabled && from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(from, end - from);
        disabled = mayBeDisabled(line) && disabledTag.match(line).hasMatch();
        from = end + 1;
    }
    if (disabled) {
        QStringList kept;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (!disabledTag.match(line).hasMatch())
                kept.append(line);
        }
        text = kept.join(QLatin1Char('\n'));
    }
    const QString upper = name.toUpper();
    if (upper.endsWith(QLatin1String(".CMD")))
        text = neutraliseUnboundLoopControl(text);
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (last.mid(last.lastIndexOf(QLatin1Char('/')) + 1).toUpper() == u"PDV_OBR.IO") {
        text = pdvCalculationProgram(text);
        if (m_presetOptions)
            text = presetOptions(text);
    }
    return text;
}

QString PdvProgramSources::read(const QString& name)
{
    auto it = m_texts.find(name);
    if (it == m_texts.end()) {
        std::pair<QString, std::exception_ptr> entry;
        try {
            entry.first = prepare(name, m_inner->read(name));
        } catch (...) {
            entry.second = std::current_exception();
        }
        it = m_texts.insert(name, entry);
    }
    if (it->second)
        std::rethrow_exception(it->second);
    return it->first;
}

QString PdvProgramSources::clean(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1String("/apl/")))
        n.remove(0, 5);
    if (n.startsWith(QLatin1String("USER/"), Qt::CaseInsensitive))
        n.remove(0, 5);
    if (n.startsWith(QLatin1String("FIRME/"), Qt::CaseInsensitive))
        n.remove(0, 6);
    return n;
}

bool pdvOnlyFromTheTree(const QString& name)
{
    QString file = name;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    file = file.section(QLatin1Char('/'), -1).toUpper();
    return file == u"PDV.INI" || file == u"PPPDV.INI" || file == u"POPDV.INI" || file == u"PDV_STSU.CMD";
}

std::optional<QString> PdvProgramSources::resolve(const QString& name)
{
    // Over a run's PdvSources every lookup below gives the same answer for the whole run, so a
    // name's answer is worked out once (a sub-program is resolved at each of its calls).
    if (m_keepResolved) {
        if (const auto known = m_resolved.constFind(name); known != m_resolved.constEnd())
            return *known;
        const std::optional<QString> found = resolveOnce(name);
        m_resolved.insert(name, found);
        return found;
    }
    return resolveOnce(name);
}

std::optional<QString> PdvProgramSources::resolveOnce(const QString& name)
{
    const QString n = clean(name);
    if (pdvOnlyFromTheTree(n)) {
        // The parameter files and the firm's hook run as code: the shared or the firm's file of
        // the run's tree, never one of a user's folder.
        const auto fromTheTree = [this](const QString& file) -> std::optional<QString> {
            if (std::optional<QString> firm = m_inner->resolve(QStringLiteral("FIRME/") + file))
                return firm;
            const std::optional<QString> own = m_inner->resolve(file);
            if (own && (own->startsWith(QLatin1String("USER"), Qt::CaseInsensitive) || own->contains(QLatin1String("/USER"), Qt::CaseInsensitive)))
                return std::nullopt;
            return own;
        };
        if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\'))) {
            // A name this lookup gave (the firm's folder, FIRMA_00123/PDV_STSU.CMD) stands for
            // itself when a program runs it; any other folder is refused.
            QString file = n;
            file.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const std::optional<QString> given = fromTheTree(file.section(QLatin1Char('/'), -1));
            return given && given->compare(file, Qt::CaseInsensitive) == 0 ? given : std::nullopt;
        }
        return fromTheTree(n);
    }
    const std::optional<QString> r = m_inner->resolve(n);
    if (r && (r->startsWith(QLatin1String("FIRMA_"), Qt::CaseInsensitive)
              || r->startsWith(QLatin1String("USER_"), Qt::CaseInsensitive)))
        return r;
    if (!n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\'))) {
        if (std::optional<QString> user = m_inner->resolve(QStringLiteral("USER/") + n))
            return user;
        if (std::optional<QString> firm = m_inner->resolve(QStringLiteral("FIRME/") + n))
            return firm;
    }
    return r;
}

// ---------------------------------------------------------------- the calculation form

QString pdvCalculationProgram(const QString& source)
{
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const char* anchors[] = {"<FN> = Fn_IO('PDV_GET.IO')", "<FN> = s18 := pStopa", "<IF> = ! l_Obrada",
                                    "// Kod internog obracuna", "<FN> = _nMax := Len(aOpcije)"};
    qsizetype at[5];
    for (int i = 0; i < 5; ++i) {
        const QString anchor = QString::fromLatin1(anchors[i]);
        at[i] = text.indexOf(anchor);
        if (at[i] < 0 || text.indexOf(anchor, at[i] + anchor.size()) >= 0)
            throw ZuvError(QStringLiteral("PDV_OBR.IO: nedostaje jedinstvena granica ") + anchor);
    }
    const qsizetype endOfA = at[0] + qsizetype(qstrlen(anchors[0]));
    if (!(endOfA <= at[1] && at[1] < at[2] && at[2] < at[3] && at[3] < at[4]))
        throw ZuvError::argument(QStringLiteral("PDV_OBR.IO: neočekivan redosled obračuna"));
    const QString joined = text.left(endOfA) + QStringLiteral("\n<FN> = l_Obrada := .T.\n")
                           + text.mid(at[1], at[2] - at[1]) + QLatin1Char('\n') + text.mid(at[3], at[4] - at[3]);
    const qsizetype preparation = joined.indexOf(QStringLiteral("// Za sva konta koja se proveravaju polje IOS_DUG"));
    const qsizetype resume = preparation < 0 ? -1 : joined.indexOf(QStringLiteral("<IF> = lTestP"), preparation);
    if (resume < 0)
        throw ZuvError(QStringLiteral("PDV_OBR.IO: nepoznata inicijalna priprema"));
    return joined.left(preparation) + QStringLiteral("<FN> = PDV_INIT_WORK(aKn_PP,aKn_PDV,_aVNAL_NE,lBrisiPOPDV)\n")
           + joined.mid(resume);
}

} // namespace zuv
