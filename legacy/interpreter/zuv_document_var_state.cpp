/*
 * Keeps script variables that belong to a document in step with rows held by the server, which is
 * reached through the request callback. Declaring variables opens a scope tied to the call level
 * and fills its frame from the stored rows; saving merges the frame's values into the cached rows
 * and sends them with the cached revision. Loads and confirmed saves refresh the cache, which is
 * keyed by document identity. The two array functions are wrapped so that the document's own
 * declaration uses the same rows, while other arrays go to the functions registered before.
 */
#include "legacy/interpreter/zuv_document_var_state.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace zuv {

namespace {

// Row names are compared in upper case, so both constants must be upper case; this one matches the
// variable _aAvans_.
const QString kAvansRow = QStringLiteral("_AAVANS_");
const QString kDeclarationRow = QStringLiteral("B_VUNI_IZJAVA");

// Being noreturn lets decode end a branch with this call and no return value.
[[noreturn]] void badTyped()
{
    throw ZuvError(QStringLiteral("Dokument VAR: neispravan tipizovani odgovor"));
}

// Rows of a state by upper-case name, in stored order.
struct Rows
{
    // The index holds positions in this array, so rows may be replaced or appended through set,
    // but not removed or reordered.
    QJsonArray rows;
    QHash<QString, qsizetype> index;

    explicit Rows(const QJsonArray& stored)
        : rows(stored)
    {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString name = rows[i].toObject().value(QStringLiteral("name")).toString().toUpper();
            // The first of several rows with the same name wins; later ones stay in the array and
            // are sent back with it.
            if (!index.contains(name))
                index.insert(name, i);
        }
    }
    // The result points into the caller's holder, because a QJsonArray has no QJsonObject to point
    // at. It is valid while holder lives and is overwritten by the next find that uses the same
    // holder.
    const QJsonObject* find(const QString& upper, QJsonObject& holder) const
    {
        auto it = index.constFind(upper);
        if (it == index.constEnd())
            return nullptr;
        holder = rows[it.value()].toObject();
        return &holder;
    }
    void set(const QString& upper, const QJsonObject& row)
    {
        auto it = index.constFind(upper);
        if (it != index.constEnd()) {
            rows[it.value()] = row;
        } else {
            // The size before the append is the position the new row will get.
            index.insert(upper, rows.size());
            rows.append(row);
        }
    }
};

QJsonObject namedRow(const QString& name, const ZuvValue& value, bool emptyDate)
{
    QJsonObject row = ZuvDocumentVarState::encode(value, emptyDate);
    row.insert(QStringLiteral("name"), name);
    return row;
}

// The round trip through the stored form builds a new list at each depth, so changing the copy
// does not touch the source. A kind that encode rejects throws here as well.
ZuvValue copyOf(const ZuvValue& value)
{
    return ZuvDocumentVarState::decode(ZuvDocumentVarState::encode(value));
}

// A loaded array completed and corrected against the default the program gives.
ZuvValue reconcile(const ZuvValue& loaded, const ZuvValue& defaults)
{
    ZuvValue result = copyOf(loaded);
    if (!defaults.isArray())
        return result;
    // When defaults is an array, loaded must be one too; loadDeclaration checks this before it
    // calls.
    ZuvList& items = result.array()->items;
    const ZuvList& model = defaults.array()->items;
    while (items.size() < model.size())
        items.push_back(copyOf(model[items.size()]));
    // Loaded {5, 7} with defaults {0, "", .F.} first grows to {5, 7, .F.} and then becomes {5, "",
    // .F.}, since a number stands where text is expected. Items beyond the defaults are kept, and
    // nested arrays are compared by type only.
    for (size_t i = 0; i < model.size(); ++i) {
        if (zuvType(items[i]) != zuvType(model[i]))
            items[i] = copyOf(model[i]);
    }
    return result;
}

} // namespace

ZuvDocumentVarState::ZuvDocumentVarState(ZuvRuntime& runtime, Request request, Identity identity)
    : m_runtime(runtime)
    , m_request(std::move(request))
    , m_identity(std::move(identity))
{}

// Turns a value into a type letter and a JSON value that decode reads back. The emptyDate flag
// matters only for NIL.
QJsonObject ZuvDocumentVarState::encode(const ZuvValue& value, bool emptyDate)
{
    auto typed = [](const char* type, const QJsonValue& v) {
        return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("value"), v}};
    };
    switch (value.kind()) {
    case ZuvKind::EmptyDate:
        return typed("D", QJsonValue::Null);
    case ZuvKind::Nil:
        // NIL does not tell which type the variable had, so for a known date variable it is
        // written as an empty date and decodes as one.
        return emptyDate ? typed("D", QJsonValue::Null) : typed("U", QJsonValue::Null);
    case ZuvKind::Number:
        // Numbers travel as text because a JSON number held as a double could change their digits.
        return typed("N", value.number().toString());
    case ZuvKind::Logical:
        return typed("L", value.logical());
    case ZuvKind::Text:
        return typed("C", value.text());
    case ZuvKind::Date:
        // Ten characters are the yyyy-MM-dd part, the form decode accepts.
        return typed("D", value.date().toString(Qt::ISODate).left(10));
    case ZuvKind::Array: {
        QJsonArray items;
        // The date flag is not passed on, as it describes the variable and not the items in its
        // array.
        for (const ZuvValue& item : value.array()->items)
            items.append(encode(item));
        return typed("A", items);
    }
    default:
        throw ZuvError(QStringLiteral("Dokument VAR: nepodržan tip vrednosti"));
    }
}

// Strict inverse of encode: the JSON type of the value must fit the type letter, and nothing is
// converted from one type to another.
ZuvValue ZuvDocumentVarState::decode(const QJsonObject& row)
{
    const QString type = row.value(QStringLiteral("type")).toString();
    const QJsonValue v = row.value(QStringLiteral("value"));
    if (type == u"U") {
        // For NIL the value may be null or left out altogether.
        if (!v.isNull() && !v.isUndefined())
            badTyped();
        return {};
    }
    if (type == u"C") {
        if (!v.isString())
            badTyped();
        return ZuvValue(v.toString());
    }
    if (type == u"L") {
        if (!v.isBool())
            badTyped();
        return ZuvValue(v.toBool());
    }
    if (type == u"N") {
        if (!v.isString())
            badTyped();
        try {
            return ZuvValue(ZuvNumber::parse(v.toString()));
        } catch (const ZuvNumberError&) {
            badTyped();
        }
    }
    if (type == u"D") {
        // Only an explicit null is the empty date. A value that is left out is undefined in Qt,
        // not null, and fails the string check below.
        if (v.isNull())
            return ZuvValue(kZuvEmptyDate);
        if (!v.isString())
            badTyped();
        // The fixed format also rejects days that do not exist, such as 2023-02-30.
        const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            throw ZuvError(QStringLiteral("Dokument VAR: neispravan datum ") + v.toString());
        return ZuvValue(d);
    }
    if (type == u"A") {
        if (!v.isArray())
            badTyped();
        ZuvList items;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isObject())
                badTyped();
            items.push_back(decode(item.toObject()));
        }
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    // Reached by an unknown type letter or a row without one.
    badTyped();
}

// Asks the callback anew at each call, so the answer follows the document that is current at that
// moment. Without a callback the object is empty and the size check throws.
QJsonObject ZuvDocumentVarState::document() const
{
    const QJsonObject identity = m_identity ? m_identity() : QJsonObject();
    if (identity.size() != 3 || !identity.value(QStringLiteral("vrsta")).isString()
        || !identity.value(QStringLiteral("sifoj")).isString() || !identity.value(QStringLiteral("broj")).isString())
        throw ZuvError(QStringLiteral("Dokument VAR: neispravan ključ"));
    return identity;
}

QString ZuvDocumentVarState::keyOf(const QJsonObject& document)
{
    // The quoting of a JSON array keeps the parts apart: ("A", "B_C") and ("A_B", "C") would be
    // equal if merely joined by underscores.
    const QJsonArray key{document.value(QStringLiteral("vrsta")), document.value(QStringLiteral("sifoj")),
                         document.value(QStringLiteral("broj"))};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

// Goes to the server even when the document is cached, and replaces the cached answer once its
// shape is checked.
QJsonObject ZuvDocumentVarState::load(const QJsonObject& document)
{
    const QJsonObject answer = m_request(QStringLiteral("document-vars"),
                                         QJsonObject{{QStringLiteral("operation"), QStringLiteral("read")},
                                                     {QStringLiteral("document"), document}});
    const QJsonValue revision = answer.value(QStringLiteral("revision"));
    // The revision may be missing or null; if present it must be a string, and it is passed back
    // unread on saving.
    if (!answer.value(QStringLiteral("rows")).isArray() || !(revision.isNull() || revision.isUndefined() || revision.isString()))
        throw ZuvError(QStringLiteral("Dokument VAR: neispravan odgovor"));
    m_cache.insert(keyOf(document), answer);
    return answer;
}

// Gives the answer last loaded or saved, so the rows and the revision a save starts from belong
// together.
QJsonObject ZuvDocumentVarState::cachedOrLoaded(const QJsonObject& document)
{
    auto it = m_cache.constFind(keyOf(document));
    return it != m_cache.constEnd() ? it.value() : load(document);
}

QJsonObject ZuvDocumentVarState::save(const QJsonObject& document, const QJsonArray& rows, const QJsonValue& revision,
                                      const QString& failure)
{
    // An undefined value would drop the key from a QJsonObject, so a missing revision is sent as
    // null.
    const QJsonObject answer = m_request(QStringLiteral("document-vars"),
                                         QJsonObject{{QStringLiteral("operation"), QStringLiteral("save")},
                                                     {QStringLiteral("document"), document},
                                                     {QStringLiteral("rows"), rows},
                                                     {QStringLiteral("revision"), revision.isUndefined() ? QJsonValue() : revision}});
    // Without rows in the answer the save counts as unconfirmed, and the cache keeps its previous
    // entry.
    if (!answer.value(QStringLiteral("rows")).isArray())
        throw ZuvError(failure);
    // The answer, not the rows sent, is what the server holds now.
    m_cache.insert(keyOf(document), answer);
    return answer;
}

void ZuvDocumentVarState::variable(const QString& text)
{
    if (text.trimmed().compare(QLatin1String("SAVE"), Qt::CaseInsensitive) == 0)
        saveScope();
    else
        declare(text);
}

// Works in three stages: check the whole text, work out all values, then assign them. An error in
// the first two leaves the listed variables unassigned by this call and opens no scope.
void ZuvDocumentVarState::declare(const QString& text)
{
    // The dot also matches line breaks, so a default expression may run over several lines.
    static const QRegularExpression item(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\s*:=\\s*(.+))?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ctod(QStringLiteral("^\\s*CTOD\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    const QStringList pieces = zuvSplit(text);
    std::vector<std::pair<QString, QString>> items;
    for (const QString& piece : pieces) {
        if (piece.trimmed().isEmpty())
            throw ZuvError(QStringLiteral("VARIABLE zahteva nazive promenljivih"));
    }
    for (const QString& piece : pieces) {
        const QRegularExpressionMatch m = item.match(piece.trimmed());
        const QString name = m.captured(1).toUpper();
        bool repeated = false;
        // Names are compared in upper case, so "a, A" is a repeated declaration.
        for (const auto& earlier : items)
            repeated = repeated || earlier.first == name;
        if (!m.hasMatch() || name == u"SAVE" || repeated)
            throw ZuvError(QStringLiteral("Neispravna VARIABLE deklaracija"));
        items.emplace_back(name, m.captured(2));
    }
    // The depth of the call stack identifies the procedure call that owns the scope; the level
    // exit hook relies on the same number.
    const int level = static_cast<int>(m_runtime.callStack.size());
    const QJsonObject identity = document();
    const QString key = keyOf(identity);
    Scope* scope = nullptr;
    for (Scope& s : m_scopes) {
        if (s.level == level) {
            scope = &s;
            break;
        }
    }
    // A call level holds variables of one document only. A second declaration there may add names,
    // but not after the identity has changed.
    if (scope && scope->key != key)
        throw ZuvError(QStringLiteral("VARIABLE kontekst dokumenta je već otvoren"));
    // A new scope starts from fresh server rows; adding to an open one reuses the cached rows.
    const QJsonObject state = scope ? cachedOrLoaded(identity) : load(identity);
    const Rows stored(state.value(QStringLiteral("rows")).toArray());
    std::vector<std::pair<QString, ZuvValue>> values;
    for (const auto& [name, defaultText] : items) {
        ZuvValue value;
        QJsonObject holder;
        const QJsonObject* row = stored.find(name, holder);
        // The order of sources matters: a name already in the scope keeps its current value, then
        // come the stored row, the default expression and a variable visible now. Declaring a name
        // twice therefore does not undo the script's changes.
        if (scope && scope->names.contains(name)) {
            auto it = scope->frame->vars.find(name);
            value = it != scope->frame->vars.end() ? it->second : ZuvValue();
        } else if (row) {
            value = decode(*row);
        } else if (!defaultText.isEmpty()) {
            value = m_runtime.expression(defaultText);
        } else {
            try {
                value = m_runtime.context().get(name);
            } catch (const ZuvCancelled&) {
                // Rethrown first, so that the handler below cannot take a cancelled run for a
                // missing name.
                throw;
            } catch (const ZuvError&) {
                value = ZuvValue(); // a name that does not exist yet starts as NIL
            }
        }
        // The mark outlives the value: if the variable is NIL when saved, it is still written as
        // an empty date. A CTOD default marks the name even when a stored row supplied the value.
        if ((row && row->value(QStringLiteral("type")).toString() == u"D") || value.isDateOrEmpty()
            || (!defaultText.isEmpty() && ctod.match(defaultText).hasMatch()))
            m_runtime.dateVariables.insert(name);
        values.emplace_back(name, value);
    }
    if (!scope) {
        // The scope holds on to the frame that is innermost now, so a later save from a deeper
        // call still reads these variables.
        m_scopes.push_back(Scope{level, identity, key, m_runtime.context().frames().back(), {}});
        scope = &m_scopes.back();
    }
    for (const auto& [name, value] : values) {
        scope->frame->vars[name] = value;
        if (!scope->names.contains(name))
            scope->names.append(name);
    }
    // The values went straight into the frame and not through the context's put, so its lookups
    // have to be renewed.
    m_runtime.context().invalidateLookups();
}

// Saves the scope opened last, under the document remembered at its declaration and not the one
// the identity callback would give now.
void ZuvDocumentVarState::saveScope()
{
    if (m_scopes.empty())
        throw ZuvError(QStringLiteral("VARIABLE SAVE nema aktivan VARIABLE kontekst"));
    const Scope& scope = m_scopes.back();
    const QJsonObject state = cachedOrLoaded(scope.document);
    // Starting from all stored rows sends those the scope did not declare back unchanged.
    Rows rows(state.value(QStringLiteral("rows")).toArray());
    for (const QString& name : scope.names) {
        auto it = scope.frame->vars.find(name);
        // A declared name no longer in the frame is saved as NIL, or as an empty date if it is
        // marked as a date.
        const ZuvValue value = it != scope.frame->vars.end() ? it->second : ZuvValue();
        rows.set(name, namedRow(name, value, m_runtime.isDateVariable(name)));
    }
    save(scope.document, rows.rows, state.value(QStringLiteral("revision")), QStringLiteral("VARIABLE SAVE nije potvrđen"));
}

// Runs READ or SAVE, spelled in capitals, for a list of names. Inside a procedure with the
// variable hook set it goes through scopes; otherwise it works directly on the context.
ZuvValue ZuvDocumentVarState::handle(const ZuvList& argList)
{
    const ZuvArgs args(argList);
    const ZuvValue command = args.arg(0);
    if (!command.isText() || (command.text() != u"READ" && command.text() != u"SAVE"))
        throw ZuvError(QStringLiteral("Dokument VAR: nepoznata komanda"));
    const QJsonObject identity = document();
    QStringList names;
    const ZuvValue namesValue = args.arg(1);
    if (!namesValue.isNil()) {
        if (!namesValue.isArray())
            throw ZuvError::argument(QStringLiteral("Dokument VAR: očekivan niz naziva"));
        for (const ZuvValue& name : namesValue.array()->items) {
            if (!name.isText())
                throw ZuvError::argument(QStringLiteral("Dokument VAR: očekivan niz naziva"));
            names.append(name.text());
        }
    }
    // Only a logical true as third argument clears, and it also bypasses the scopes.
    const bool clear = args.size() > 2 && args[2].isLogical() && args[2].logical();
    const bool read = command.text() == u"READ";
    if (m_runtime.hasVariableHook() && !m_runtime.callStack.empty() && !clear) {
        if (read) {
            QStringList items = names;
            // Adds the array to each scoped READ, empty when neither the scope nor a stored row
            // has it.
            items.append(QStringLiteral("_aAvans_ := {}"));
            declare(items.join(QStringLiteral(", ")));
            return {};
        }
        // A SAVE with no open scope falls through to the direct save below.
        if (!m_scopes.empty()) {
            saveScope();
            return {};
        }
    }
    if (read) {
        const QJsonObject state = load(identity);
        const Rows stored(state.value(QStringLiteral("rows")).toArray());
        for (const QString& name : names) {
            QJsonObject holder;
            const QJsonObject* row = stored.find(name.toUpper(), holder);
            // A name without a stored row keeps the value it has.
            if (!row)
                continue;
            ZuvValue value = decode(*row);
            const ZuvValue current = m_runtime.context().get(name);
            // A stored text shorter than the variable is padded to its width; a longer one is kept
            // whole, so that saving it again loses nothing.
            if (value.isText() && current.isText() && value.text().size() < current.text().size())
                value = ZuvValue(value.text().leftJustified(current.text().size(), QLatin1Char(' ')));
            m_runtime.context().put(name, value);
        }
        QJsonObject holder;
        const QJsonObject* avans = stored.find(kAvansRow, holder);
        // Unlike the listed names, this array is reset to empty when nothing is stored, so that
        // items of another document do not remain in it.
        m_runtime.context().put(QStringLiteral("_aAvans_"), avans ? decode(*avans) : ZuvValue(zuvNewArray()));
        return {};
    }
    const QJsonObject state = cachedOrLoaded(identity);
    Rows rows(state.value(QStringLiteral("rows")).toArray());
    // Clearing ignores the list of names and keeps just the two special rows; the shortened list
    // is then saved in place of the full one.
    if (clear) {
        QJsonArray kept;
        for (const QJsonValue& row : rows.rows) {
            const QString upper = row.toObject().value(QStringLiteral("name")).toString().toUpper();
            if (upper == kAvansRow || upper == kDeclarationRow)
                kept.append(row);
        }
        rows = Rows(kept);
    } else {
        for (const QString& name : names)
            rows.set(name.toUpper(), namedRow(name, m_runtime.context().get(name), m_runtime.isDateVariable(name)));
        rows.set(kAvansRow, namedRow(QStringLiteral("_aAvans_"), m_runtime.context().get(QStringLiteral("_aAvans_")),
                                     m_runtime.isDateVariable(QStringLiteral("_aAvans_"))));
    }
    save(identity, rows.rows, state.value(QStringLiteral("revision")), QStringLiteral("Dokument VAR: čuvanje nije potvrđeno"));
    return {};
}

// Both hooks capture this object by pointer, so it must live as long as the runtime may call them.
void ZuvDocumentVarState::registerCommands()
{
    m_runtime.setVariableHook([this](const QString& text) { variable(text); });
    std::function<void(int)> previous = m_runtime.levelExitHook;
    m_runtime.levelExitHook = [this, previous](int frames) {
        // On an exit with frames 2, scopes of levels 2 and 3 go and level 1 stays. A scope left
        // behind would be taken for that of the next call at the same depth. Values not saved by
        // then are not written.
        std::erase_if(m_scopes, [frames](const Scope& s) { return s.level >= frames; });
        if (previous)
            previous(frames);
    };
}

// Tells whether an array call means the current document's declaration: the second argument, if
// given, must be FIRM and the name must match the identity.
bool ZuvDocumentVarState::isDeclaration(const ZuvArgs& args) const
{
    if (args.empty() || !args[0].isText())
        return false;
    if (args.has(1) && !(args[1].isText() && args[1].text() == u"FIRM"))
        return false;
    QJsonObject identity;
    try {
        identity = document();
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError&) {
        // Without a valid document the call cannot concern its declaration, so it goes on to the
        // earlier function.
        return false;
    }
    // For "10", " 01" and "123 " the name is "10_01_123"; the first part is not trimmed.
    const QString own = identity.value(QStringLiteral("vrsta")).toString() + QLatin1Char('_')
                        + identity.value(QStringLiteral("sifoj")).toString().trimmed() + QLatin1Char('_')
                        + identity.value(QStringLiteral("broj")).toString().trimmed();
    return args[0].text() == own;
}

ZuvValue ZuvDocumentVarState::saveDeclaration(const ZuvArgs& args)
{
    const ZuvValue value = args.arg(2);
    if (!value.isNil() && !value.isArray())
        throw ZuvError::argument(QStringLiteral("Save_FArr: izjava mora biti niz ili NIL"));
    const QJsonObject identity = document();
    const QJsonObject state = cachedOrLoaded(identity);
    QJsonArray rows;
    // Leaves out each row with the declaration's name, so exactly one remains after the append. A
    // NIL value is stored as a row too, which later keeps loadDeclaration from asking the older
    // store.
    for (const QJsonValue& row : state.value(QStringLiteral("rows")).toArray()) {
        if (row.toObject().value(QStringLiteral("name")).toString().toUpper() != kDeclarationRow)
            rows.append(row);
    }
    rows.append(namedRow(kDeclarationRow, value, false));
    save(identity, rows, state.value(QStringLiteral("revision")), QStringLiteral("Dokument VAR: izjava nije sacuvana"));
    return {};
}

ZuvValue ZuvDocumentVarState::loadDeclaration(const ZuvArgs& args)
{
    const ZuvValue defaults = args.arg(2);
    if (!defaults.isNil() && !defaults.isArray())
        throw ZuvError(QStringLiteral("Load_FArr: podrazumevani niz je neispravan"));
    const QJsonObject identity = document();
    // Loads afresh, which also renews the revision the next save will send.
    const QJsonObject state = load(identity);
    ZuvValue value;
    bool found = false;
    for (const QJsonValue& row : state.value(QStringLiteral("rows")).toArray()) {
        if (row.toObject().value(QStringLiteral("name")).toString().toUpper() == kDeclarationRow) {
            value = decode(row.toObject());
            found = true;
            break;
        }
    }
    // The older store is asked only when there is no row at all; a row holding NIL counts as
    // found. A missing legacy_allowed permits the request, and only an explicit false forbids it.
    if (!found && state.value(QStringLiteral("legacy_allowed")) != QJsonValue(false)) {
        const QJsonObject answer = m_request(QStringLiteral("farr"),
                                             QJsonObject{{QStringLiteral("operation"), QStringLiteral("load")},
                                                         {QStringLiteral("name"), args[0].text()},
                                                         {QStringLiteral("mode"), QStringLiteral("FIRM")}});
        if (answer.value(QStringLiteral("found")).toBool() && m_decodeStored)
            value = m_decodeStored(answer.value(QStringLiteral("value")));
    }
    if (!value.isNil() && !value.isArray())
        throw ZuvError(QStringLiteral("Dokument VAR: izjava nije niz"));
    if (value.isNil())
        value = defaults.isNil() ? ZuvValue(zuvNewArray()) : defaults;
    // The result is a copy even when the defaults were used, so the script can change it without
    // changing the array it passed in.
    return reconcile(value, defaults);
}

// Must run after the two array functions are registered, since it takes them over and throws if
// either is missing. The wrappers keep the earlier functions by value and this object by pointer.
void ZuvDocumentVarState::registerArrayAdapters(StoredDecoder decodeStored)
{
    const ZuvFunction load = m_runtime.function(QStringLiteral("LOAD_FARR"));
    const ZuvFunction saveFn = m_runtime.function(QStringLiteral("SAVE_FARR"));
    if (!load || !saveFn)
        throw ZuvError(QStringLiteral("Dokument VAR: FArr provider nije registrovan"));
    m_decodeStored = std::move(decodeStored);
    m_runtime.registerFunction(QStringLiteral("LOAD_FARR"), [this, load](ZuvRuntime& rt, const ZuvArgs& a) {
        return isDeclaration(a) ? loadDeclaration(a) : load(rt, a);
    });
    m_runtime.registerFunction(QStringLiteral("SAVE_FARR"), [this, saveFn](ZuvRuntime& rt, const ZuvArgs& a) {
        return isDeclaration(a) ? saveDeclaration(a) : saveFn(rt, a);
    });
}

} // namespace zuv
