// The legacy functions a recapitulation run adds or replaces: program routing, the private view of
// PDV_FLOW (filters, FIELDPUT of SEF_VEZE only, locks on it alone), progress and messages to the
// owner, SYS text files from the asset tree, the data reads of the run, and screen and printer
// functions that do nothing.

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "platform/zuv_xml_depth.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_memory_data.h"
#include "vat/workflow/pdv_workflow_functions.h"
#include "vat/workflow/pdv_workflow_state.h"

#include <pugixml.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <functional>

namespace zuv {

namespace {

// The largest JSON document the run's reader is given (PDV_JSON refuses a longer text too).
constexpr qsizetype kMaxJsonDocument = 4194304;

QString programKey(const QString& written)
{
    QString name = written.toUpper();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // Looked at after the folder is cut off, so a dot in a folder's name does not pass for an
    // extension.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".CMD");
    return name;
}

// The display lines of a value: an array's elements one a line, recursively.
void displayLines(const ZuvValue& value, QStringList& lines)
{
    // Nested arrays are flattened in order: {1, {2, 3}} gives three lines, and an empty array
    // gives none.
    if (value.isArray()) {
        for (const ZuvValue& item : value.array()->items)
            displayLines(item, lines);
        return;
    }
    lines.append(zuvValueText(value));
}

// The selected work area and its record as a called program found them, put back however the
// program ends (a stop included), so that a caller's walk over its area goes on where it was.
class AreaKeeper
{
public:
    // With nothing selected, or an alias that has no open area, m_alias stays empty and the
    // destructor leaves the selection as the program left it.
    explicit AreaKeeper(ZuvRuntime& r)
        : m_r(r)
    {
        const std::optional<QString>& alias = r.selectedAlias();
        if (!alias)
            return;
        // A current record means the selected area is open and at hand: kept by its place, it is
        // found again at the end without looking the alias up. Asked once: nothing here loads.
        const bool loading = r.selectedNeedsLoading();
        if (r.selectedRecord() && !loading)
            m_area = &r.area();
        else if (!r.hasArea(*alias))
            return;
        // A copy, not the reference: the program that runs next may select another area and change
        // the text the reference shows.
        m_alias = *alias;
        // An area still to be loaded is kept by its alias alone. Without a record number the
        // destructor puts back only the selection, and the area keeps the place its loading gives
        // it.
        if (!loading)
            m_recno = r.area().recno;
    }
    ~AreaKeeper()
    {
        if (!m_alias)
            return;
        // A destructor may run while an exception is already on its way, and one that throws ends
        // the process. Hence the catch of everything below.
        try {
            // The usual case, settled without a lookup by name. The kept pointer is first compared
            // with the address of the area now selected and used only when they agree, so an area
            // closed meanwhile is not touched through it.
            if (m_area && m_r.selectedRecord() && &m_r.area() == m_area && sameAlias(m_r.selectedAlias())) {
                // m_recno has a value here: m_area is set only when nothing had to be loaded, and
                // in that case the constructor reads the record number too.
                m_area->recno = *m_recno;
                return;
            }
            // The program closed the caller's area: there is nothing to go back to, and the
            // present selection stays.
            if (!m_r.hasArea(*m_alias))
                return;
            if (m_r.selectedAlias() != m_alias)
                m_r.select(ZuvValue(*m_alias));
            // Done after the select, because area() is the selected area: before it, the number
            // would land in the program's own area.
            if (m_recno)
                m_r.area().recno = *m_recno;
        } catch (...) {
            // Putting the selection back never hides the program's own failure.
        }
    }
    // A copy would put the selection back a second time, at a moment the caller does not expect.
    AreaKeeper(const AreaKeeper&) = delete;
    AreaKeeper& operator=(const AreaKeeper&) = delete;

private:
    // The kept alias is a copy of the one selected then: still selected, it is the same text.
    bool sameAlias(const std::optional<QString>& alias) const
    {
        // Strings that share one buffer and have the same length are equal without comparing
        // characters. Only when the buffers differ is the text itself compared.
        return alias && (alias->constData() == m_alias->constData() ? alias->size() == m_alias->size() : *alias == *m_alias);
    }

    ZuvRuntime& m_r;
    // Set only for an area that was at hand with a current record; null means the destructor has
    // to go by the alias.
    ZuvArea* m_area = nullptr;
    // Empty means that there is nothing to put back.
    std::optional<QString> m_alias;
    std::optional<std::int64_t> m_recno;
};

// __MSG__: the legacy progress window of a program given no progress handle. SAY goes to the run's
// status line, LSTOP is the stop request, DESTROY has nothing to close.
class PdvProgressWindow : public ZuvObject
{
public:
    // The window keeps a reference to the run's state, so the state has to outlive each window
    // handed to a program.
    explicit PdvProgressWindow(PdvWorkflowRuntime::State& s)
        : m_s(s)
    {}
    ZuvValue getProperty(const QString& name) override
    {
        // Two sources of a stop are joined: the flag set in the run itself and the owner's
        // callback, which may be unset. Either is enough.
        if (name.compare(QLatin1String("LSTOP"), Qt::CaseInsensitive) == 0)
            return ZuvValue(m_s.cancelRequested.load() || (m_s.setup.isCancelled && m_s.setup.isCancelled()));
        // An unknown name fails aloud, so a program that expects more of the window is noticed at
        // once instead of reading NIL.
        throw ZuvError(QStringLiteral("Nepoznato svojstvo prozora napretka ") + name);
    }
    void setProperty(const QString& name, const ZuvValue&) override
    {
        throw ZuvError(QStringLiteral("Nepoznato svojstvo prozora napretka ") + name);
    }
    ZuvValue call(const QString& name, const ZuvList& arguments) override
    {
        if (name.compare(QLatin1String("SAY"), Qt::CaseInsensitive) == 0) {
            // SAY without an argument sends an empty status. Arguments after the first are
            // ignored.
            m_s.status(arguments.empty() ? QString() : zuvValueText(arguments[0]));
            return ZuvValue();
        }
        if (name.compare(QLatin1String("DESTROY"), Qt::CaseInsensitive) == 0)
            return ZuvValue();
        throw ZuvError(QStringLiteral("Nepoznata metoda prozora napretka ") + name);
    }
    QString displayText() const override { return QStringLiteral("Prozor napretka"); }

private:
    PdvWorkflowRuntime::State& m_s;
};

// PDV_KEYINDEX: the places of an array's items by key, so that a program's pass over one list for
// each element of another looks only at the places whose key can equal the one it looks for
// (PDV_KEYFIND) instead of at every place. A text is found by its text and a number by its value;
// a key of the other of the two kinds, or of any other kind (NIL, a logical, a date, an array, a
// long number), is always a place of the answer, so that the program's own comparison, which it
// still makes, decides for it (and fails where it fails).
class PdvKeyIndex : public ZuvObject
{
public:
    // One item may be added several times under different keys with the same place. Each place
    // goes into the list of its kind as well as into the hash, because a search for the other kind
    // needs all places of this one.
    void add(const ZuvValue& key, std::int64_t place)
    {
        // Texts and numbers have a hash each, so the text "5" and the number 5 do not fall under
        // one entry.
        if (key.isText()) {
            m_texts[key.text()].push_back(place);
            m_textPlaces.push_back(place);
        } else if (key.isNumber() && key.number().fitsInt64()) {
            m_numbers[key.number().toString()].push_back(place);
            m_numberPlaces.push_back(place);
        } else {
            // Keys that cannot be compared by their form here: places() adds them to each answer.
            m_anyKey.push_back(place);
        }
        // Several keys of one item come one after another with the same place, so comparing with
        // the last entry keeps the list short. Repeats that come later are removed in places().
        if (m_all.empty() || m_all.back() != place)
            m_all.push_back(place);
    }
    // The places (ascending, each once) whose key can equal one of the keys.
    ZuvValue find(const ZuvArgs& a, size_t firstKey) const
    {
        // For items keyed "A", 5, "B", "A", a search for "A" gives the places 1, 2 and 4: the two
        // equal texts and the number, which the program must compare itself. Place 3 is left out,
        // being a text that differs.
        ZuvList items;
        for (std::int64_t place : places(a, firstKey, a.size()))
            items.emplace_back(ZuvNumber::fromInt(place));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    // The same for the keys a[firstKey] to a[endKey - 1].
    std::vector<std::int64_t> places(const ZuvArgs& a, size_t firstKey, size_t endKey) const
    {
        // The union over the keys, gathered with repeats and put in order at the end. The range is
        // half open; with firstKey equal to endKey only the places of the other kinds of key
        // remain.
        std::vector<std::int64_t> out;
        auto add = [&out](const std::vector<std::int64_t>& places) { out.insert(out.end(), places.begin(), places.end()); };
        for (size_t k = firstKey; k < endKey; ++k) {
            const ZuvValue& key = a[k];
            const QHash<QString, std::vector<std::int64_t>>* same = nullptr;
            QString form;
            if (key.isText()) {
                same = &m_texts;
                form = key.text();
                // The number places join a search for a text, and the text places a search for a
                // number: the program's comparison of mixed kinds must still take place, with its
                // own result or error.
                add(m_numberPlaces);
            } else if (key.isNumber() && key.number().fitsInt64()) {
                same = &m_numbers;
                form = key.number().toString();
                add(m_textPlaces);
            } else {
                // A key of another kind can rule out no place, so the answer is the whole list and
                // further keys could add nothing.
                out = m_all;
                break;
            }
            if (auto it = same->constFind(form); it != same->constEnd())
                add(*it);
        }
        add(m_anyKey);
        // The sort must come before unique, which drops only neighbours that are equal. Ascending
        // order also makes PDV_KEYSCAN find the first match, as a pass from the start would.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // The index has no properties or methods for programs. They hand it back to the PDV_KEY
    // functions, which reach the C++ object itself.
    ZuvValue getProperty(const QString& name) override { throw ZuvError(QStringLiteral("Nepoznato svojstvo indeksa ") + name); }
    void setProperty(const QString& name, const ZuvValue&) override
    {
        throw ZuvError(QStringLiteral("Nepoznato svojstvo indeksa ") + name);
    }
    ZuvValue call(const QString& name, const ZuvList&) override
    {
        throw ZuvError(QStringLiteral("Nepoznata metoda indeksa ") + name);
    }
    QString displayText() const override { return QStringLiteral("Indeks kljuceva"); }

private:
    QHash<QString, std::vector<std::int64_t>> m_texts;
    QHash<QString, std::vector<std::int64_t>> m_numbers;
    // The places of all text keys together, for searches by a number; the list below serves
    // searches by a text.
    std::vector<std::int64_t> m_textPlaces;
    std::vector<std::int64_t> m_numberPlaces;
    std::vector<std::int64_t> m_anyKey;
    // Each place added, whatever its key, for the searches that cannot be narrowed.
    std::vector<std::int64_t> m_all;
};

} // namespace

PdvWorkflowFunctions::PdvWorkflowFunctions(State& state)
    : m_state(state)
{}

// To be run once for a runtime: installSystemFiles() keeps the FEOF, FREADLINE and FCLOSE it finds
// as the handlers to fall back on. A second run would find its own, and an unknown handle would
// then be passed round without end.
void PdvWorkflowFunctions::install()
{
    installCommands();
    installKeyIndex();
    installServiceTexts();
    installFlowFields();
    installFilters();
    installArraysAndMessages();
    installDataReads();
    installSystemFiles();
}

ZuvValue PdvWorkflowFunctions::runCompiled(ZuvRuntime& r, const PdvNativeTables::Command& command, const ZuvList& arguments)
{
    // Lives until the command has returned or thrown, so the caller's area and record are back in
    // either case.
    const AreaKeeper keeper(r);
    return command(*m_state.native, arguments);
}

// runcmd is the whole argument list of a RUNCMD call: its first element is the program's name, and
// the routine gets what follows. The arguments go into a list reused at each nesting level, which
// spares an allocation for every call of a small program.
ZuvValue PdvWorkflowFunctions::runCompiled(ZuvRuntime& r, const Routine& routine, const ZuvArgs& runcmd)
{
    const auto call = [&](const ZuvList& arguments) {
        // Belongs to the inner function, so it ends before the reused list is cleared: the area is
        // put back first, then the arguments are let go.
        const AreaKeeper keeper(r);
        ++m_state.compiledWorkflowCalls;
        return routine(arguments);
    };
    // Nesting is at most 16 levels (runDepth and compiledDepth together), and a call inside this
    // one is a level deeper: the list of this level is free now.
    const size_t level = size_t(std::max(0, r.runDepth + r.compiledDepth));
    // A list of its own is made in two cases: the nesting is deeper than the prepared lists, or
    // runcmd itself points into the list of this level. In the second case the assign below would
    // overwrite the elements it is reading.
    if (level >= m_argumentLists.size()
        || (runcmd.begin() >= m_argumentLists[level].data() && runcmd.begin() < m_argumentLists[level].data() + m_argumentLists[level].size()))
        return call(runcmd.size() > 1 ? runcmd.list(1) : ZuvList());
    ZuvList& arguments = m_argumentLists[level];
    // The min covers an empty runcmd: begin plus 0 equals end and the list becomes empty, where
    // begin plus 1 would lie past the end.
    arguments.assign(runcmd.begin() + std::min<size_t>(1, runcmd.size()), runcmd.end());
    // Clearing in a destructor also covers a routine that throws. Otherwise arrays and objects
    // among the arguments would stay alive until the next call at this level.
    struct Release
    {
        ZuvList& list;
        // The arguments are let go when the call ends, as a list of its own would be.
        ~Release() { list.clear(); }
    } release{arguments};
    return call(arguments);
}

// The handler of RUNCMD. A compiled command is tried first, then the programs answered here, and
// what is left goes to the legacy handler. The branches that start another program call
// legacyRuncmd directly, so that program is not routed here by this call.
ZuvValue PdvWorkflowFunctions::route(ZuvRuntime& r, const ZuvArgs& a)
{
    State& s = m_state;
    // Covers all the branches below, the legacy call included.
    const AreaKeeper keeper(r);
    const QString written = zuvValueText(a.arg(0));
    const QString name = programKey(written);
    const ZuvList rest = a.size() > 1 ? a.list(1) : ZuvList();

    const auto compiled = s.setup.native.commands.constFind(name);
    // nativeVerdict is asked only when a compiled command exists under the name. When it declines,
    // the call goes on through the branches below as if there were none.
    if (compiled != s.setup.native.commands.constEnd() && s.nativeVerdict(written, name))
        return (*compiled)(*s.native, rest);

    if (name == QLatin1String("SQL_BBIL.CMD"))
        return accountBalance(rest);
    if (name == QLatin1String("PDV_TCSV.CMD")) {
        const ZuvArray list = s.files->load(QStringLiteral("/pdv/PDV_period_CSV.VAR"));
        // The saved array must have exactly two elements, of which the second is handed on. Any
        // other size counts as a list not fetched, and the run stops here rather than reporting on
        // partial data.
        if (list->items.size() != 2)
            throw ZuvError(QStringLiteral("Nije preuzeta lista ulaznih računa za period."));
        // ZuvArgs takes a pointer and a count, so the array has to stay in place until the call
        // has returned.
        const ZuvValue args[] = {ZuvValue(QStringLiteral("PDV_EPCN.CMD")), list->items[1]};
        return s.legacyRuncmd(r, ZuvArgs(args, 2));
    }
    if (name == QLatin1String("PDV_RKFL.CMD"))
        return ZuvValue(QStringLiteral("/pdv/rules/PDV_REKS.VAR"));
    if (name == QLatin1String("PDV_PRLD.CMD")) {
        // Stays empty both without an argument and when the file store has nothing under the name.
        // Both cases end in PDV_PRDF below, called without arguments; bytes that were found are
        // decoded and go to PDV_PESM.
        std::optional<QByteArray> bytes;
        if (!rest.empty())
            bytes = s.files->bytes(zuvValueText(rest[0]));
        if (bytes) {
            const ZuvValue args[] = {ZuvValue(QStringLiteral("PDV_PESM.CMD")), ZuvValue(PdvSavedArrays::decode(*bytes))};
            return s.legacyRuncmd(r, ZuvArgs(args, 2));
        }
        const ZuvValue args[] = {ZuvValue(QStringLiteral("PDV_PRDF.CMD"))};
        return s.legacyRuncmd(r, ZuvArgs(args, 1));
    }
    if (name == QLatin1String("PDV_XTREE.CMD"))
        return xmlTree(rest.empty() ? QString() : zuvValueText(rest[0]));
    if (name == QLatin1String("PDV_RKBG.CMD"))
        return ZuvValue();
    // The first argument after the name is not used here; the second is the state and the third
    // the detail. For PDV_RKPUL the fourth is a number: "Obrada", "stavke" and 120 give "Obrada —
    // stavke / 120".
    if (name == QLatin1String("PDV_RKSTEP.CMD") || name == QLatin1String("PDV_RKPUL.CMD")) {
        const QString state = rest.size() > 1 ? zuvValueText(rest[1]) : QStringLiteral("Obrada u toku");
        const QString detail = rest.size() > 2 ? zuvValueText(rest[2]) : QString();
        QString suffix;
        // NIL or a missing number means no suffix, and so does zero or a negative one. Another
        // kind of value is an argument error.
        if (name == QLatin1String("PDV_RKPUL.CMD") && rest.size() > 3 && !rest[3].isNil()) {
            if (!rest[3].isNumber())
                throw ZuvError::argument(QStringLiteral("PDV_RKPUL: očekivan broj"));
            if (rest[3].number().sign() > 0)
                suffix = QStringLiteral(" / ") + zuvValueText(rest[3]);
        }
        // The suffix belongs to the detail: with an empty detail the state is shown alone, even
        // when a number was given.
        s.status(detail.isEmpty() ? state : state + QStringLiteral(" — ") + detail + suffix);
        // The answer is true to go on and false once the owner's callback reports a stop.
        return ZuvValue(!(s.setup.isCancelled && s.setup.isCancelled()));
    }
    // The arguments go on as they came, with the program's name as it was written and not in the
    // form of programKey().
    return s.legacyRuncmd(r, a);
}

void PdvWorkflowFunctions::installCommands()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    // FILE_READ of the run: the workstation writes its files (the analytics CSV among them) as
    // UTF-8, the firm's older files are code page 852; strict UTF-8 without its byte-order mark,
    // else 852, as the disk sources are read.
    rt.registerFunction(QStringLiteral("FILE_READ"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const std::optional<QByteArray> bytes = s.files->bytes(zuvValueText(a.arg(0)));
        // A file that is not there reads as an empty text, not as an error, so programs cannot
        // tell it from an empty file.
        if (!bytes)
            return ZuvValue(QString());
        // The whole content must be valid. One byte sequence that is not UTF-8 sends the entire
        // file to the 852 reading, so the two are not mixed within a text.
        if (QUtf8StringView(*bytes).isValidUtf8()) {
            QString text = QString::fromUtf8(*bytes);
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            return ZuvValue(text);
        }
        return ZuvValue(decode852(*bytes));
    });

    // The handler holds this object's address, so the object must live as long as the runtime may
    // call RUNCMD. The same goes for the state that the other handlers refer to.
    const ZuvFunction runcmd = [this](ZuvRuntime& r, const ZuvArgs& a) { return route(r, a); };
    rt.registerFunction(QStringLiteral("RUNCMD"), runcmd);
    rt.registerFunction(QStringLiteral("MOD"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(zuvNumber(a.arg(0)) % zuvNumber(a.arg(1)));
    });
    rt.registerFunction(QStringLiteral("ROUND"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // A number of places with a fraction is cut, not rounded: 2.9 places means 2.
        const ZuvNumber places = zuvNumberFrom(a.arg(1)).truncated();
        return ZuvValue(zuvNumber(a.arg(0)).round(int(places.toInt())));
    });
    // RUNCMD's handler is called where the runtime holds it, found again only when the functions
    // change: a loop calls a small program some million times, and a copy of the handler (and of
    // the handlers it wraps) was made and dropped at each call. A handler replaced while it runs
    // is kept until the call ends (this one runs inside the runtime's call).
    auto runcmdSite = std::make_shared<ZuvCallSite>(QStringLiteral("RUNCMD"));
    // Takes the same arguments as RUNCMD and ends in the same handler, so the routing is equal
    // whichever of the two a program calls.
    rt.registerFunction(QStringLiteral("PDV_FASTCMD"), [runcmdSite](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const ZuvFunction* handler = r.function(*runcmdSite);
        // The exception that calling an empty std::function would throw: failure looks the same as
        // with a copied handler.
        if (!handler)
            throw std::bad_function_call();
        return (*handler)(r, a);
    });
    rt.registerFunction(QStringLiteral("__MSG__"), [&s](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        return ZuvValue(std::static_pointer_cast<ZuvObject>(std::make_shared<PdvProgressWindow>(s)));
    });
    rt.registerFunction(QStringLiteral("NVX_PDV_POWER10"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // Built as text and parsed, so negative powers need no division: -2 gives "1e-2", which is
        // 0.01.
        return ZuvValue(ZuvNumber::parse(QStringLiteral("1e") + QString::number(zuvInteger(a.arg(0)))));
    });
    rt.registerFunction(QStringLiteral("PDV_PROGRESSSTATE"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // The clearing comes before the adding: a state passed together with true becomes the
        // first of a new list. With neither, the call just gives back the list.
        if (a.arg(1).isLogical() && a.arg(1).logical())
            s.progressStates->items.clear();
        if (a.arg(0).isArray())
            s.progressStates->items.push_back(a.arg(0));
        return ZuvValue(s.progressStates);
    });
    rt.registerFunction(QStringLiteral("PDV_PULSE"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // The text read where it is held: the programs' loops pulse at every pass.
        if (a.has(0) && a.at(0).isText()) {
            const QString& first = a.at(0).text();
            if (!a.has(1)) {
                s.status(first);
            } else {
                // The parts are joined as "first — second / third", the third only when it is
                // given.
                QString text = first + QStringLiteral(" — ") + zuvValueText(a[1]);
                if (a.has(2))
                    text += QStringLiteral(" / ") + zuvValueText(a[2]);
                s.status(text);
            }
        }
        // A stop asked for by the user ends the programs' own loops too.
        return ZuvValue(!s.cancelRequested.load() && !(s.setup.isCancelled && s.setup.isCancelled()));
    });
}

void PdvWorkflowFunctions::installKeyIndex()
{
    ZuvRuntime& rt = m_state.rt();
    // PDV_KEYINDEX(aItems[, bKey[, bMembers]]): each item at its place (from 1) by its key (the item,
    // or bKey's value for it), or by the key of each element of bMembers' array for it;
    // PDV_KEYFIND(oIndex, key1[, key2 ...]): the places.
    rt.registerFunction(QStringLiteral("PDV_KEYINDEX"), [](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // The blocks are optional, but an argument that is given must be a block. It is checked
        // before the first item, so no half-built index comes out of a wrong call.
        if (!a.arg(0).isArray() || (a.has(1) && !a.arg(1).isBlock()) || (a.has(2) && !a.arg(2).isBlock()))
            throw ZuvError(QStringLiteral("PDV_KEYINDEX: ocekivan niz i blokovi kljuca"));
        // A copy of the list: a block may change the array it walks.
        const ZuvList items = a.arg(0).array()->items;
        const ZuvValue keyBlock = a.has(1) ? a.arg(1) : ZuvValue();
        const ZuvValue membersBlock = a.has(2) ? a.arg(2) : ZuvValue();
        // Without a key block the item itself is the key; in the form with members the block gets
        // the member and not the item.
        auto keyOf = [&](const ZuvValue& value) { return keyBlock.isNil() ? value : r.evalBlock(keyBlock, {value}); };
        auto index = std::make_shared<PdvKeyIndex>();
        for (size_t i = 0; i < items.size(); ++i) {
            const std::int64_t place = std::int64_t(i) + 1;
            if (membersBlock.isNil()) {
                index->add(keyOf(items[i]), place);
                continue;
            }
            // With members an item stands under several keys at one place: if the item at place 3
            // gives {"A", "B"}, a search for either finds 3. An item whose array is empty gets no
            // entry and is not found by any key.
            const ZuvValue members = r.evalBlock(membersBlock, {items[i]});
            if (!members.isArray())
                throw ZuvError(QStringLiteral("PDV_KEYINDEX: clanovi nisu niz"));
            // Copied for the same reason as the items: the key block runs between the steps and
            // may change this array.
            const ZuvList list = members.array()->items;
            for (const ZuvValue& member : list)
                index->add(keyOf(member), place);
        }
        return ZuvValue(std::static_pointer_cast<ZuvObject>(index));
    });
    // Turns an argument into the index or fails under the calling function's name. The pointer is
    // borrowed: the argument keeps the object alive, so it must not be stored beyond the call.
    auto indexOf = [](const ZuvValue& value, const char* function) {
        auto* index = value.isObject() ? dynamic_cast<PdvKeyIndex*>(value.object().get()) : nullptr;
        if (!index)
            throw ZuvError(QString::fromLatin1(function) + QStringLiteral(": ocekivan indeks kljuceva"));
        return index;
    };
    rt.registerFunction(QStringLiteral("PDV_KEYFIND"), [indexOf](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // The keys start at argument 1, after the index. Several keys give the places of all of
        // them in one list.
        return indexOf(a.arg(0), "PDV_KEYFIND")->find(a, 1);
    });
    // PDV_KEYADD(oIndex, key, nPlace): the place added under the key, and given back (an index kept
    // beside a list that grows).
    rt.registerFunction(QStringLiteral("PDV_KEYADD"), [indexOf](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        PdvKeyIndex* index = indexOf(a.arg(0), "PDV_KEYADD");
        // Places need not be added in ascending order, since places() sorts its answer.
        index->add(a.arg(1), zuvInteger(a.arg(2)));
        return a.arg(2);
    });
    // PDV_KEYSCAN(aItems, oIndex, key, bCondition): ASCAN(aItems, bCondition) over the places the key
    // can be at: the first place whose item the block is true for, 0 when none.
    rt.registerFunction(QStringLiteral("PDV_KEYSCAN"), [indexOf](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const PdvKeyIndex* index = indexOf(a.arg(1), "PDV_KEYSCAN");
        if (!a.arg(0).isArray() || !a.arg(3).isBlock())
            throw ZuvError(QStringLiteral("PDV_KEYSCAN: ocekivan niz i blok uslova"));
        const ZuvArray items = a.arg(0).array();
        const ZuvValue block = a.arg(3);
        // The range 2 to 3 takes the third argument as the one key; the block after it is not a
        // key.
        for (std::int64_t place : index->places(a, 2, 3)) {
            // The bounds are tested at each place because the block may shorten the list and the
            // index may hold places beyond it. With three items, a place 4 is passed over instead
            // of read.
            if (place >= 1 && place <= std::int64_t(items->items.size())
                && ZuvRuntime::truth(r.evalBlock(block, {items->items[size_t(place - 1)]})))
                return ZuvValue(ZuvNumber::fromInt(place));
        }
        return ZuvValue(ZuvNumber::fromInt(0));
    });
}

void PdvWorkflowFunctions::installServiceTexts()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    rt.registerFunction(QStringLiteral("PDV_LINKCACHE"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // Storing and looking up go through the same key(), so two spellings it brings together
        // share one entry.
        const QString k = PdvWorkflowRuntime::key(zuvValueText(a.arg(0)));
        // An array as second argument is stored, replacing an earlier one; anything else makes the
        // call a lookup.
        if (a.arg(1).isArray())
            s.linkCache.insert(k, a.arg(1).array());
        const auto it = s.linkCache.constFind(k);
        // An unknown key gives a new empty array that is not put into the cache, so what a program
        // adds to it is not kept under the key.
        return ZuvValue(it != s.linkCache.constEnd() ? *it : zuvNewArray());
    });
    rt.registerFunction(QStringLiteral("PDV_SEFTEXT"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        QStringList parts;
        // At most two arguments count. NIL and blank ones are dropped together with their colon: "
        // 12 " with NIL gives "12", and "1" with "2" gives "1:2".
        for (size_t i = 0; i < std::min<size_t>(a.size(), 2); ++i) {
            const QString text = zuvValueText(a[i]).trimmed();
            if (!a[i].isNil() && !text.isEmpty())
                parts.append(text);
        }
        return ZuvValue(parts.join(QLatin1Char(':')));
    });
    rt.registerFunction(QStringLiteral("ID_SERV"), [&s](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        // Any service other than "D" is reported as "M".
        return ZuvValue(s.setup.snapshot->service == QLatin1String("D") ? QStringLiteral("D") : QStringLiteral("M"));
    });
    rt.registerFunction(QStringLiteral("ID_SERV_TEXT"), [&s](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        return ZuvValue(s.serviceCode());
    });
    rt.registerFunction(QStringLiteral("TESTPRINTER"), [&s](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        // Programs ask this between pages or rows; here the answer says whether the run may go on,
        // so a stop also ends their printing loops.
        return ZuvValue(!s.cancelRequested.load() && !(s.setup.isCancelled && s.setup.isCancelled()));
    });
    // No record is reported as deleted, whichever area is selected.
    rt.registerFunction(QStringLiteral("DELETED"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(false); });
    rt.registerFunction(QStringLiteral("STOD"), [](ZuvRuntime&, const ZuvArgs& a) { return pdvDateFromSortable(a.arg(0)); });
    rt.registerFunction(QStringLiteral("DTOS"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue date = a.arg(0);
        if (!date.isDate())
            return ZuvValue(QStringLiteral("        "));
        const QDate day = date.date();
        // Padded with zeros, so the order of the texts is the order of the dates: 5 March 2024
        // gives "20240305".
        return ZuvValue(QStringLiteral("%1%2%3")
                            .arg(day.year(), 4, 10, QLatin1Char('0'))
                            .arg(day.month(), 2, 10, QLatin1Char('0'))
                            .arg(day.day(), 2, 10, QLatin1Char('0')));
    });
    rt.registerFunction(QStringLiteral("D2SQLC"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(PdvLocalData::literal(a.arg(0)));
    });
}

void PdvWorkflowFunctions::installFlowFields()
{
    ZuvRuntime& rt = m_state.rt();
    ZuvDbf& dbf = m_state.engine->dbf();
    // The field list and current record of the selected area.
    auto fieldNames = [&dbf](ZuvRuntime& r) {
        QStringList names;
        const std::optional<QString> alias = r.selectedAlias();
        if (ZuvDbf::Meta* meta = alias ? dbf.table(*alias) : nullptr) {
            for (const ZuvField& f : meta->fields)
                names.append(f.name());
            return names;
        }
        const ZuvArea& area = r.area();
        if (area.defaults)
            for (const auto& [name, value] : area.defaults->fields())
                names.append(name);
        return names;
    };
    // Record numbers start at 1 and the rows at 0. Outside 1 to rowCount() the default record is
    // given, so reading past the end yields the default values.
    auto currentRecord = [](ZuvRuntime& r) -> ZuvRecord {
        ZuvArea& area = r.area();
        if (area.recno >= 1 && area.recno <= area.rowCount())
            return area.rows[size_t(area.recno - 1)];
        return area.defaults;
    };
    rt.registerFunction(QStringLiteral("FCOUNT"), [fieldNames](ZuvRuntime& r, const ZuvArgs&) -> ZuvValue {
        return zuvInt(fieldNames(r).size());
    });
    rt.registerFunction(QStringLiteral("FIELDPOS"), [fieldNames](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // indexOf gives -1 for a missing name, so the answer is 0 then and the position from 1
        // otherwise. Only the asked name is made upper case; the names in the list are compared as
        // they are.
        return zuvInt(fieldNames(r).indexOf(zuvValueText(a.arg(0)).toUpper()) + 1);
    });
    auto nameAt = [fieldNames](ZuvRuntime& r, const ZuvValue& position) {
        const QStringList names = fieldNames(r);
        const std::int64_t at = zuvInteger(position);
        // Checked against the size before the index is used; positions 1 to n are valid, and 0 is
        // an error here although FIELDPOS can return it.
        if (at < 1 || at > names.size())
            throw ZuvError(QStringLiteral("Nepostojeće polje na poziciji ") + zuvValueText(position));
        return names[qsizetype(at - 1)];
    };
    rt.registerFunction(QStringLiteral("FIELDNAME"), [nameAt](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(nameAt(r, a.arg(0)));
    });
    rt.registerFunction(QStringLiteral("FIELDGET"), [nameAt, currentRecord](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString name = nameAt(r, a.arg(0));
        const ZuvRecord record = currentRecord(r);
        const ZuvValue* value = record ? record->find(name) : nullptr;
        // A field the record does not hold reads as NIL.
        return value ? *value : ZuvValue();
    });
    // The comparison is exact, so the alias must be selected as PDV_FLOW in capitals.
    auto onFlow = [](ZuvRuntime& r) { return r.selectedAlias() && *r.selectedAlias() == QLatin1String("PDV_FLOW"); };
    rt.registerFunction(QStringLiteral("FIELDPUT"), [&dbf, onFlow, fieldNames, currentRecord](ZuvRuntime& r,
                                                                                            const ZuvArgs& a) -> ZuvValue {
        // The alias is checked first and the column after it: a source table is refused even if it
        // has a column named SEF_VEZE.
        if (!onFlow(r))
            throw ZuvError(QStringLiteral("PDV prikaz ne menja izvorne tabele."));
        const QStringList names = fieldNames(r);
        const std::int64_t at = zuvInteger(a.arg(0));
        if (at < 1 || at > names.size() || names[qsizetype(at - 1)] != QLatin1String("SEF_VEZE"))
            throw ZuvError(QStringLiteral("Dozvoljena je samo izvedena kolona SEF_VEZE."));
        const ZuvDbf::Meta* meta = dbf.table(QStringLiteral("PDV_FLOW"));
        // The position found in the names is valid here too, since for this table they were read
        // from the same field list. The value goes through the field's own conversion, and what
        // was stored is what the caller gets back.
        const ZuvValue value = meta->fields[qsizetype(at - 1)].value(a.arg(1));
        currentRecord(r)->set(QStringLiteral("SEF_VEZE"), value);
        return value;
    });
    rt.registerFunction(QStringLiteral("RLOCK"), [onFlow](ZuvRuntime& r, const ZuvArgs&) -> ZuvValue {
        if (!onFlow(r))
            throw ZuvError(QStringLiteral("PDV prikaz sme zaključati samo privatnu radnu tabelu."));
        // No lock is taken: the table is private to the run, so the answer is true at once. Any
        // other area is an error, which keeps programs from believing that they hold a source
        // table.
        return ZuvValue(true);
    });
    rt.registerFunction(QStringLiteral("DBUNLOCK"), [onFlow](ZuvRuntime& r, const ZuvArgs&) -> ZuvValue {
        if (!onFlow(r))
            throw ZuvError(QStringLiteral("Nepoznata privatna PDV tabela."));
        return ZuvValue();
    });
}

void PdvWorkflowFunctions::installFilters()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    ZuvDbf& dbf = m_state.engine->dbf();
    // Record filters of the selected alias.
    rt.registerFunction(QStringLiteral("DBSETFILTER"), [&s](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // Filters are kept by alias, so each area has its own and it stays while another one is
        // selected. Setting it moves no record; it takes effect at the next DBGOTOP, DBGOBOTTOM or
        // DBSKIP.
        const QString alias = r.areaName();
        if (a.has(0))
            s.filters.insert(alias, a[0]);
        else
            s.filters.remove(alias);
        return ZuvValue(true);
    });
    rt.registerFunction(QStringLiteral("DBCLEARFILTER"), [&s](ZuvRuntime& r, const ZuvArgs&) -> ZuvValue {
        s.filters.remove(r.areaName());
        return ZuvValue(true);
    });
    // The one walk behind the three movements: last is false for the first record, true for the
    // last and empty for a skip by count. It tests records with the filter block and moves recno
    // only once the result is known.
    auto filtered = [&s, &dbf](ZuvRuntime& r, std::int64_t count, std::optional<bool> last) {
        const QString alias = *r.selectedAlias();
        const ZuvValue filter = s.filters.value(alias);
        ZuvArea& area = r.area();
        // The walk order: the table's key order when one is active (built once by the driver and
        // kept while nothing changes), else the records as they stand.
        const ZuvDbfKeyOrder* keyed = nullptr;
        if (ZuvDbf::Meta* meta = dbf.table(alias); meta && meta->activeKey != 0) {
            // An order made for another number of rows would miss records or point outside them,
            // so it is asked for again before use.
            if (!meta->cachedOrder || meta->cachedOrder->rowCount != area.rowCount())
                (void)dbf.sequence();
            keyed = meta->cachedOrder.get();
        }
        // The order may hold fewer records than the table, so places in the walk and record
        // numbers must not be mixed: recordAt turns a place into a number, placeOf the reverse.
        const std::int64_t n = keyed ? std::int64_t(keyed->sequence.size()) : area.rowCount();
        auto recordAt = [&](std::int64_t i) -> std::int64_t { return keyed ? keyed->sequence[size_t(i)] : i + 1; };
        // Gives -1 for a record outside the table or not in the key order; the callers must not
        // use that as an index.
        auto placeOf = [&](std::int64_t recno) -> std::int64_t {
            if (recno < 1 || recno > area.rowCount())
                return -1;
            if (!keyed)
                return recno - 1;
            return size_t(recno) < keyed->position.size() ? keyed->position[size_t(recno)] : -1;
        };
        // Going to the last record walks backwards from the end, as a negative skip does.
        const int step = (last.value_or(false) || count < 0) ? -1 : 1;
        std::int64_t at;
        if (!last) {
            at = placeOf(area.recno);
            // A current record without a place in the walk: past the end it counts as place n,
            // otherwise as the first place. With five records, a skip of -1 from past the end
            // starts at place 4, the last record.
            if (at < 0)
                at = area.recno > area.rowCount() ? n : 0;
            // A skip leaves the present record before testing. A skip of 0 tests it too and goes
            // forward if the filter no longer accepts it.
            if (count != 0)
                at += step;
        } else {
            at = *last ? n - 1 : 0;
        }
        // How many accepted records must be met. If the filter accepts 2, 5 and 6, a skip of 2
        // from record 2 passes 3 and 4, counts 5 and stops at 6.
        std::int64_t wanted = (last || count == 0) ? 1 : std::abs(count);
        auto accepted = [&](std::int64_t recno) {
            // The block reads its fields from the current row, so the tested record is set for the
            // length of the test. The former row is put back on both ways out; otherwise a failing
            // block would leave the runtime on a record nobody moved to.
            const ZuvRecord before = r.currentRow();
            r.setCurrentRow(area.rows[size_t(recno - 1)]);
            try {
                const bool keep = ZuvRuntime::truth(r.evalBlock(filter));
                r.setCurrentRow(before);
                return keep;
            } catch (...) {
                r.setCurrentRow(before);
                throw;
            }
        };
        for (; at >= 0 && at < n; at += step) {
            if (!accepted(recordAt(at)))
                continue;
            // Rejected records do not lower the count; the walk ends on the accepted record that
            // brings it to one.
            if (wanted == 1) {
                area.recno = recordAt(at);
                area.bof = false;
                return;
            }
            --wanted;
        }
        // No accepted record was left: the area stands one past the last record whichever way the
        // walk went, and bof tells that it went backwards.
        area.recno = area.rowCount() + 1;
        area.bof = step == -1;
    };
    // Without a selected area or a filter for it, the movement is left to the legacy handler,
    // which keeps its own handling of the area.
    auto hasFilter = [&s](ZuvRuntime& r) { return r.selectedAlias() && s.filters.contains(*r.selectedAlias()); };
    rt.registerFunction(QStringLiteral("DBGOTOP"), [&s, filtered, hasFilter](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (!hasFilter(r))
            return s.legacyDbGoTop(r, a);
        filtered(r, 0, false);
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("DBGOBOTTOM"), [&s, filtered, hasFilter](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (!hasFilter(r))
            return s.legacyDbGoBottom(r, a);
        filtered(r, 0, true);
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("DBSKIP"), [&s, filtered, hasFilter](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (!hasFilter(r))
            return s.legacyDbStep(r, a);
        // Without an argument the skip is one record forward.
        filtered(r, a.size() > 0 ? zuvInteger(a[0]) : 1, std::nullopt);
        return ZuvValue();
    });
}

void PdvWorkflowFunctions::installArraysAndMessages()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    rt.registerFunction(QStringLiteral("ACLONE"), [](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvXbaseBinaryAdapter::clone(a.arg(0));
    });
    // Sorts the caller's array in place by insertion and returns that array. Elements outside the
    // range from start over count stay where they are.
    rt.registerFunction(QStringLiteral("ASORT"), [](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue target = a.arg(0);
        if (!target.isArray())
            throw ZuvError(QStringLiteral("ASort: neispravan opseg"));
        ZuvList& items = target.array()->items;
        const std::int64_t length = std::int64_t(items.size());
        const std::int64_t start = a.has(1) ? zuvInteger(a[1]) : 1;
        // By default the range runs to the end: five elements from start 3 give a count of 3.
        const std::int64_t count = a.has(2) ? zuvInteger(a[2]) : length - start + 1;
        // An empty range is allowed, even one that starts just past the end. A range that reaches
        // beyond the array is an error and nothing is moved.
        if (start < 1 || count < 0 || start - 1 + count > length)
            throw ZuvError(QStringLiteral("ASort: neispravan opseg"));
        const ZuvValue block = a.arg(3).isBlock() ? a.arg(3) : ZuvValue();
        // The block gets the later element first and the earlier one second, and only true moves
        // it forward. A block that answers false for equal elements therefore leaves their order
        // as it was.
        auto before = [&](const ZuvValue& element, const ZuvValue& earlier) {
            if (!block.isNil())
                return ZuvRuntime::truth(r.evalBlock(block, {element, earlier}));
            // Without a block the texts are compared, for numbers as well, so the order is that of
            // their characters and not of their values.
            return zuvValueText(element) < zuvValueText(earlier);
        };
        const std::int64_t first = start - 1;
        for (std::int64_t i = first + 1; i < first + count; ++i) {
            // The element is taken out while larger ones move up a place. With {3, 1, 2} and a
            // "less than" block, 1 passes 3, then 2 passes 3 and stops behind 1.
            ZuvValue element = items[size_t(i)];
            std::int64_t j = i;
            while (j > first && before(element, items[size_t(j - 1)])) {
                items[size_t(j)] = items[size_t(j - 1)];
                --j;
            }
            items[size_t(j)] = std::move(element);
        }
        return target;
    });
    // Both message functions collect instead of showing a window: each call adds one message, its
    // lines joined from all arguments, and the program goes on without an answer from the user.
    const ZuvFunction info = [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        QStringList lines;
        for (const ZuvValue& v : a)
            displayLines(v, lines);
        s.messages.append(lines.join(QLatin1Char('\n')));
        return ZuvValue();
    };
    rt.registerFunction(QStringLiteral("WINFO"), info);
    rt.registerFunction(QStringLiteral("INFO"), info);
    rt.registerFunction(QStringLiteral("TOKEN_COUNT"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString text = zuvValueText(a.arg(0));
        const QString token = zuvValueText(a.arg(1));
        // An empty token would be found at every position, so it counts as none.
        if (token.isEmpty())
            return zuvInt(0);
        std::int64_t count = 0;
        // The search goes on one character after the last hit, so overlapping hits count: "AA" is
        // in "AAAA" three times.
        for (qsizetype at = text.indexOf(token); at >= 0; at = text.indexOf(token, at + 1))
            ++count;
        return zuvInt(count);
    });
    // Window and character-set switches of the legacy screen: registered so that programs can call
    // them, and answered with NIL.
    for (const char* name : {"SET_ANSI", "SET_OEM", "MSG_ON", "MSG_OFF", "SETAPPFOCUS", "SETAPPWINDOW"})
        rt.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(); });
    rt.registerFunction(QStringLiteral("NVX_TPP_PAD"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue row = a.arg(0);
        // Positions up to 22 must come from the program. A shorter row is an error, because
        // filling them here would hide missing data.
        if (!row.isArray() || row.array()->items.size() < 22)
            throw ZuvError(QStringLiteral("Nepotpun kontrolni red poređenja ulaznih računa."));
        ZuvList& items = row.array()->items;
        // Fills the row in place up to 28 elements: 23 to 25 are empty texts, 26 and 27 arrays of
        // four false values, 28 the text ORDINARY. What is already there is kept, and a row of 28
        // or more is left as it is.
        while (items.size() < 28) {
            const size_t position = items.size() + 1;
            if (position <= 25)
                items.push_back(ZuvValue(QString()));
            else if (position <= 27)
                items.push_back(ZuvValue(zuvNewArray({ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false)})));
            else
                items.push_back(ZuvValue(QStringLiteral("ORDINARY")));
        }
        return row;
    });
    rt.registerFunction(QStringLiteral("MSG_SAY"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // The text is the third argument; the first two are not used. A call with fewer arguments
        // says nothing.
        if (a.size() >= 3)
            s.status(zuvTrimRight(zuvValueText(a[2])));
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("UTF2ASCII"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(pdvWorkflowAscii(zuvValueText(a.arg(0))));
    });
}

void PdvWorkflowFunctions::installSystemFiles()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    // The handlers are fetched before the names are registered anew below. The other way round,
    // each would be kept as its own fallback and call itself.
    s.legacyFeof = rt.function(QStringLiteral("FEOF"));
    s.legacyFreadline = rt.function(QStringLiteral("FREADLINE"));
    s.legacyFclose = rt.function(QStringLiteral("FCLOSE"));
    rt.registerFunction(QStringLiteral("FOPEN"), [&s](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        QString path = zuvValueText(a.arg(0));
        // Backslashes are turned first, so \SYS\X.TXT passes the same prefix test as /SYS/X.TXT.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!path.startsWith(QLatin1String("/SYS/"), Qt::CaseInsensitive))
            // The run opens SYS texts only: nothing of the disk.
            throw ZuvError(QStringLiteral("Nedostaje fajl ") + path);
        // Five is the length of "/SYS/"; what remains must be a plain file name, with no folder in
        // it.
        const QString name = path.mid(5);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
        // These two contain no slash but name folders, not files.
        if (name == QLatin1String("..") || name == QLatin1String("."))
            throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
        // Without a reader the file counts as missing, with the same message as a path outside
        // SYS.
        if (!s.setup.readSystem)
            throw ZuvError(QStringLiteral("Nedostaje fajl ") + path);
        QString text = s.setup.readSystem(name);
        // Carriage returns go before the split, so lines ending in CR LF come out without a
        // trailing character. A text that ends in a line feed has one more, empty line: "A", "B"
        // and "" for two written lines.
        text.remove(QLatin1Char('\r'));
        // Each opening gets its own number and position, so one file opened twice is read
        // independently.
        const std::int64_t handle = ++s.nextSystemHandle;
        s.systemFiles[handle] = State::SystemFile{0, text.split(QLatin1Char('\n'))};
        return zuvInt(handle);
    });
    rt.registerFunction(QStringLiteral("FEOF"), [&s](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // The kind is tested before the conversion; another value goes on to the legacy handler
        // with its arguments unchanged.
        if (a.arg(0).isNumber()) {
            const auto it = s.systemFiles.find(zuvInteger(a[0]));
            if (it != s.systemFiles.end())
                return ZuvValue(it->second.position >= it->second.lines.size());
        }
        if (!s.legacyFeof)
            return ZuvValue(true);
        // No answer counts as the end of the file: a loop that reads until FEOF would not finish
        // otherwise.
        const ZuvValue answer = s.legacyFeof(r, a);
        return answer.isNil() ? ZuvValue(true) : answer;
    });
    rt.registerFunction(QStringLiteral("FREADLINE"), [&s](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (a.arg(0).isNumber()) {
            const auto it = s.systemFiles.find(zuvInteger(a[0]));
            if (it != s.systemFiles.end()) {
                State::SystemFile& f = it->second;
                // Reading past the end gives an empty line and no error. The position still moves
                // on, which FEOF allows for by testing with >=.
                const QString line = f.position < f.lines.size() ? f.lines[f.position] : QString();
                ++f.position;
                return ZuvValue(line);
            }
        }
        if (!s.legacyFreadline)
            return ZuvValue(QString());
        const ZuvValue answer = s.legacyFreadline(r, a);
        return answer.isNil() ? ZuvValue(QString()) : answer;
    });
    rt.registerFunction(QStringLiteral("FCLOSE"), [&s](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // erase reports whether the handle was one of the SYS files. Closing it a second time
        // therefore goes to the legacy handler.
        if (a.arg(0).isNumber() && s.systemFiles.erase(zuvInteger(a[0])) > 0)
            return ZuvValue(true);
        return s.legacyFclose ? s.legacyFclose(r, a) : ZuvValue();
    });
}

// Answers the balance query from the captured tables: the rows are stored under a report name, and
// the caller gets the SELECT that reads them, as it would have got one from the program.
ZuvValue PdvWorkflowFunctions::accountBalance(const ZuvList& arguments)
{
    auto at = [&](size_t i) { return i < arguments.size() ? arguments[i] : ZuvValue(); };
    // One form of the call is served: at least six arguments, dates in the third and fourth, NIL
    // in the fifth, true in the sixth and NIL in all that follow. Anything else is refused, since
    // a condition left out would give a wrong balance.
    bool accepted = arguments.size() >= 6 && at(4).isNil() && at(5).isLogical() && at(5).logical() && at(2).isDate()
                    && at(3).isDate();
    for (size_t i = 6; accepted && i < arguments.size(); ++i)
        accepted = arguments[i].isNil();
    if (!accepted)
        throw ZuvError(QStringLiteral("Nepodržan oblik kontrole prometa konta u PDV izveštaju."));
    PdvReportMemoryData& data = *m_state.setup.snapshot->data;
    std::vector<ZuvRecord> rows = pdvCapturedAccountBalance(
        data.tables().value(QStringLiteral("GLK")), data.tables().value(QStringLiteral("F_NALOG")), at(2).date(),
        zuvValueText(at(0)), zuvValueText(m_state.rt().variable(QStringLiteral("GLK_PSNAL"))), at(3).date(), zuvValueText(at(1)));
    // Stored before the query text is returned, because the caller opens that query next. The
    // defaults go with the rows, so a result without rows still has its fields.
    data.capturedReport(QStringLiteral("NVX_PDV_ACCOUNT_BALANCE"), std::move(rows), pdvAccountBalanceDefaults());
    return ZuvValue(QStringLiteral("SELECT * FROM NVX_PDV_ACCOUNT_BALANCE"));
}

// Lists the elements breadth first, one row each: local name, own text, the parent's row number
// and the attributes. A missing file, text that is not UTF-8, broken XML or too deep a tree gives
// an empty array, not an error.
ZuvValue PdvWorkflowFunctions::xmlTree(const QString& name)
{
    const std::optional<QByteArray> bytes = m_state.files->bytes(name);
    if (!bytes || !QUtf8StringView(*bytes).isValidUtf8())
        return ZuvValue(zuvNewArray());
    // As the other XML readers of the program: no document type, a bounded depth, blank text kept.
    pugi::xml_document document;
    const unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype;
    if (!document.load_buffer(bytes->constData(), size_t(bytes->size()), options, pugi::encoding_utf8)
        || !zuvXmlDepthWithin(document))
        return ZuvValue(zuvNewArray());
    const pugi::xml_node root = document.document_element();
    if (!root)
        return ZuvValue(zuvNewArray());
    // Cuts the namespace prefix, so cbc:ID and ID read the same. Attribute names further down keep
    // theirs.
    auto localName = [](const char* name) {
        const QString full = QString::fromUtf8(name);
        const qsizetype colon = full.indexOf(QLatin1Char(':'));
        return colon >= 0 ? full.mid(colon + 1) : full;
    };
    ZuvList rows;
    // The root has parent 0, a number no row has, since rows count from 1.
    std::deque<std::pair<pugi::xml_node, std::int64_t>> queue{{root, 0}};
    std::int64_t index = 0;
    while (!queue.empty()) {
        const auto [node, parent] = queue.front();
        queue.pop_front();
        // Equals the place this node's row will have in the result, because rows are added in the
        // order they leave the queue. In a tree where a holds b and c, and c holds d, the rows a,
        // b, c, d have the parents 0, 1, 1, 3.
        ++index;
        QString text;
        ZuvList attributes;
        for (const pugi::xml_node child : node.children()) {
            // Text pieces lying between child elements are joined; the text inside a child belongs
            // to the child's own row.
            if (child.type() == pugi::node_pcdata)
                text += QString::fromUtf8(child.value());
            else if (child.type() == pugi::node_element)
                queue.emplace_back(child, index);
        }
        for (const pugi::xml_attribute attribute : node.attributes())
            attributes.push_back(ZuvValue(zuvNewArray({ZuvValue(QString::fromUtf8(attribute.name())),
                                                        ZuvValue(QString::fromUtf8(attribute.value()))})));
        rows.push_back(ZuvValue(zuvNewArray({ZuvValue(localName(node.name())), ZuvValue(text), zuvInt(parent),
                                             ZuvValue(zuvNewArray(std::move(attributes)))})));
    }
    return ZuvValue(zuvNewArray(std::move(rows)));
}

// Answers two of the service's methods from local data and refuses all others with an error, so a
// calculation cannot quietly go on without a reply it needs.
ZuvValue PdvWorkflowFunctions::serviceRead(const QString& method, const ZuvList& arguments)
{
    const QString upper = method.toUpper();
    auto at = [&](size_t i) { return i < arguments.size() ? arguments[i] : ZuvValue(); };
    if (upper == QLatin1String("EGETBY")) {
        const QStringList parts = zuvValueText(at(0)).split(QStringLiteral(":ID:"));
        // The key must hold the separator exactly once. "INV:ID: 42 " splits into INV and 42 and
        // is looked up as INV:42; any other form is answered with NIL.
        if (parts.size() != 2)
            return ZuvValue();
        const QString documentKey = parts[0] + QLatin1Char(':') + parts[1].trimmed();
        const ZuvJsonValue* entry = m_state.setup.snapshot->documents.find(documentKey);
        if (!entry || !entry->isMap())
            return ZuvValue();
        const ZuvJsonValue* path = entry->map().find(QStringLiteral("path"));
        if (!path || !path->isText())
            return ZuvValue();
        QString p = path->text();
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        // Four elements, the first two empty: the third is the path and the fourth its folder with
        // the closing slash. For a\b.xml they are a/b.xml and a/; a path without a slash has an
        // empty folder.
        return ZuvValue(zuvNewArray({ZuvValue(QString()), ZuvValue(QString()), ZuvValue(p),
                                     ZuvValue(slash >= 0 ? p.left(slash + 1) : QString())}));
    }
    if (upper == QLatin1String("AGET")) {
        const ZuvValue path(zuvNewArray({ZuvValue(zuvValueText(at(1)))}));
        const ZuvValue lookup = m_state.rt().call(QStringLiteral("PDV_JSONVALUE"), {at(0), path});
        ZuvValue value;
        // The lookup answers with a found mark followed by the value, so the second element is
        // read only when the mark is true.
        if (lookup.isArray() && !lookup.array()->items.empty() && zuvTruth(lookup.array()->items[0]))
            value = lookup.array()->items[1];
        // Type "C" turns a missing value into an empty text; for other types it stays NIL and a
        // found value keeps its own kind.
        if (at(2).isText() && at(2).text() == QLatin1String("C"))
            return ZuvValue(value.isNil() ? QString() : zuvValueText(value));
        return value;
    }
    throw ZuvError(QStringLiteral("Nedozvoljen pristup servisu u lokalnom PDV obračunu: ") + method);
}

void PdvWorkflowFunctions::installDataReads()
{
    ZuvRuntime& rt = m_state.rt();
    State& s = m_state;
    rt.registerFunction(QStringLiteral("TAG_AGET"), [](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString type = a.has(2) ? zuvValueText(a[2]) : QStringLiteral("C");
        // An array is taken as a path of several steps; anything else becomes a path of one step.
        const ZuvValue path = a.arg(1).isArray() ? a.arg(1) : ZuvValue(zuvNewArray({ZuvValue(zuvValueText(a.arg(1)))}));
        const ZuvValue lookup = r.call(QStringLiteral("PDV_JSONVALUE"), {a.arg(0), path});
        if (lookup.isArray() && !lookup.array()->items.empty() && lookup.array()->items[0].isLogical()
            && lookup.array()->items[0].logical()) {
            const ZuvValue v = lookup.array()->items[1];
            // The conversions apply when the value's kind differs from the type asked for; a value
            // that already fits reaches the return below unchanged.
            if (type == QLatin1String("C") && !v.isText())
                return r.call(QStringLiteral("X2C"), {v});
            if (type == QLatin1String("N") && v.isText())
                return r.call(QStringLiteral("VAL"), {v});
            // Only the word true, in any case of letters, gives true; other texts give false.
            if (type == QLatin1String("L") && v.isText())
                return ZuvValue(v.text().toLower() == QLatin1String("true"));
            if (type == QLatin1String("D") && v.isText()) {
                const QString head = v.text().left(10);
                const QDate date = QDate::fromString(head, QStringLiteral("yyyy-MM-dd"));
                // The first ten characters decide, so 2024-03-05T10:00:00 gives 5 March 2024.
                // Writing the date out again and comparing makes sure that the text had exactly
                // this form; 2024-02-30 gives the empty date.
                if (v.text().size() >= 10 && date.isValid() && date.toString(QStringLiteral("yyyy-MM-dd")) == head)
                    return ZuvValue(date);
                return ZuvValue(kZuvEmptyDate);
            }
            return v;
        }
        // Not found: the empty value of the type asked for, so that a program can calculate with
        // or compare the answer without testing for NIL. An unknown type gets an empty text, as
        // "C" does.
        if (type == QLatin1String("N"))
            return zuvInt(0);
        if (type == QLatin1String("L"))
            return ZuvValue(false);
        if (type == QLatin1String("D"))
            return ZuvValue(kZuvEmptyDate);
        if (type == QLatin1String("A"))
            return ZuvValue(zuvNewArray());
        return ZuvValue(QString());
    });
    rt.registerFunction(QStringLiteral("AGETRESPONSE"), [&s](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const std::optional<QByteArray> bytes = s.files->bytes(zuvValueText(a.arg(0)));
        if (!bytes)
            return ZuvValue();
        // Too large a document is no answer: the reader is never given it.
        if (bytes->size() > kMaxJsonDocument)
            return ZuvValue();
        // Unlike a missing or too large file, which gives NIL, a wrong encoding stops the program
        // with an error.
        if (!QUtf8StringView(*bytes).isValidUtf8())
            throw ZuvError(QStringLiteral("AGETRESPONSE: odgovor nije UTF-8 tekst"));
        const ZuvValue answer = r.call(QStringLiteral("PDV_JSON"), {ZuvValue(QString::fromUtf8(*bytes))});
        // PDV_JSON answers with a success mark and the value; a text it could not read ends in the
        // NIL below, the same as no file.
        if (answer.isArray() && !answer.array()->items.empty() && answer.array()->items[0].isLogical()
            && answer.array()->items[0].logical())
            return answer.array()->items[1];
        return ZuvValue();
    });
}

} // namespace zuv
