#pragma once

// The AOP rows of one snapshot with the AOP.INI mapping between AOP numbers and the columns of the
// state forms: the control rules are checked and the state XML documents made over them. One
// object serves one action; it reads no file and talks to no server, the caller saves.
//
//   ZuvAopFormats formats(rows, snapshot.configs.mapping);
//   formats.initialize();                                   // parses the mapping
//   QList<AopRuleResult> failed = formats.check(controlText);
//   auto documents = formats.exportXml("2026");             // {"BS_2026.XML", "<?xml ..."}, ...

#include "legacy/interpreter/zuv_number.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace zuv::aop {

// An AOP reference that matches no position: the number alone, or form, ":" and number.
class MissingAop : public std::exception
{
public:
    explicit MissingAop(QString reference)
        : m_reference(std::move(reference))
        , m_utf8(m_reference.toStdString())
    {}
    const QString& reference() const { return m_reference; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_reference;
    std::string m_utf8;
};

// One line "BS:0001-0999 -> {'1$:-', '2$.-', '3$%-'}" of AOP.INI.
struct AopMap
{
    QString form;
    QString first;
    QString last;
    QStringList columns;
};

// One reported control rule, its fields in the order the report prints them.
struct AopRuleResult
{
    QString pravilo;
    QString status;
    QString uslov;
    QString komentar;
    QString napomena;
    QString rezultat;

    static QStringList keys();
    QStringList values() const;
};

class ZuvAopFormats
{
public:
    ZuvAopFormats(const QJsonArray& rows, QString mapping);
    ~ZuvAopFormats();
    ZuvAopFormats(const ZuvAopFormats&) = delete;
    ZuvAopFormats& operator=(const ZuvAopFormats&) = delete;

    // ZuvError "Neispravno AOP.INI mapiranje u redu N" (with the interpreter's text after ": " when
    // the group's expression failed) or "AOP.INI nema definisana mapiranja".
    void initialize();
    const std::vector<AopMap>& mappings() const { return m_mappings; }
    // The rows whose tip is "*", in row order.
    const std::vector<QJsonObject>& positions() const { return m_positions; }
    const AopMap* mapping(const QString& form, const QString& number) const;

    // The summed value of an AOP reference of a control rule; MissingAop or ZuvError.
    ZuvNumber value(const QString& first, const std::optional<QString>& last, const QString& column) const;
    // One side of a rule with every AOP reference replaced by its value.
    QString convert(const QString& side) const;
    // Whether a comparison chain of a rule holds.
    bool test(const QString& text);
    // The failed, skipped and erroneous rules of a control file, in file order.
    QList<AopRuleResult> check(const QString& control);
    // The state form documents, keyed by file name, in the order of the form rows.
    std::vector<std::pair<QString, QString>> exportXml(const QString& year) const;
    static QString xml(const QString& text);

    ZuvRuntime& runtime() { return m_rt; }

private:
    std::vector<QJsonObject> m_rows;
    std::vector<QJsonObject> m_positions;
    QString m_mappingText;
    std::vector<AopMap> m_mappings;
    ZuvRuntime m_rt;
};

} // namespace zuv::aop
