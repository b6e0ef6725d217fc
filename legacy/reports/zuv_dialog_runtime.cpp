/*
 * Backs the dialog functions that an interpreted program calls. The constructor registers them
 * with the runtime, and they create ZuvControl objects, keep them in one creation-ordered list and
 * return them as object values. Controls hang together by parent links, which the availability
 * test and the per-dialog lists climb upwards. ACTIVATEWDIALOG runs a loop: question() describes
 * the dialog, the ask callback returns an answer, and apply() checks it, stores the values and
 * runs code blocks until CLOSED is set. Current window, focus, held keys and the last error are
 * shared between the functions and that loop.
 */
#include "legacy/reports/zuv_dialog_runtime.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_dialog_control.h"

#include <cmath>

namespace zuv {

namespace {

// NIL, a number or a text counts as false here, so a property has to hold a real logical to switch
// anything on.
bool isTrue(const ZuvValue& value)
{
    return value.isLogical() && value.logical();
}

// The upcast shares ownership with the control list; own() later gets the control back with a
// dynamic cast.
ZuvValue objectValue(const std::shared_ptr<ZuvControl>& control)
{
    return ZuvValue(std::static_pointer_cast<ZuvObject>(control));
}

// An empty array is refused too, which lets COMBOBOX take the front item without a further test.
bool isTextArray(const ZuvValue& value)
{
    if (!value.isArray() || value.array()->items.empty())
        return false;
    for (const ZuvValue& item : value.array()->items)
        if (!item.isText())
            return false;
    return true;
}

// The argument has to be an array already. The control gets a list of its own, so a program that
// later resizes its array does not upset a selection that was checked against the old length.
ZuvValue copyOf(const ZuvValue& items)
{
    return ZuvValue(zuvNewArray(items.array()->items));
}

// Answers may carry whole numbers as integers or as doubles, so 3.0 gives 3, while 1.5, a logical
// or a text gives nullopt. Callers turn nullopt into their own error message.
std::optional<qlonglong> integerOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The bound stays below 2^53, up to which a double holds each whole number exactly, and it
        // also keeps the cast within the range of qlonglong. NaN and infinity are dropped first.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15)
            return static_cast<qlonglong>(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The first argument of a function whose missing first argument has no meaning of its own.
const ZuvValue& required(const ZuvArgs& args, size_t i)
{
    // Positions are zero-based here and one-based in the message: required(a, 2) on a call with
    // two arguments reports argument 3. An argument passed as NIL still counts as present, so
    // callers test for NIL themselves.
    if (i >= args.size())
        throw ZuvError(QStringLiteral("Nedostaje argument %1").arg(i + 1));
    return args.at(i);
}

} // namespace

// The registered functions capture this object, so it has to stay alive for as long as the runtime
// may call them.
ZuvUIRuntime::ZuvUIRuntime(ZuvRuntime& runtime, Ask ask)
    : m_runtime(runtime)
    , m_ask(std::move(ask))
{
    registerFunctions();
}

// Gives up the controls while this object is still whole, since they were built with a reference
// to it. Only the references held here are dropped; a control that is also held elsewhere lives
// on.
ZuvUIRuntime::~ZuvUIRuntime()
{
    m_currentWindow.reset();
    m_focus.reset();
    m_controls.clear();
}

// There is no test for duplicates: a control added twice would show up twice in controlsOf() and
// in the question.
void ZuvUIRuntime::add(const std::shared_ptr<ZuvControl>& control)
{
    m_controls.push_back(control);
}

// The owner comparison refuses controls that belong to another ZuvUIRuntime, and objects that are
// not controls fail the cast.
bool ZuvUIRuntime::isOwn(const ZuvValue& value) const
{
    if (!value.isObject())
        return false;
    auto control = std::dynamic_pointer_cast<ZuvControl>(value.object());
    return control && control->owner() == this;
}

// Raises the same message whether the value was meant as a parent, a window or a focus target.
// After isOwn() the cast cannot give null.
std::shared_ptr<ZuvControl> ZuvUIRuntime::own(const ZuvValue& value) const
{
    if (!isOwn(value))
        throw ZuvError(QStringLiteral("Nepoznat roditeljski prozor"));
    return std::dynamic_pointer_cast<ZuvControl>(value.object());
}

// Climbs from the control to its topmost parent and stops at the first obstacle. A field on page 2
// is unavailable while page 1 is active, and so is a button in a disabled dialog, although neither
// control's own properties say so.
bool ZuvUIRuntime::available(const ZuvControl& control)
{
    for (const ZuvControl* c = &control; c; c = c->parent().get()) {
        if (isTrue(c->property(QStringLiteral("CLOSED"))) || !isTrue(c->property(QStringLiteral("VISIBLE")))
            || !isTrue(c->property(QStringLiteral("ENABLED"))))
            return false;
        if (c->kind() == QLatin1String("tab") && !isTrue(c->property(QStringLiteral("ACTIVE"))))
            return false;
    }
    return true;
}

// Climbs from each control's parent, so a dialog is not listed among its own controls. With dialog
// 1 holding dialog 5 and button 6 inside 5, the list for 1 has 5 but not 6, because the climb from
// 6 ends at 5.
std::vector<std::shared_ptr<ZuvControl>> ZuvUIRuntime::controlsOf(const ZuvControl& dialog) const
{
    std::vector<std::shared_ptr<ZuvControl>> list;
    for (const auto& control : m_controls) {
        for (const ZuvControl* p = control->parent().get(); p; p = p->parent().get()) {
            // This match has to come before the kind test below, which would otherwise end the
            // climb at the very dialog that is wanted.
            if (p == &dialog) {
                list.push_back(control);
                break;
            }
            if (p->kind() == QLatin1String("dialog"))
                break;
        }
    }
    return list;
}

// NIL stands for the current window, which may itself be null; the control then has no parent and
// belongs to no dialog.
std::shared_ptr<ZuvControl> ZuvUIRuntime::parent(const ZuvValue& argument) const
{
    return argument.isNil() ? m_currentWindow : own(argument);
}

// Shared maker for the functions whose first three arguments are position and size. parentAt and
// valueAt are zero-based argument positions, because the functions place these differently; a
// negative valueAt leaves the value to the caller. Captions are read from the fourth argument, and
// just for the kinds that have one there, since in _GET that place holds the value.
std::shared_ptr<ZuvControl> ZuvUIRuntime::make(const QString& kind, const ZuvArgs& args, int parentAt, int valueAt)
{
    static const QStringList kCaptioned = {QStringLiteral("label"), QStringLiteral("button"), QStringLiteral("checkbox"),
                                           QStringLiteral("radio")};
    // Looked up first, so a bad parent raises its error before a control exists.
    std::shared_ptr<ZuvControl> parentControl = parent(args.arg(static_cast<size_t>(parentAt)));
    const QString caption = kCaptioned.contains(kind) ? zuvDialogText(args.arg(3)) : QString();
    auto control = std::make_shared<ZuvControl>(*this, kind, parentControl, args.arg(0, ZuvValue(0)), args.arg(1, ZuvValue(0)),
                                                args.arg(2, ZuvValue(zuvNewArray({ZuvValue(0), ZuvValue(0)}))), caption);
    // For _GET and _SAYM this can be a reference such as @x; values set on the control later then
    // show up in the program's x.
    if (valueAt >= 0)
        control->setValue(args.arg(static_cast<size_t>(valueAt)));
    add(control);
    return control;
}

// Argument positions below are zero-based, and the second parameter of arg() is the fallback for
// an argument that was left out.
void ZuvUIRuntime::registerFunctions()
{
    ZuvRuntime& rt = m_runtime;
    rt.registerFunction(QStringLiteral("DEFINEWDIALOG"), [this](ZuvRuntime&, const ZuvArgs& a) {
        std::shared_ptr<ZuvControl> parentControl;
        // The current window is not taken as parent by default: without a sixth argument the
        // dialog stands on its own.
        if (a.has(5)) {
            parentControl = own(a[5]);
            // An unavailable parent is dropped instead of refused. Kept, it would make the new
            // dialog unavailable as well, and apply() would then accept neither its fields nor its
            // buttons.
            if (!available(*parentControl))
                parentControl.reset();
        }
        auto dialog = std::make_shared<ZuvControl>(*this, QStringLiteral("dialog"), parentControl, a.arg(0, ZuvValue(0)),
                                                   a.arg(1, ZuvValue(0)),
                                                   ZuvValue(zuvNewArray({a.arg(2, ZuvValue(0)), a.arg(3, ZuvValue(0))})),
                                                   zuvDialogText(a.arg(4)));
        add(dialog);
        // From here on, controls made without an explicit parent join this dialog, even before it
        // is activated.
        m_currentWindow = dialog;
        return objectValue(dialog);
    });
    rt.registerFunction(QStringLiteral("_GET"), [this](ZuvRuntime&, const ZuvArgs& a) {
        auto control = make(QStringLiteral("get"), a, 6, 3);
        // Stored unevaluated; apply() runs it after a new value has been written, and NIL means
        // that there is no check.
        control->validation = a.arg(4);
        control->putProperty(QStringLiteral("PICTURE"), a.arg(5, ZuvValue(QString())));
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("_SAY"), [this](ZuvRuntime&, const ZuvArgs& a) {
        auto control = make(QStringLiteral("label"), a);
        control->putProperty(QStringLiteral("COLOR"), a.arg(6, ZuvValue(QString())));
        control->putProperty(QStringLiteral("FONT"), a.arg(7, ZuvValue(QString())));
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("PUSHBUTTON"), [this](ZuvRuntime&, const ZuvArgs& a) {
        auto control = make(QStringLiteral("button"), a, 5);
        // The block may be missing. The button is still shown, but apply() refuses to press it.
        control->putProperty(QStringLiteral("ACTIVATE"), a.arg(4));
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("CHECKBOX"), [this](ZuvRuntime& r, const ZuvArgs& a) {
        auto control = make(QStringLiteral("checkbox"), a);
        const ZuvValue data = a.arg(6, ZuvValue(false));
        // The seventh argument is either the starting value or a block. A block runs once right
        // now with NIL as its first argument to supply the starting value, and later as the change
        // block with the new value.
        if (data.isBlock()) {
            const ZuvValue result = r.evalBlock(data, {ZuvValue(), ZuvValue(), objectValue(control)});
            // A reference is replaced by NIL, which the logical test below then refuses.
            control->setValue(result.isReference() ? ZuvValue() : result);
            control->putProperty(QStringLiteral("SELECTED"), data);
        } else {
            control->setValue(data);
        }
        // Reads the value back from the control, so one test covers both branches: a block that
        // returns 3 and a plain 'da' end in the same error.
        if (!control->value().isLogical())
            throw ZuvError(QStringLiteral("CheckBox zahteva logičku vrednost"));
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("COMBOBOX"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue items = a.arg(4);
        if (!isTextArray(items))
            throw ZuvError(QStringLiteral("ComboBox zahteva niz tekstova"));
        const ZuvList& list = items.array()->items;
        ZuvValue value = list.front();
        const ZuvValue selection = a.arg(3);
        // A number picks by one-based position, so 2 out of {'x', 'y'} gives 'y'. A text picks the
        // equal item. A text that matches nothing, or another type, leaves the first item
        // selected.
        if (selection.isNumber()) {
            const std::int64_t n = zuvInteger(selection);
            // Checked before the cast to size_t, where 0 or a negative number would wrap to a huge
            // index.
            if (n < 1 || n > static_cast<std::int64_t>(list.size()))
                throw ZuvError::argument(QStringLiteral("ComboBox: izbor van opsega"));
            value = list[static_cast<size_t>(n - 1)];
        } else if (selection.isText()) {
            for (const ZuvValue& item : list)
                if (item.text() == selection.text())
                    value = item;
        }
        auto control = make(QStringLiteral("combo"), a, 5);
        control->putProperty(QStringLiteral("ITEMS"), copyOf(items));
        control->putProperty(QStringLiteral("ITEMMARKED"), a.arg(6));
        // A combo holds the item's text, whereas a radio group holds the position.
        control->setValue(value);
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("RADIOBUTTON"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue items = a.arg(7);
        const ZuvValue selected = a.arg(6, ZuvValue(1));
        if (!isTextArray(items) || !selected.isNumber())
            throw ZuvError(QStringLiteral("Neispravan RadioButton"));
        // A fraction such as 1.5 fails inside zuvInteger with that function's own message; the
        // range test then handles 0 and positions past the last item.
        const std::int64_t n = zuvInteger(selected);
        if (n < 1 || n > static_cast<std::int64_t>(items.array()->items.size()))
            throw ZuvError(QStringLiteral("Neispravan RadioButton"));
        auto control = make(QStringLiteral("radio"), a);
        control->putProperty(QStringLiteral("ITEMS"), copyOf(items));
        control->putProperty(QStringLiteral("ITEMMARKED"), a.arg(8));
        control->setValue(zuvInt(n));
        return objectValue(control);
    });
    rt.registerFunction(QStringLiteral("_SAYM"), [this](ZuvRuntime&, const ZuvArgs& a) {
        auto control = make(QStringLiteral("memo"), a, 4, 3);
        // A true value keeps the memo out of the editable set in apply(), so an answer that names
        // it is refused.
        control->putProperty(QStringLiteral("READONLY"), a.arg(9, ZuvValue(false)));
        return objectValue(control);
    });
    // Makes one control per page, all with the same parent, and returns them as an array. The
    // program passes an element such as t[2] as the parent of the controls on that page.
    rt.registerFunction(QStringLiteral("TAB"), [this](ZuvRuntime&, const ZuvArgs& a) {
        std::shared_ptr<ZuvControl> parentControl = parent(a.arg(3));
        const ZuvValue pages = a.arg(5);
        const ZuvValue active = a.arg(6, ZuvValue(1));
        if (!pages.isArray() || pages.array()->items.empty() || !active.isNumber())
            throw ZuvError(QStringLiteral("Neispravne stranice Tab kontrole"));
        const ZuvNumber activeNumber = active.number();
        // Tested ahead of zuvInteger so that 1.5 raises the tab message and not the general one
        // for whole numbers.
        if (!activeNumber.isInteger())
            throw ZuvError(QStringLiteral("Neispravne stranice Tab kontrole"));
        const std::int64_t activePage = zuvInteger(active);
        const ZuvList& list = pages.array()->items;
        if (activePage < 1 || activePage > static_cast<std::int64_t>(list.size()))
            throw ZuvError(QStringLiteral("Neispravne stranice Tab kontrole"));
        ZuvList made;
        for (size_t i = 0; i < list.size(); ++i) {
            auto page = std::make_shared<ZuvControl>(*this, QStringLiteral("tab"), parentControl, a.arg(0), a.arg(1),
                                                     a.arg(2), list[i].isText() ? list[i].text() : zuvDialogText(list[i]));
            // One page starts out active: with two pages and activePage 1 the flags are true and
            // false. The tab event in apply() keeps it that way.
            page->putProperty(QStringLiteral("ACTIVE"), static_cast<std::int64_t>(i + 1) == activePage);
            add(page);
            made.push_back(objectValue(page));
        }
        return ZuvValue(zuvNewArray(std::move(made)));
    });
    rt.registerFunction(QStringLiteral("ACTIVATEWDIALOG"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return activate(required(a, 0), a.arg(1, ZuvValue(false)), a.arg(2));
    });
    rt.registerFunction(QStringLiteral("WND_CLOSE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Climbs to the nearest dialog, counting the starting control itself, so passing a button
        // closes the dialog around it. Without an argument and without a current window the loop
        // has nothing to climb and the error follows.
        std::shared_ptr<ZuvControl> start = a.has(0) ? own(a[0]) : m_currentWindow;
        for (ZuvControl* c = start.get(); c; c = c->parent().get()) {
            if (c->kind() == QLatin1String("dialog")) {
                // Closing just sets the flag. The dialog stays in the list, and the loop in
                // activate() ends when it tests the flag after the running block has returned.
                c->putProperty(QStringLiteral("CLOSED"), true);
                return ZuvValue();
            }
        }
        throw ZuvError(QStringLiteral("Kontrola nema dijalog"));
    });
    rt.registerFunction(QStringLiteral("SETAPPWINDOW"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Taken before the change, so that a program can put the old window back. Called without
        // an argument, the function merely reads it. Any control of this run is accepted, not just
        // a dialog.
        const ZuvValue previous = m_currentWindow ? objectValue(m_currentWindow) : ZuvValue();
        if (a.has(0))
            m_currentWindow = own(a[0]);
        return previous;
    });
    // The result is NIL, which parent() reads as the current window.
    rt.registerFunction(QStringLiteral("APPDESKTOP"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(); });
    rt.registerFunction(QStringLiteral("SETAPPFOCUS"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue previous = m_focus ? objectValue(m_focus) : ZuvValue();
        // Whether the control can take the focus is not tested here; question() decides that each
        // time it is built.
        if (a.has(0))
            m_focus = own(a[0]);
        return previous;
    });
    rt.registerFunction(QStringLiteral("CENTERWND"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue& window = required(a, 0);
        // Checks the argument and leaves the position as it is.
        if (!window.isNil())
            own(window);
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("_DLG_RESIZE_"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue& first = required(a, 0);
        // Asking for the third argument covers the second as well, so a call with just one
        // argument reports argument 3.
        required(a, 2);
        std::shared_ptr<ZuvControl> dialog = first.isNil() ? m_currentWindow : own(first);
        // The current window can be another kind of control after SETAPPWINDOW, so the kind is
        // tested for both sources.
        if (!dialog || dialog->kind() != QLatin1String("dialog"))
            throw ZuvError::argument(QStringLiteral("Očekivan dijalog"));
        dialog->putProperty(QStringLiteral("SIZE"), ZuvValue(zuvNewArray({a.arg(1), a.arg(2)})));
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("APPKEYSTATE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const std::int64_t code = zuvInteger(required(a, 0));
        // Answers from the keys sent with the latest dialog answer, not from the keyboard at this
        // moment.
        return ZuvValue(m_heldKeys.contains(static_cast<int>(code)) ? 32768 : 0);
    });
    rt.registerFunction(QStringLiteral("XBP_ATABLE"), [this](ZuvRuntime&, const ZuvArgs&) {
        // Each call returns a fresh factory; the table itself comes from the factory's New method.
        return ZuvValue(std::static_pointer_cast<ZuvObject>(std::make_shared<ZuvTableFactory>(*this)));
    });
}

// Built anew for every round, so changes made by blocks reach the client with the next question.
QVariantMap ZuvUIRuntime::question(const ZuvControl& dialog)
{
    QVariantMap q;
    q.insert(QStringLiteral("kind"), QStringLiteral("cmd_dialog"));
    const auto& stack = m_runtime.callStack;
    // The innermost program file is the source and the outermost is the help source. They differ
    // when one program file has called another; with an empty call stack both are empty texts.
    q.insert(QStringLiteral("source"), stack.empty() ? QString() : stack.back().file);
    q.insert(QStringLiteral("help_source"), stack.empty() ? QString() : stack.front().file);
    q.insert(QStringLiteral("window"), dialog.snapshot());
    QVariantList controls;
    const auto list = controlsOf(dialog);
    for (const auto& control : list)
        controls.append(control->snapshotData());
    q.insert(QStringLiteral("controls"), controls);
    q.insert(QStringLiteral("error"), m_error ? QVariant(*m_error) : QVariant());
    // The focus is sent if its control is available and belongs to this dialog, otherwise as null.
    // m_focus itself is kept, so it is sent again once the control becomes available.
    bool focusHere = false;
    if (m_focus && available(*m_focus))
        for (const auto& control : list)
            focusHere = focusHere || control == m_focus;
    q.insert(QStringLiteral("focus"), focusHere ? QVariant(m_focus->id()) : QVariant());
    return q;
}

// Runs a dialog until it is closed. A block run by apply() may activate another dialog, which
// nests a second call; each level remembers its own previous window in a local, so they unwind in
// the right order.
ZuvValue ZuvUIRuntime::activate(const ZuvValue& dialogValue, const ZuvValue& modeless, const ZuvValue& block)
{
    if (!isOwn(dialogValue))
        throw ZuvError::argument(QStringLiteral("Očekivan dijalog"));
    std::shared_ptr<ZuvControl> dialog = own(dialogValue);
    if (dialog->kind() != QLatin1String("dialog"))
        throw ZuvError::argument(QStringLiteral("Očekivan dijalog"));
    if (isTrue(modeless))
        throw ZuvError(QStringLiteral("Nemodalni dijalog nije podržan"));
    std::shared_ptr<ZuvControl> remembered = m_currentWindow;
    m_currentWindow = dialog;
    try {
        // Runs once, before the first question and even if the dialog is already closed. It sees
        // the dialog as current window and may still add controls or close it.
        if (!block.isNil())
            m_runtime.evalBlock(block);
        // Tested before asking, so a closed dialog returns without a question.
        while (!isTrue(dialog->property(QStringLiteral("CLOSED")))) {
            const QVariant answer = m_ask(question(*dialog));
            apply(*dialog, answer);
        }
    } catch (...) {
        // Errors and cancellation both pass through here, so the previous window is current again
        // for whoever catches them.
        m_currentWindow = remembered;
        throw;
    }
    m_currentWindow = remembered;
    return {};
}

// Works in a fixed order: shape checks, held keys, permission for all values, writing and
// validating, change blocks, then the event. An error in the checks leaves the control values
// untouched, while an error raised later by a block does not undo what was already written.
void ZuvUIRuntime::apply(ZuvControl& dialog, const QVariant& answerValue)
{
    if (answerValue.typeId() != QMetaType::QVariantMap)
        throw ZuvError(QStringLiteral("Neispravan odgovor dijaloga"));
    const QVariantMap answer = answerValue.toMap();
    // Only a genuine logical true cancels; a number 1 or a text is not taken as one.
    if (answer.value(QStringLiteral("cancel")).typeId() == QMetaType::Bool && answer.value(QStringLiteral("cancel")).toBool())
        throw ZuvCancelled();

    // Collected aside and stored once all codes have passed, so a bad code leaves the earlier
    // state alone. An answer without modifiers clears the held keys.
    QSet<int> held;
    if (answer.contains(QStringLiteral("modifiers"))) {
        const QVariant modifiers = answer.value(QStringLiteral("modifiers"));
        // A string list gets past this test, but its text entries then fail in integerOf().
        if (modifiers.typeId() != QMetaType::QVariantList && modifiers.typeId() != QMetaType::QStringList)
            throw ZuvError(QStringLiteral("Neispravno stanje tastera"));
        for (const QVariant& code : modifiers.toList()) {
            const std::optional<qlonglong> n = integerOf(code);
            if (!n || (*n != kShift && *n != kCtrl && *n != kAlt))
                throw ZuvError(QStringLiteral("Neispravno stanje tastera"));
            held.insert(static_cast<int>(*n));
        }
    }
    // Stored before the blocks run, so that APPKEYSTATE inside a button block sees the keys held
    // for this very press.
    m_heldKeys = held;

    QVariantMap values;
    if (answer.contains(QStringLiteral("values"))) {
        const QVariant v = answer.value(QStringLiteral("values"));
        if (v.typeId() != QMetaType::QVariantMap)
            throw ZuvError(QStringLiteral("Neispravne vrednosti dijaloga"));
        values = v.toMap();
    }

    // A copy taken once. Blocks run below may create controls, which grows m_controls, and this
    // list must not change under the loops.
    const auto controls = controlsOf(dialog);
    static const QStringList kEditable = {QStringLiteral("get"), QStringLiteral("memo"), QStringLiteral("checkbox"),
                                          QStringLiteral("combo"), QStringLiteral("radio")};
    QHash<QString, std::shared_ptr<ZuvControl>> editable;
    for (const auto& control : controls)
        if (kEditable.contains(control->kind()) && !isTrue(control->property(QStringLiteral("READONLY")))
            && available(*control))
            editable.insert(control->id(), control);
    // All ids are checked before the first write, so a single forbidden one refuses the whole
    // answer.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!editable.contains(it.key()))
            throw ZuvError(QStringLiteral("Nedozvoljena kontrola"));

    m_error.reset();
    std::vector<std::shared_ptr<ZuvControl>> changed;
    // The map is ordered by id as text, so "10" is handled before "2".
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const std::shared_ptr<ZuvControl>& control = editable.value(it.key());
        const ZuvValue old = control->value();
        const ZuvValue converted = control->input(it.value());
        // Written before the check, so that a validation block reading the program's variable
        // finds the new value there.
        control->setValue(converted);
        if (!control->validation.isNil()) {
            const ZuvValue ok = m_runtime.evalBlock(control->validation, {converted, ZuvValue(), objectValue(control)});
            // Only a logical false refuses; NIL, a number or a text accepts the value.
            if (ok.isLogical() && !ok.logical()) {
                control->setValue(old);
                m_error = QStringLiteral("Vrednost nije prihvaćena");
                // Values written earlier in the loop stay, and the remaining ones are not tried.
                break;
            }
        }
        // Read back from the control, since the validation block may have altered it. A change of
        // kind counts even where the comparison calls the values equal.
        if (!(control->value() == old) || control->value().kind() != old.kind())
            changed.push_back(control);
    }
    // A refusal ends the answer: no change block runs, no button is pressed, and the message goes
    // out with the next question.
    if (m_error)
        return;

    // Runs after all values are written, so each block sees the complete answer and not half of
    // it.
    for (const auto& control : changed) {
        const ZuvValue handler = control->property(control->kind() == QLatin1String("checkbox") ? QStringLiteral("SELECTED")
                                                                                                : QStringLiteral("ITEMMARKED"));
        if (handler.isNil())
            continue;
        // The argument order differs: a radio block receives the control and then the value, the
        // others the value first and the control third.
        if (control->kind() == QLatin1String("radio"))
            m_runtime.evalBlock(handler, {objectValue(control), control->value()});
        else
            m_runtime.evalBlock(handler, {control->value(), ZuvValue(), objectValue(control)});
    }

    const QString event = answer.value(QStringLiteral("event")).toString();
    const QString action = answer.value(QStringLiteral("action")).toString();
    // Searches this dialog's list alone, so the id of a control in another dialog finds nothing.
    auto find = [&](const std::function<bool(const ZuvControl&)>& accept) -> std::shared_ptr<ZuvControl> {
        for (const auto& control : controls)
            if (control->id() == action && accept(*control))
                return control;
        return nullptr;
    };
    if (event == QLatin1String("tab")) {
        // available() would not do here: it rejects inactive pages, and an inactive page is just
        // what the user switches to.
        auto page = find([](const ZuvControl& c) {
            return c.kind() == QLatin1String("tab") && isTrue(c.property(QStringLiteral("ENABLED")))
                && isTrue(c.property(QStringLiteral("VISIBLE")));
        });
        if (!page)
            throw ZuvError(QStringLiteral("Nedozvoljen izbor stranice"));
        // Pages with the same parent form one group, in which the chosen one becomes active and
        // the others inactive.
        for (const auto& control : controls)
            if (control->kind() == QLatin1String("tab") && control->parent() == page->parent())
                control->putProperty(QStringLiteral("ACTIVE"), control == page);
        return;
    }
    if (event == QLatin1String("change"))
        return;
    if (event == QLatin1String("table_mark") || event == QLatin1String("table_select") || event == QLatin1String("table_remove")) {
        auto control = find([](const ZuvControl& c) { return c.kind() == QLatin1String("table") && available(c); });
        auto table = std::dynamic_pointer_cast<ZuvArrayControl>(control);
        const std::optional<qlonglong> row = integerOf(answer.value(QStringLiteral("row")));
        // A null table covers an unknown id, another kind of control and a table that is
        // unavailable.
        if (!table || !row)
            throw ZuvError(QStringLiteral("Nedozvoljen izbor reda tabele"));
        // Moves first, so the block reads the chosen row. A row out of range raises an error here
        // and the block does not run.
        table->go(zuvInt(*row));
        const QString name = event == QLatin1String("table_remove") ? QStringLiteral("ITEMREMOVE")
            : event == QLatin1String("table_mark")                  ? QStringLiteral("ITEMMARKED")
                                                                    : QStringLiteral("ITEMSELECTED");
        const ZuvValue handler = table->property(name);
        if (handler.isNil()) {
            // Marking and selecting work without a block. Removing does not, because the block is
            // what deletes the row from the program's data.
            if (event == QLatin1String("table_remove"))
                throw ZuvError(QStringLiteral("Uklanjanje reda nije dozvoljeno"));
        } else {
            m_runtime.evalBlock(handler, {ZuvValue(), ZuvValue(), objectValue(table)});
        }
        // A removal may leave the selection past the end: with row 3 of 3 removed, two rows remain
        // and the selection drops to 2.
        if (table->rowCount() < table->selectedRow())
            table->setSelectedRow(table->rowCount());
        return;
    }
    // Reached by an answer without an event and by an event name not handled above; both count as
    // a button press.
    auto button = find([](const ZuvControl& c) { return c.kind() == QLatin1String("button") && available(c); });
    if (!button || !button->property(QStringLiteral("ACTIVATE")).isBlock())
        throw ZuvError(QStringLiteral("Nedozvoljena akcija dijaloga"));
    // Runs last, so a closing button finds the new values already in the variables.
    m_runtime.evalBlock(button->property(QStringLiteral("ACTIVATE")), {ZuvValue(), ZuvValue(), objectValue(button)});
}

} // namespace zuv
