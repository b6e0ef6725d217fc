#pragma once

#include "platform/app_error.h"
#include "platform/zuv_ordered_json.h"

#include <QByteArray>
#include <QString>

namespace zuv {

// A statement file that cannot be read: the message is the Serbian text the caller shows unchanged.
class BankFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A reading stopped from outside (the caller's cancel flag).
class BankCancelled : public AppError
{
public:
    BankCancelled() : AppError(QStringLiteral("Čitanje izvoda je prekinuto.")) {}
};

// A document value of the wrong type where a reader always writes the right one (a programming or
// storage fault, not a bad file).
class BankTypeError : public AppError
{
public:
    using AppError::AppError;
};

using BankValue = ZuvJsonValue;
using BankMap = ZuvJsonMap;
using BankList = ZuvJsonList;
using BankMapEntry = ZuvJsonMapEntry;

// Compact JSON in UTF-8, keys in map order, texts escaped as Python's json.dumps with
// ensure_ascii=False escapes them (the statement digest depends on it).
inline QByteArray bankJson(const BankValue& value) { return zuvCompactJson(value); }
inline QByteArray bankJson(const BankMap& map) { return zuvCompactJson(map); }

// Reads JSON back with its key order and its integers; anything malformed fails with
// BankFormatError.
BankValue parseBankJson(const QByteArray& json);

} // namespace zuv
