#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QVariantMap>
#include <map>
#include <memory>

namespace zuv {

class ZuvUIRuntime;

// One control of a legacy dialog (the dialog window itself too): a legacy object the program keeps
// in variables, with upper-case properties, an optional binding to a variable and the value the
// client edits. Its id ("1", "2", ...) is its place in the run's control list and never changes.
class ZuvControl : public ZuvObject, public std::enable_shared_from_this<ZuvControl>
{
public:
    ZuvControl(ZuvUIRuntime& owner, QString kind, std::shared_ptr<ZuvControl> parent, ZuvValue y, ZuvValue x,
               ZuvValue size, QString caption = {});
    ~ZuvControl() override;

    ZuvUIRuntime* owner() const { return m_owner; }
    const QString& kind() const { return m_kind; }
    const QString& id() const { return m_id; }
    const std::shared_ptr<ZuvControl>& parent() const { return m_parent; }
    const ZuvValue& value() const { return m_value; }
    bool dateFlag() const { return m_dateFlag; }
    bool bound() const { return m_reference != nullptr; }
    ZuvValue validation;

    bool hasProperty(const QString& upperName) const { return m_properties.count(upperName) != 0; }
    // The property, nil when the control lacks it.
    ZuvValue property(const QString& upperName) const;
    // Stores without the checks of setProperty (the dialog functions build their kinds with it).
    void putProperty(const QString& upperName, ZuvValue value) { m_properties[upperName] = std::move(value); }

    // A reference binds the control to its variable; a bound control writes every value through.
    void setValue(const ZuvValue& value);
    // The control's value made from a dialog answer.
    ZuvValue input(const QVariant& answer) const;

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override;

    // The description of the control in a dialog question.
    QVariantMap snapshot() const;
    virtual QVariantMap snapshotData();

protected:
    ZuvUIRuntime* m_owner;

private:
    QString m_kind;
    QString m_id;
    std::shared_ptr<ZuvControl> m_parent;
    std::map<QString, ZuvValue> m_properties;
    std::shared_ptr<ZuvReference> m_reference;
    ZuvValue m_value;
    bool m_dateFlag = false;
};

// The array table: rows of the program's own array, shown through column titles, field names and
// optional display expressions; the program reads the selected row back through GET and NRECNO.
class ZuvArrayControl : public ZuvControl
{
public:
    ZuvArrayControl(ZuvUIRuntime& owner, std::shared_ptr<ZuvControl> parent, ZuvValue y, ZuvValue x, ZuvValue size,
                    ZuvArray data, ZuvArray fields, ZuvArray titles, ZuvArray expressions);

    const ZuvArray& data() const { return m_data; }
    std::int64_t rowCount() const { return static_cast<std::int64_t>(m_data->items.size()); }
    std::int64_t selectedRow() const { return m_selectedRow; }
    void setSelectedRow(std::int64_t row) { m_selectedRow = row; }
    // GOTO: "Red Xbp_ATable van opsega" outside 1 .. rows.
    void go(const ZuvValue& row);

    ZuvValue getProperty(const QString& name) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QVariantMap snapshotData() override;

private:
    QStringList cellTexts(const ZuvArray& row);

    ZuvArray m_data;
    ZuvArray m_fields;
    ZuvArray m_titles;
    ZuvArray m_expressions;
    std::int64_t m_selectedRow = 0;
};

// What XBP_ATABLE gives: its method NEW makes an array table of the run.
class ZuvTableFactory : public ZuvObject
{
public:
    explicit ZuvTableFactory(ZuvUIRuntime& owner)
        : m_owner(&owner)
    {}
    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;

private:
    ZuvUIRuntime* m_owner;
};

// The text form of a legacy value as the dialogs use it: nil gives empty text.
QString zuvDialogText(const ZuvValue& value);

} // namespace zuv
