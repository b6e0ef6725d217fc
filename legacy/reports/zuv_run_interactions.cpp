/*
 * Connects the interactive script functions to the control of a run. A function builds a question
 * map with a "kind", passes it through ask(), and turns the answer back into a script value, with
 * numberFromAnswer() and isJsonTrue() absorbing the differences in how answers are typed. Menu
 * results are also recorded in the engine. Simple message windows need no answer: they are kept in
 * m_windows and published after each change. Debugger calls are passed on to m_debugger.
 */
#include "legacy/reports/zuv_run_interactions.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/reports/zuv_dialog_control.h"
#include "legacy/reports/zuv_dialog_runtime.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"

namespace zuv {

namespace {

constexpr int kPageRows = 100;

// NIL gives an empty message and an array gives one line per item. Items that are not text go
// through zuvPreview(), so a nested array stays readable on its line.
QString joinedMessage(const ZuvValue& value)
{
    if (value.isNil())
        return QString();
    if (value.isArray()) {
        QStringList parts;
        for (const ZuvValue& item : value.array()->items)
            parts.append(item.isText() ? item.text() : zuvPreview(item));
        return parts.join(QLatin1Char('\n'));
    }
    return zuvDialogText(value);
}

// Differs from joinedMessage() in that NIL gets a default title and array items are converted by
// zuvDialogText().
QString joinedTitle(const ZuvValue& value)
{
    if (value.isNil())
        return QStringLiteral("Izbor");
    if (value.isArray()) {
        QStringList parts;
        for (const ZuvValue& item : value.array()->items)
            parts.append(zuvDialogText(item));
        return parts.join(QLatin1Char('\n'));
    }
    return zuvDialogText(value);
}

// The fallback stands in for NIL only; any other value has to convert to an integer.
std::int64_t whole(const ZuvValue& value, std::int64_t fallback)
{
    return value.isNil() ? fallback : ZuvRuntime::integer(value);
}

// Answers arrive as JSON values: integers, or reals when they went through a JSON number.
ZuvValue numberFromAnswer(const QVariant& value)
{
    // A missing or null answer counts as 0, the number that choice() treats as leaving without a
    // selection.
    if (!value.isValid() || value.isNull())
        return ZuvValue(0);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return zuvInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return ZuvValue(ZuvNumber::fromDouble(value.toDouble()));
    case QMetaType::Bool:
        return ZuvValue(value.toBool() ? 1 : 0);
    default: {
        try {
            return ZuvValue(ZuvNumber::parse(value.toString()));
        } catch (const ZuvNumberError& e) {
            // Rethrown as ZuvError, so a malformed number in an answer surfaces as the same error
            // type as the other failures here.
            throw ZuvError(e.message());
        }
    }
    }
}

// QVariant::toBool() would also convert numbers and strings, so the type is tested first: 1 or
// "true" does not count as true.
bool isJsonTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

// Formats a value for display within fixed bounds, so that a large value can't flood a message or
// a page: arrays show their first 20 items, text its first 1500 characters, and an array met at
// depth 3 becomes a placeholder. The depth limit also ends the recursion for an array that
// contains itself. Whatever is cut from a text or a list is dropped without a mark.
QString zuvPreview(const ZuvValue& value, int depth)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return QStringLiteral("NIL");
    case ZuvKind::Logical:
        return value.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case ZuvKind::Date:
        return value.date().toString(QStringLiteral("dd.MM.yyyy"));
    case ZuvKind::Array: {
        if (depth >= 3)
            return QStringLiteral("{…}");
        QStringList parts;
        const ZuvList& items = value.array()->items;
        for (size_t i = 0; i < items.size() && i < 20; ++i)
            parts.append(zuvPreview(items[i], depth + 1));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case ZuvKind::Text:
        return QLatin1Char('\'') + value.text().left(1500) + QLatin1Char('\'');
    default:
        return zuvDisplayText(value);
    }
}

// Returns up to kPageRows rows of an area as a map ready to be merged into a question. The offset
// is zero-based and may be out of range, while the record numbers in the result start at 1.
QVariantMap zuvAreaPage(ZuvRuntime& runtime, const QString& alias, std::int64_t offset)
{
    ZuvArea& area = runtime.area(ZuvValue(alias));
    const std::int64_t count = area.rowCount();
    // Start of the last page: 250 rows give (249 / 100) * 100 = 200, so an offset of 999 shows
    // rows 200 to 249. An offset of 150 is within range and is used as it is, not rounded to a
    // page start. An empty area gives 0 and no rows.
    const std::int64_t last = count == 0 ? 0 : ((count - 1) / kPageRows) * kPageRows;
    const std::int64_t start = std::clamp<std::int64_t>(offset, 0, last);
    const std::int64_t end = std::min<std::int64_t>(count, start + kPageRows);
    QStringList fields;
    // Columns come from the area's default record when it has one, which keeps them the same from
    // page to page. Names that begin with an underscore are left out.
    if (area.defaults)
        for (const auto& [name, v] : area.defaults->fields())
            if (!name.startsWith(QLatin1Char('_')))
                fields.append(name);
    // Without usable defaults the columns are gathered from the rows of this page, in order of
    // first appearance, so they can differ between pages.
    if (fields.isEmpty()) {
        for (std::int64_t i = start; i < end; ++i)
            for (const auto& [name, v] : area.rows[static_cast<size_t>(i)]->fields())
                if (!name.startsWith(QLatin1Char('_')) && !fields.contains(name))
                    fields.append(name);
    }
    QVariantList rows;
    for (std::int64_t i = start; i < end; ++i) {
        const ZuvRecord& row = area.rows[static_cast<size_t>(i)];
        QVariantList values;
        for (const QString& field : fields) {
            const ZuvValue* v = row->find(field);
            // Records need not have the same fields. A missing one is shown as NIL, which keeps
            // the values lined up with the field names.
            const ZuvValue value = v ? *v : ZuvValue();
            values.append(value.isText() ? value.text() : zuvPreview(value));
        }
        rows.append(QVariantMap{{QStringLiteral("recno"), static_cast<qlonglong>(i + 1)}, {QStringLiteral("values"), values}});
    }
    return {{QStringLiteral("alias"), alias},
            {QStringLiteral("offset"), static_cast<qlonglong>(start)},
            {QStringLiteral("total"), static_cast<qlonglong>(count)},
            {QStringLiteral("recno"), static_cast<qlonglong>(area.recno)},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("rows"), rows}};
}

ZuvInteractions::ZuvInteractions(ZuvLocalEngine& engine, ZuvLocalControl& control, std::optional<QVariantMap> debug)
    : m_engine(engine)
    , m_control(control)
    , m_runtime(engine.runtime())
    , m_debugger(engine, control, std::move(debug))
{
    // Dialog questions take the same path through ask() as the functions registered below.
    m_dialogs = std::make_unique<ZuvUIRuntime>(m_runtime, [this](const QVariantMap& question) { return ask(question); });
    registerFunctions();
}

// The debugger, the last member, takes its hooks out of the runtime first.
ZuvInteractions::~ZuvInteractions() = default;

void ZuvInteractions::pause(const QString& reason, const std::optional<QString>& error, bool finished)
{
    m_debugger.pause(reason, error, finished);
}

ZuvValue ZuvInteractions::watch(const QString& expression)
{
    return m_debugger.watch(expression);
}

QVariant ZuvInteractions::ask(const QVariantMap& question)
{
    return m_control.ask(question);
}

// The registered functions capture this and use m_control, m_engine and m_windows through it, so
// they may be called only while this object lives.
void ZuvInteractions::registerFunctions()
{
    ZuvRuntime& rt = m_runtime;
    const ZuvFunction info = [this](ZuvRuntime&, const ZuvArgs& a) {
        QStringList parts;
        for (const ZuvValue& v : a)
            parts.append(v.isText() ? v.text() : zuvPreview(v));
        // The arguments become one line each. The answer is ignored; the call only waits for ask()
        // to return.
        ask({{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), parts.join(QLatin1Char('\n'))}});
        return ZuvValue();
    };
    rt.registerFunction(QStringLiteral("INFO"), info);
    rt.registerFunction(QStringLiteral("WINFO"), info);
    const ZuvFunction choiceFn = [this](ZuvRuntime&, const ZuvArgs& a) { return choice(a); };
    rt.registerFunction(QStringLiteral("CHOICEYN"), choiceFn);
    rt.registerFunction(QStringLiteral("WCHOICEYN"), choiceFn);
    rt.registerFunction(QStringLiteral("STARTPRN"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.context().put(QStringLiteral("SP_BRKPRINT"), false);
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("TESTPRINTER"), [this](ZuvRuntime&, const ZuvArgs&) {
        m_control.check();
        // The result is the negation of the flag that STARTPRN clears: SP_BRKPRINT set to .T.
        // makes this .F.
        return ZuvValue(!ZuvRuntime::truth(m_engine.option(QStringLiteral("SP_BRKPRINT"), ZuvValue(false))));
    });
    // Builds one function per key. The lambda keeps the bare pointer, so the name must be a string
    // literal or otherwise outlive the registration.
    const auto keyboard = [this](const char* key) {
        return [this, key](ZuvRuntime&, const ZuvArgs&) {
            const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("keyboard")}});
            if (answer.typeId() != QMetaType::QVariantMap)
                throw ZuvError(QStringLiteral("Neispravan odgovor o stanju tastature"));
            // A key absent from the answer counts as not pressed.
            return ZuvValue(isJsonTrue(answer.toMap().value(QString::fromLatin1(key))));
        };
    };
    rt.registerFunction(QStringLiteral("CTRL_PRESSED"), keyboard("ctrl"));
    rt.registerFunction(QStringLiteral("SHIFT_PRESSED"), keyboard("shift"));
    rt.registerFunction(QStringLiteral("VMENU"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue items = a.arg(4);
        if (!items.isArray())
            throw ZuvError::argument(QStringLiteral("vMenu: aTxt mora biti niz"));
        // An empty menu returns 0 without asking, and leaves the recorded menu choice as it was.
        if (items.array()->items.empty())
            return ZuvValue(0);
        QVariantList texts;
        for (const ZuvValue& item : items.array()->items)
            texts.append(zuvDisplay(zuvDialogText(item)));
        const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("vmenu")},
                                     {QStringLiteral("items"), texts},
                                     {QStringLiteral("initial"), static_cast<qlonglong>(whole(a.arg(5), 1))},
                                     {QStringLiteral("visible_rows"), static_cast<qlonglong>(whole(a.arg(2), 0))},
                                     {QStringLiteral("title"), zuvDisplay(joinedTitle(a.arg(7)))}});
        // An answer that is not a map leaves 0 as the selection, and that 0 is recorded like any
        // other choice.
        std::int64_t selected = 0;
        if (answer.typeId() == QMetaType::QVariantMap)
            selected = ZuvRuntime::integer(numberFromAnswer(answer.toMap().value(QStringLiteral("selected"))));
        m_engine.recordMenuChoice(static_cast<int>(selected));
        return zuvInt(selected);
    });
    rt.registerFunction(QStringLiteral("XBROWSE"), [this](ZuvRuntime& r, const ZuvArgs& a) {
        if (ZuvRuntime::truth(a.arg(1)))
            throw ZuvError(QStringLiteral("XBrowse: podržan je pregled bez izmena"));
        // The alias is fixed before the loop, so later pages come from the area that was current
        // at the call.
        const QString alias = r.areaName();
        const QString title = a.has(0) ? zuvDialogText(a[0]) : alias;
        // Opens on the page that holds the current record: recno 250 gives (249 / 100) * 100 =
        // 200.
        std::int64_t offset = ((r.area().recno - 1) / kPageRows) * kPageRows;
        // Each round sends one page and waits. An answer with an offset selects the next page, and
        // zuvAreaPage() brings that offset into range, so a request beyond either end shows the
        // nearest page. A missing offset reads as 0 and goes back to the start.
        for (;;) {
            QVariantMap question{{QStringLiteral("kind"), QStringLiteral("browse")}, {QStringLiteral("title"), title}};
            const QVariantMap page = zuvAreaPage(r, alias, offset);
            // The page's own keys (alias, offset, total, recno, fields, rows) don't clash with
            // kind and title, so nothing already in the question is overwritten.
            for (auto it = page.cbegin(); it != page.cend(); ++it)
                question.insert(it.key(), it.value());
            const QVariant answer = ask(question);
            if (answer.typeId() != QMetaType::QVariantMap || isJsonTrue(answer.toMap().value(QStringLiteral("close"))))
                return ZuvValue();
            offset = ZuvRuntime::integer(numberFromAnswer(answer.toMap().value(QStringLiteral("offset"))));
        }
    });

    // The simple message windows; a run with the full progress windows registers those afterwards.
    rt.registerFunction(QStringLiteral("MSG_ON"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // The handle is the window's place on the stack, counted from 1, so a number is used again
        // after its window is closed.
        const qlonglong handle = m_windows.size() + 1;
        m_windows.append(QVariantMap{{QStringLiteral("handle"), handle},
                                     {QStringLiteral("title"), a.has(0) ? zuvDisplay(zuvDialogText(a[0])) : QStringLiteral("Sačekajte ...")},
                                     {QStringLiteral("lines"), QVariantList{QString()}},
                                     {QStringLiteral("rows"), 10},
                                     {QStringLiteral("columns"), 80}});
        publishWindows();
        return zuvInt(handle);
    });
    // Arguments are ignored: the newest window is closed. With none open the call still publishes,
    // which clears the progress.
    rt.registerFunction(QStringLiteral("MSG_OFF"), [this](ZuvRuntime&, const ZuvArgs&) {
        if (!m_windows.isEmpty())
            m_windows.removeLast();
        publishWindows();
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("SAYWND"), [this](ZuvRuntime&, const ZuvArgs& a) {
        progress(zuvDialogText(a.arg(0)));
        return ZuvValue();
    });
    // These windows are plain lists of lines, so the row and column arguments are dropped and the
    // text is appended.
    const ZuvFunction say = [this](ZuvRuntime&, const ZuvArgs& a) {
        progress(zuvDialogText(a.arg(2)));
        return ZuvValue();
    };
    rt.registerFunction(QStringLiteral("MSG_SAY"), say);
    rt.registerFunction(QStringLiteral("SAY_YX"), say);
}

// Asks in one of two forms, picked by the type of the second argument. A logical, or no argument,
// asks yes or no with that value as the default and returns a logical. An array supplies button
// texts and returns the chosen number from 1, or 0 for escape. Only the button form sets EXIT_ESC
// and records a menu choice.
ZuvValue ZuvInteractions::choice(const ZuvArgs& a)
{
    const QString message = zuvDisplay(joinedMessage(a.arg(0)));
    const ZuvValue choices = a.arg(1, ZuvValue(true));
    if (choices.isLogical()) {
        const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("choice")},
                                     {QStringLiteral("message"), message},
                                     {QStringLiteral("default"), choices.logical()}});
        return ZuvValue(isJsonTrue(answer));
    }
    if (!choices.isArray())
        throw ZuvError::argument(QStringLiteral("ChoiceYN: drugi parametar mora biti logički ili niz"));
    const ZuvList& buttons = choices.array()->items;
    QVariantList items;
    for (const ZuvValue& b : buttons) {
        // The texts are checked before the question is asked, so a bad button list fails without
        // bothering the user.
        if (!b.isText())
            throw ZuvError::argument(QStringLiteral("ChoiceYN: očekivan je neprazan niz tekstova dugmadi"));
        items.append(zuvDisplay(b.text()));
    }
    if (items.isEmpty())
        throw ZuvError::argument(QStringLiteral("ChoiceYN: očekivan je neprazan niz tekstova dugmadi"));
    // Escape is allowed unless the sixth argument is exactly .F.; NIL or a value of another type
    // leaves it on.
    const ZuvValue escape = a.arg(5);
    const QVariant answer = ask({{QStringLiteral("kind"), QStringLiteral("choice_options")},
                                 {QStringLiteral("title"), message},
                                 {QStringLiteral("items"), items},
                                 {QStringLiteral("initial"), 1},
                                 {QStringLiteral("allow_escape"), !(escape.isLogical() && !escape.logical())}});
    // The number may come inside a map under "selected" or as the bare answer.
    const QVariant chosen = answer.typeId() == QMetaType::QVariantMap ? answer.toMap().value(QStringLiteral("selected")) : answer;
    const std::int64_t number = ZuvRuntime::integer(numberFromAnswer(chosen));
    // With three buttons 0 to 3 are accepted. A 4 throws here, before EXIT_ESC or the recorded
    // choice changes.
    if (number < 0 || number > static_cast<std::int64_t>(buttons.size()))
        throw ZuvError::argument(QStringLiteral("ChoiceYN: neispravan broj izbora"));
    m_runtime.context().put(QStringLiteral("EXIT_ESC"), number == 0);
    m_engine.recordMenuChoice(static_cast<int>(number));
    return zuvInt(number);
}

// Appends a line to the newest window, opening a default one if there is none, so SAYWND and
// MSG_SAY work without a prior MSG_ON.
void ZuvInteractions::progress(const QString& text)
{
    if (m_windows.isEmpty())
        m_windows.append(QVariantMap{{QStringLiteral("handle"), 1},
                                     {QStringLiteral("title"), QStringLiteral("Obrada")},
                                     {QStringLiteral("lines"), QVariantList()},
                                     {QStringLiteral("rows"), 10},
                                     {QStringLiteral("columns"), 80}});
    // toMap() and toList() return copies, so the changed list has to be put back into the map and
    // the map into m_windows before publishing.
    QVariantMap window = m_windows.last().toMap();
    QVariantList lines = window.value(QStringLiteral("lines")).toList();
    lines.append(zuvDisplay(text));
    // Lines are added one at a time, so dropping the oldest once is enough to hold the list at
    // 100.
    if (lines.size() > 100)
        lines.removeFirst();
    window.insert(QStringLiteral("lines"), lines);
    m_windows.last() = window;
    publishWindows();
}

// Publishes the whole stack rather than the top window alone. An empty stack is sent as no
// progress at all, not as an empty list.
void ZuvInteractions::publishWindows()
{
    if (m_windows.isEmpty())
        m_control.setProgress(std::nullopt);
    else
        m_control.setProgress(QVariantMap{{QStringLiteral("windows"), m_windows}});
}

} // namespace zuv
