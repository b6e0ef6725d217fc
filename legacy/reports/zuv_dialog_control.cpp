/*
 * Turns the controls of a legacy dialog into data for a client and turns the client's answers back
 * into legacy values. A control is built and given its value through setValue; snapshot or
 * snapshotData then describes it, input converts the answer and setValue stores the result,
 * writing it to the bound variable if there is one. Programs reach the same state through
 * getProperty, setProperty and call, which ignore the case of names. The table control adds rows,
 * a selected row and display expressions that run in a temporary interpreter frame. Tables come
 * from the factory, which checks the whole structure before it builds one and adds it to the run.
 */
#include "legacy/reports/zuv_dialog_control.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_dialog_runtime.h"

#include <cmath>

namespace zuv {

namespace {

const QString kCaption = QStringLiteral("CAPTION");

// Lets methods read optional trailing arguments by position: an index past the end gives nil, so a
// left-out argument and an explicit NIL look the same.
ZuvValue nilOr(const ZuvList& list, size_t i)
{
    return i < list.size() ? list[i] : ZuvValue();
}

// Property values travel to the client unchanged; code blocks and objects have no JSON form.
QVariant jsonOf(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
    case ZuvKind::Block:
    case ZuvKind::Reference:
    case ZuvKind::Object:
    case ZuvKind::Record:
        return {};
    case ZuvKind::Logical:
        return value.logical();
    case ZuvKind::Number:
        // Whole numbers that fit 64 bits go out as integers, others as doubles: 3 is sent as the
        // integer 3 and 12.5 as a double.
        return value.number().isInteger() && value.number().fitsInt64()
            ? QVariant(static_cast<qlonglong>(value.number().toInt()))
            : QVariant(value.number().toDouble());
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::Date:
        // Dates use the same yyyy-MM-dd form that input demands in an answer, so a sent date can
        // come back unchanged.
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    case ZuvKind::EmptyDate:
        return {};
    case ZuvKind::Array: {
        QVariantList list;
        // Nested arrays are converted recursively, and an item without a JSON form stays in its
        // place as an empty variant, which keeps the positions of the others.
        for (const ZuvValue& item : value.array()->items)
            list.append(jsonOf(item));
        return list;
    }
    }
    return {};
}

// Checks one number used for placing a control. The limit is inclusive: 10000 and -10000 pass,
// 10001 throws. A value that is not a number gets a different message from one out of range.
double coordinate(const ZuvValue& value)
{
    double number = 0;
    if (value.isNumber()) {
        bool ok = false;
        number = value.number().toString().toDouble(&ok);
        if (!ok)
            throw ZuvError(QStringLiteral("Neispravna koordinata"));
    } else {
        throw ZuvError(QStringLiteral("Neispravna koordinata"));
    }
    // The finite test is needed beside the limit because a comparison with NaN is false, so NaN
    // would pass the range test alone.
    if (!std::isfinite(number) || std::abs(number) > 10000)
        throw ZuvError::argument(QStringLiteral("Koordinata van opsega"));
    return number;
}

// Counts a double without a fraction as an integer, so 3.0 passes and 3.5 does not; infinity and
// NaN are ruled out before floor is compared.
bool isIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) && d == std::floor(d);
    }
    default:
        return false;
    }
}

bool isNumberVariant(const QVariant& v)
{
    return isIntegerVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Makes a legacy number from whatever type the answer has. Integer types take the exact integer
// path, floating types go through fromDouble, and text is parsed, so "12.50" keeps its decimal
// digits without passing through a double.
ZuvNumber numberOf(const QVariant& answer)
{
    try {
        // Doubles are excluded here because isIntegerVariant also accepts whole ones such as 3.0;
        // they go to fromDouble below.
        if (isIntegerVariant(answer) && answer.typeId() != QMetaType::Double)
            return ZuvNumber::fromInt(answer.toLongLong());
        if (isNumberVariant(answer))
            return ZuvNumber::fromDouble(answer.toDouble());
        if (answer.typeId() == QMetaType::QString)
            return ZuvNumber::parse(answer.toString());
        return zuvNumberFrom(ZuvValue::fromVariant(answer));
    } catch (const ZuvNumberError& e) {
        // Number failures are rethrown as ZuvError with the same message, so callers have one
        // error type to handle.
        throw ZuvError(e.message());
    }
}

// Anything but an array counts as an empty list. A control without ITEMS therefore has no choices:
// loops over them do nothing and a radio count is 0.
ZuvList itemsOf(const ZuvValue& items)
{
    return items.isArray() ? items.array()->items : ZuvList{};
}

} // namespace

QString zuvDialogText(const ZuvValue& value)
{
    if (value.isNil())
        return QString();
    return zuvDisplayText(value);
}

// The id is the size of the run's control list plus one, so a new control has to be added to that
// list before the next one is built, or both would get the same id. These properties exist from
// the start, which is what lets getProperty and setProperty accept their names.
ZuvControl::ZuvControl(ZuvUIRuntime& owner, QString kind, std::shared_ptr<ZuvControl> parent, ZuvValue y, ZuvValue x,
                       ZuvValue size, QString caption)
    : m_owner(&owner)
    , m_kind(std::move(kind))
    , m_id(QString::number(owner.controls().size() + 1))
    , m_parent(std::move(parent))
{
    m_properties[QStringLiteral("CARGO")] = ZuvValue();
    m_properties[QStringLiteral("ENABLED")] = true;
    m_properties[QStringLiteral("VISIBLE")] = true;
    m_properties[QStringLiteral("CLOSED")] = false;
    m_properties[QStringLiteral("ACTIVE")] = true;
    m_properties[QStringLiteral("Y")] = std::move(y);
    m_properties[QStringLiteral("X")] = std::move(x);
    m_properties[QStringLiteral("SIZE")] = std::move(size);
    m_properties[kCaption] = ZuvValue(std::move(caption));
}

ZuvControl::~ZuvControl() = default;

ZuvValue ZuvControl::property(const QString& upperName) const
{
    auto it = m_properties.find(upperName);
    return it == m_properties.end() ? ZuvValue() : it->second;
}

// Stores a value and keeps a bound variable in step. The binding outlives the call: after one call
// with a reference, later plain values are also written to that variable. The date flag is only
// ever switched on, so a field that once held a date keeps taking dates.
void ZuvControl::setValue(const ZuvValue& value)
{
    ZuvValue stored = value;
    if (value.isReference()) {
        m_reference = value.reference();
        // The hint marks a date field even when the variable holds nil at the moment and its value
        // would not show it.
        if (m_reference->typeHint == QLatin1String("date"))
            m_dateFlag = true;
        // Binding starts from the variable's current value; a reference without a getter gives
        // nil.
        stored = m_reference->getter ? m_reference->getter() : ZuvValue();
    }
    if (stored.isDateOrEmpty())
        m_dateFlag = true;
    m_value = stored;
    // The program's variable always equals the control's value.
    if (m_reference && m_reference->setter)
        m_reference->setter(m_value);
}

// Converts and checks an answer without storing it; the caller passes the result to setValue. The
// order of the tests matters: the date flag comes first, then the type of the current value, then
// the kind of control. A refused answer throws and leaves the control as it was.
ZuvValue ZuvControl::input(const QVariant& answer) const
{
    if (m_dateFlag) {
        if (answer.typeId() != QMetaType::QString)
            throw ZuvError::argument(QStringLiteral("Datum mora biti tekst"));
        const QString text = answer.toString();
        // Empty text clears the field to the empty date, which is a different value from nil.
        if (text.isEmpty())
            return ZuvValue(kZuvEmptyDate);
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // Writing the date back and comparing demands the exact form: "2024-03-05" passes, while a
        // text with a one-digit month such as "2024-3-05" is refused even if the parser were to
        // accept it.
        if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != text)
            throw ZuvError(QStringLiteral("Neispravan datum"));
        return ZuvValue(date);
    }
    if (m_value.isNumber())
        return ZuvValue(numberOf(answer));
    // A control holding a logical value or text keeps that type. A nil value sets no type, so such
    // a control goes on to the tests below.
    if ((m_value.isLogical() && answer.typeId() != QMetaType::Bool)
        || (m_value.isText() && answer.typeId() != QMetaType::QString))
        throw ZuvError(QStringLiteral("Pogrešan tip vrednosti kontrole"));
    if (m_kind == QLatin1String("combo")) {
        const QString text = answer.toString();
        // The answer's own type is tested too, since toString would turn the number 5 into "5" and
        // match an item with that text. Only text items can be chosen.
        for (const ZuvValue& item : itemsOf(property(QStringLiteral("ITEMS"))))
            if (item.isText() && item.text() == text && answer.typeId() == QMetaType::QString)
                return ZuvValue(text);
        throw ZuvError(QStringLiteral("Izbor nije u listi"));
    }
    if (m_kind == QLatin1String("radio")) {
        const std::int64_t count = static_cast<std::int64_t>(itemsOf(property(QStringLiteral("ITEMS"))).size());
        const std::int64_t index = zuvInteger(ZuvValue(numberOf(answer)));
        // Radio answers are item numbers counted from 1. With three items, 1 to 3 pass and 4
        // throws; with no items every index throws.
        if (index < 1 || index > count)
            throw ZuvError::argument(QStringLiteral("RadioButton indeks van opsega"));
        return zuvInt(index);
    }
    // Empty text in a control that holds nil means nothing was entered, so the value stays nil and
    // does not become empty text.
    if (m_value.isNil() && answer.typeId() == QMetaType::QString && answer.toString().isEmpty())
        return ZuvValue();
    return ZuvValue::fromVariant(answer);
}

// Unlike property, which gives nil for a missing name, this throws, so a program learns of a
// misspelt property.
ZuvValue ZuvControl::getProperty(const QString& name)
{
    const QString upper = name.toUpper();
    auto it = m_properties.find(upper);
    if (it == m_properties.end())
        throw ZuvError(QStringLiteral("Nepodržano svojstvo ") + upper);
    return it->second;
}

void ZuvControl::setProperty(const QString& name, const ZuvValue& value)
{
    const QString upper = name.toUpper();
    // These names may be assigned before the control has them. The first assignment creates the
    // property, and from then on it can be read; reading it earlier still throws.
    static const QStringList kFree = {QStringLiteral("ACTIVATE"), QStringLiteral("PICTURE"), QStringLiteral("POSTBLOCK"),
                                      QStringLiteral("SELECTED"), QStringLiteral("ITEMMARKED")};
    if (!hasProperty(upper) && !kFree.contains(upper))
        throw ZuvError(QStringLiteral("Nepodržano svojstvo ") + upper);
    m_properties[upper] = value;
}

// Runs a method by name. DESTROY only marks the control hidden and closed; the object stays in
// existence, since the program may still hold it and its properties remain readable.
ZuvValue ZuvControl::call(const QString& name, const ZuvList& arguments)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("DESTROY") || upper == QLatin1String("_DESTROY")) {
        m_properties[QStringLiteral("VISIBLE")] = false;
        m_properties[QStringLiteral("CLOSED")] = true;
        return {};
    }
    if (upper == QLatin1String("GETDATA"))
        return m_value;
    if (upper == QLatin1String("SETDATA")) {
        // Without an argument SETDATA changes nothing and answers like GETDATA.
        if (arguments.empty())
            return m_value;
        const ZuvValue& argument = arguments[0];
        // For a combo a number is a position counted from 1, not a value: with items a, b, c,
        // SETDATA(2) reads items[1] and stores b. A position outside the list, such as 0 or 4,
        // stores nil. Text is stored as given, without a look at the list.
        if (m_kind == QLatin1String("combo") && argument.isNumber()) {
            const ZuvList items = itemsOf(property(QStringLiteral("ITEMS")));
            const std::int64_t n = zuvInteger(argument);
            setValue(n >= 1 && n <= static_cast<std::int64_t>(items.size()) ? items[static_cast<size_t>(n - 1)] : ZuvValue());
        } else {
            setValue(argument);
        }
        return m_value;
    }
    if (upper == QLatin1String("SETCAPTION")) {
        // The caption is stored with whatever type it was given, and a call without an argument
        // sets it to nil.
        m_properties[kCaption] = nilOr(arguments, 0);
        return nilOr(arguments, 0);
    }
    // Methods that only set a flag share one table: method name, then the property and the value
    // it gets. ENABLE and DISABLE write the same property with opposite values.
    static const std::map<QString, std::pair<QString, bool>> kSwitches = {
        {QStringLiteral("ENABLE"), {QStringLiteral("ENABLED"), true}},
        {QStringLiteral("DISABLE"), {QStringLiteral("ENABLED"), false}},
        {QStringLiteral("SHOW"), {QStringLiteral("VISIBLE"), true}},
        {QStringLiteral("HIDE"), {QStringLiteral("VISIBLE"), false}},
        {QStringLiteral("CLOSE"), {QStringLiteral("CLOSED"), true}},
    };
    auto it = kSwitches.find(upper);
    if (it == kSwitches.end())
        throw ZuvError(QStringLiteral("Nepodržana metoda ") + upper);
    m_properties[it->second.first] = it->second.second;
    return {};
}

QString ZuvControl::displayText() const
{
    return QStringLiteral("Kontrola %1 (%2)").arg(m_id, m_kind);
}

// Builds the description sent to the client and checks as it goes. A wrong SIZE or coordinate that
// a program assigned earlier is reported here, because setProperty looks only at the name.
QVariantMap ZuvControl::snapshot() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), m_id);
    map.insert(QStringLiteral("kind"), m_kind);
    map.insert(QStringLiteral("parent"), m_parent ? QVariant(m_parent->id()) : QVariant());
    QString valueType;
    QVariant value;
    // The date flag decides before the actual value does. An empty date, or a text set into a date
    // field, still goes out with type date and a null value.
    if (m_dateFlag) {
        valueType = QStringLiteral("date");
        value = m_value.isDate() ? QVariant(m_value.date().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    } else if (m_value.isNumber()) {
        // Radio numbers are positions and go out as integers. Other numbers go out as text, so a
        // decimal does not lose digits in a double.
        valueType = m_kind == QLatin1String("radio") ? QStringLiteral("int") : QStringLiteral("decimal");
        value = valueType == QLatin1String("int") ? QVariant(static_cast<qlonglong>(zuvInteger(m_value)))
                                                  : QVariant(m_value.number().toString());
    } else if (m_value.isLogical()) {
        valueType = QStringLiteral("bool");
        value = m_value.logical();
    } else if (m_value.isText()) {
        valueType = QStringLiteral("text");
        value = m_value.text();
    } else if (m_value.isNil()) {
        valueType = QStringLiteral("null");
    } else {
        throw ZuvError(QStringLiteral("Nepodržan tip vrednosti kontrole"));
    }
    map.insert(QStringLiteral("value_type"), valueType);
    map.insert(QStringLiteral("value"), value);
    QVariantList items;
    for (const ZuvValue& item : itemsOf(property(QStringLiteral("ITEMS"))))
        items.append(item.isText() ? QVariant(item.text()) : jsonOf(item));
    map.insert(QStringLiteral("items"), items);
    // Controls without these properties get fixed defaults, so the client finds false and an empty
    // text here in place of null.
    map.insert(QStringLiteral("readonly"), hasProperty(QStringLiteral("READONLY")) ? jsonOf(property(QStringLiteral("READONLY"))) : QVariant(false));
    map.insert(QStringLiteral("picture"), hasProperty(QStringLiteral("PICTURE")) ? jsonOf(property(QStringLiteral("PICTURE"))) : QVariant(QString()));
    const ZuvValue size = property(QStringLiteral("SIZE"));
    // SIZE must hold exactly two items, width first and height second; the table factory builds
    // its pair in this order.
    if (!size.isArray() || size.array()->items.size() != 2)
        throw ZuvError(QStringLiteral("Neispravna veličina kontrole"));
    const double x = coordinate(property(QStringLiteral("X")));
    const double y = coordinate(property(QStringLiteral("Y")));
    const double width = coordinate(size.array()->items[0]);
    const double height = coordinate(size.array()->items[1]);
    map.insert(QStringLiteral("bounds"), QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y},
                                                     {QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
    map.insert(QStringLiteral("x"), x);
    map.insert(QStringLiteral("y"), y);
    map.insert(QStringLiteral("size"), QVariantList{width, height});
    // Each name goes out in lower case. COLOR and FONT are not set by the constructor, and
    // property gives nil for a missing one, so it is sent as null.
    for (const char* name : {"CAPTION", "ENABLED", "VISIBLE", "ACTIVE", "COLOR", "FONT"}) {
        const QString upper = QString::fromLatin1(name);
        map.insert(upper.toLower(), jsonOf(property(upper)));
    }
    return map;
}

QVariantMap ZuvControl::snapshotData()
{
    return snapshot();
}

// ---- the array table

ZuvArrayControl::ZuvArrayControl(ZuvUIRuntime& owner, std::shared_ptr<ZuvControl> parent, ZuvValue y, ZuvValue x,
                                 ZuvValue size, ZuvArray data, ZuvArray fields, ZuvArray titles, ZuvArray expressions)
    : ZuvControl(owner, QStringLiteral("table"), std::move(parent), std::move(y), std::move(x), std::move(size))
    , m_data(std::move(data))
    , m_fields(std::move(fields))
    , m_titles(std::move(titles))
    , m_expressions(std::move(expressions))
    , m_selectedRow(m_data->items.empty() ? 0 : 1)
{
    putProperty(QStringLiteral("READONLY"), true);
    putProperty(QStringLiteral("ITEMSELECTED"), ZuvValue());
    putProperty(QStringLiteral("ITEMMARKED"), ZuvValue());
    putProperty(QStringLiteral("ITEMREMOVE"), ZuvValue());
    putProperty(QStringLiteral("DROPZONE"), false);
    putProperty(QStringLiteral("DRAGDROP"), ZuvValue());
}

// A nil row becomes 0 and fails the range test like any other wrong number, so the selection is
// kept. An empty table has no valid row and always throws.
void ZuvArrayControl::go(const ZuvValue& row)
{
    const std::int64_t n = zuvInteger(row.isNil() ? ZuvValue(0) : row);
    if (n < 1 || n > rowCount())
        throw ZuvError::argument(QStringLiteral("Red Xbp_ATable van opsega"));
    m_selectedRow = n;
}

ZuvValue ZuvArrayControl::getProperty(const QString& name)
{
    const QString upper = name.toUpper();
    // OBROWSE gives the table itself, so programs that go through the inner browser object end up
    // at the same methods.
    if (upper == QLatin1String("OBROWSE"))
        return ZuvValue(std::static_pointer_cast<ZuvObject>(shared_from_this()));
    // Gives the array the table shows, not a copy, so changes made through it appear in the next
    // snapshotData.
    if (upper == QLatin1String("ADATA"))
        return ZuvValue(m_data);
    if (upper == QLatin1String("NRECNO"))
        return zuvInt(m_selectedRow);
    return ZuvControl::getProperty(name);
}

ZuvValue ZuvArrayControl::call(const QString& name, const ZuvList& arguments)
{
    const QString upper = name.toUpper();
    // Refreshing needs no work because snapshotData reads the rows anew each time.
    if (upper == QLatin1String("REFRESH") || upper == QLatin1String("REFRESHALL"))
        return {};
    if (upper == QLatin1String("GOTO")) {
        go(nilOr(arguments, 0));
        return {};
    }
    if (upper == QLatin1String("GET")) {
        const QString field = zuvDialogText(nilOr(arguments, 0)).toUpper();
        std::optional<size_t> column;
        // Finds the column by the first item of each field definition, ignoring case; the first
        // match wins. An unknown name throws before the row is looked at, so it is an error even
        // in an empty table.
        for (size_t i = 0; i < m_fields->items.size(); ++i) {
            const ZuvValue& definition = m_fields->items[i];
            if (definition.isArray() && !definition.array()->items.empty() && definition.array()->items[0].isText()
                && definition.array()->items[0].text().toUpper() == field) {
                column = i;
                break;
            }
        }
        if (!column)
            throw ZuvError(QStringLiteral("Nepoznato polje Xbp_ATable"));
        // The row is the third argument; the second is not read. Get('NAZIV', NIL, 2) reads
        // items[1] of the data, and without a row the selected one is used. A row outside the
        // table, including selection 0, gives nil and no error.
        const ZuvValue rowArgument = nilOr(arguments, 2);
        const std::int64_t row = rowArgument.isNil() ? m_selectedRow : zuvInteger(rowArgument);
        if (row < 1 || row > rowCount())
            return {};
        const ZuvValue& data = m_data->items[static_cast<size_t>(row - 1)];
        if (!data.isArray() || data.array()->items.size() <= *column)
            return {};
        return data.array()->items[*column];
    }
    if (upper == QLatin1String("DESTROY") || upper == QLatin1String("_DESTROY")) {
        // A table is only hidden: this branch returns before the base method, which would also set
        // CLOSED.
        putProperty(QStringLiteral("VISIBLE"), false);
        return {};
    }
    return ZuvControl::call(name, arguments);
}

// Makes the display texts of one row. The cells become variables named after their fields in a
// frame of their own, so an expression for one column can use the other columns of the row. All
// variables are set before the first expression runs.
QStringList ZuvArrayControl::cellTexts(const ZuvArray& row)
{
    ZuvRuntime& rt = m_owner->runtime();
    auto frame = std::make_shared<ZuvFrame>();
    const size_t columns = m_fields->items.size();
    for (size_t i = 0; i < columns; ++i) {
        // The field name is read without a check here; ZuvTableFactory::call has tested the form
        // of each definition before building the table.
        const QString field = m_fields->items[i].array()->items[0].text().toUpper();
        frame->vars[field] = i < row->items.size() ? row->items[i] : ZuvValue();
    }
    rt.context().pushFrame(frame);
    QStringList texts;
    try {
        for (size_t i = 0; i < columns; ++i) {
            ZuvValue value;
            // A missing, blank or non-text expression means the raw cell is shown, so an empty
            // expression list shows every column as it is.
            const ZuvValue expression = i < m_expressions->items.size() ? m_expressions->items[i] : ZuvValue();
            if (expression.isText() && !expression.text().trimmed().isEmpty())
                value = rt.expression(expression.text());
            else
                value = i < row->items.size() ? row->items[i] : ZuvValue();
            texts.append(zuvTrimRight(value.isText() ? value.text() : zuvDialogText(value)));
        }
    } catch (...) {
        // The frame must come off on the error path too, or later code would go on looking up
        // names among the cells of this row.
        rt.context().popFrame();
        throw;
    }
    rt.context().popFrame();
    return texts;
}

QVariantMap ZuvArrayControl::snapshotData()
{
    QVariantMap map = snapshot();
    QVariantList columns;
    for (const ZuvValue& title : m_titles->items)
        columns.append(zuvDialogText(title));
    map.insert(QStringLiteral("columns"), columns);
    QVariantList rows;
    for (const ZuvValue& row : m_data->items) {
        // Tested again although the factory checked it, because the program shares the array and
        // may have changed rows since.
        if (!row.isArray())
            throw ZuvError(QStringLiteral("Neispravna Xbp_ATable struktura"));
        rows.append(QVariant(cellTexts(row.array())));
    }
    map.insert(QStringLiteral("rows"), rows);
    // The program may have emptied its array after a row was selected, so an empty table reports 0
    // whatever m_selectedRow holds.
    map.insert(QStringLiteral("selected_row"), static_cast<qlonglong>(m_data->items.empty() ? 0 : m_selectedRow));
    map.insert(QStringLiteral("allow_remove"), !property(QStringLiteral("ITEMREMOVE")).isNil());
    return map;
}

// ---- the table factory

ZuvValue ZuvTableFactory::getProperty(const QString&)
{
    throw ZuvError(QStringLiteral("Xbp_ATable factory nema svojstva"));
}

void ZuvTableFactory::setProperty(const QString&, const ZuvValue&)
{
    // The factory has no state a program could set; refused like a read.
    throw ZuvError(QStringLiteral("Xbp_ATable factory nema svojstva"));
}

// Checks all arguments before building, so a refused call adds nothing to the run. By position
// they are parent, y, x, height, width, data, one that is not read, titles, fields and
// expressions.
ZuvValue ZuvTableFactory::call(const QString& name, const ZuvList& arguments)
{
    if (name.toUpper() != QLatin1String("NEW") || arguments.size() < 10)
        throw ZuvError(QStringLiteral("Neispravna Xbp_ATable konstrukcija"));
    if (!m_owner->isOwn(arguments[0]))
        throw ZuvError(QStringLiteral("Nepoznat roditelj tabele"));
    const auto bad = [] { return ZuvError(QStringLiteral("Neispravna Xbp_ATable struktura")); };
    const ZuvValue& data = arguments[5];
    const ZuvValue& titles = arguments[7];
    const ZuvValue& fields = arguments[8];
    // 10000 rows are still accepted, 10001 are not; columns may number 1 to 64, with one title for
    // each. The array tests come first because the lines below look inside these values.
    if (!data.isArray() || data.array()->items.size() > 10000 || !titles.isArray() || !fields.isArray())
        throw bad();
    const size_t columns = fields.array()->items.size();
    if (columns == 0 || columns > 64 || titles.array()->items.size() != columns)
        throw bad();
    for (const ZuvValue& title : titles.array()->items)
        if (!title.isText())
            throw bad();
    for (const ZuvValue& definition : fields.array()->items)
        if (!definition.isArray() || definition.array()->items.empty() || !definition.array()->items[0].isText())
            throw bad();
    // Rows may be longer than the field list, and the extra cells are not shown; a shorter row is
    // refused.
    for (const ZuvValue& row : data.array()->items)
        if (!row.isArray() || row.array()->items.size() < columns)
            throw bad();
    const ZuvValue& expressions = arguments[9];
    if (!expressions.isNil() && !expressions.isArray())
        throw bad();
    auto table = std::make_shared<ZuvArrayControl>(
        *m_owner, m_owner->own(arguments[0]), arguments[1], arguments[2],
        ZuvValue(zuvNewArray({arguments[4], arguments[3]})), data.array(), fields.array(), titles.array(),
        expressions.isArray() ? expressions.array() : zuvNewArray());
    // The table took its id from the length of the control list, and adding it here makes that id
    // its place in the list.
    m_owner->add(table);
    return ZuvValue(std::static_pointer_cast<ZuvObject>(table));
}

} // namespace zuv
