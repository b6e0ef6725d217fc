#pragma once

#include "platform/app_error.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace zuv {

class ZuvDecimal;

// A refusal of the invoice generator: one Serbian sentence naming the rule, shown to the legacy
// program as "XML nije pripremljen: " and the sentence.
class ZuvInvoiceFormatError : public AppError
{
public:
    using AppError::AppError;
};

[[noreturn]] inline void refuseInvoice(const QString& message)
{
    throw ZuvInvoiceFormatError(message);
}

// One typed value of a preparation request: nil, text, bool, number (kept as its decimal text),
// the legacy empty date, a date (yyyy-mm-dd) or an array of such values. Immutable; arrays share
// their elements.
class ZuvInvoiceValue
{
public:
    enum class Kind { Nil, Text, Bool, Number, EmptyDate, Date, Array };

    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxArray = 100000;

    ZuvInvoiceValue() = default; // nil

    static ZuvInvoiceValue text(const QString& text);
    static ZuvInvoiceValue number(const QString& decimalText); // the text must be a valid number
    static ZuvInvoiceValue boolean(bool value);
    static ZuvInvoiceValue date(const QString& isoDate);
    static ZuvInvoiceValue emptyDate();
    static ZuvInvoiceValue array(QList<ZuvInvoiceValue> items);

    // Fails with "Neispravan podatak eRačuna" or "Nepodržan tip podatka eRačuna".
    static ZuvInvoiceValue decode(const QJsonValue& json, int depth = 0);
    QJsonObject toJson() const;

    Kind kind() const { return m_kind; }
    bool isNil() const { return m_kind == Kind::Nil; }
    bool isText() const { return m_kind == Kind::Text; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isDate() const { return m_kind == Kind::Date; }
    bool isEmptyDate() const { return m_kind == Kind::EmptyDate; }
    bool isArray() const { return m_kind == Kind::Array; }

    // The text of a text, the decimal text of a number, the yyyy-mm-dd of a date; else empty.
    const QString& string() const { return m_text; }
    bool boolValue() const { return m_bool; }
    ZuvDecimal decimal() const; // of a number
    const QList<ZuvInvoiceValue>& items() const; // of an array; empty otherwise
    qsizetype size() const { return items().size(); }
    const ZuvInvoiceValue& at(qsizetype index) const; // nil beyond the end

    // Same kind and same content; numbers by value (1.0 and 1 are the same).
    bool sameAs(const ZuvInvoiceValue& other) const;

private:
    Kind m_kind = Kind::Nil;
    bool m_bool = false;
    QString m_text;
    std::shared_ptr<const QList<ZuvInvoiceValue>> m_items;
};

// The checked, immutable preparation request ("invoice_generate", "zuv.invoice.prepare/1").
class ZuvInvoicePayload
{
public:
    // Fails with the request's format errors; no partial payload exists.
    static ZuvInvoicePayload fromJson(const QJsonObject& request);

    const QString& service() const { return m_service; }
    const QString& target() const { return m_target; }
    const QList<QString>& fieldNames() const { return m_fieldOrder; }

    // A missing field reads as nil.
    const ZuvInvoiceValue& field(const QString& name) const;
    bool hasField(const QString& name) const { return m_fields.contains(name); }
    const ZuvInvoiceValue& preparation(const QString& name) const;

    // "Očekivan broj: NAME" / "Očekivan tekst: NAME" unless the field holds that kind.
    QString number(const QString& name) const;
    ZuvDecimal decimal(const QString& name) const;
    QString text(const QString& name) const;

private:
    QString m_service;
    QString m_target;
    QList<QString> m_fieldOrder;
    QHash<QString, ZuvInvoiceValue> m_fields;
    QHash<QString, ZuvInvoiceValue> m_preparation;
};

// Reads of a cell by the generator's rule: a text trimmed, anything else empty.
QString invoiceCellText(const ZuvInvoiceValue& value);
bool isBlank(const QString& text);

} // namespace zuv
