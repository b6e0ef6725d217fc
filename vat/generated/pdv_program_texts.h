#pragma once

// The expression texts of the legacy VAT programs as the key list holds them, for the tests of
// the generated code: in source order, an IO statement's value (an FN statement split at ";"),
// a CMD statement whole or its condition, "name = x" read as "name := x", as the interpreter
// does. And the texts no run of a program can reach: those that stand only under a condition
// that is false by its text (".F.", ".F. .and. ...") before its ELSE, or after a CMD program's
// final RETURN.

#include <QString>
#include <QStringList>

namespace zuv {

QStringList pdvIoExpressions(const QString& text);
QStringList pdvCmdExpressions(const QString& text);

// The texts of program `name` (".IO" or ".CMD") that can never run, each once, in source order.
QStringList pdvNeverRunExpressions(const QString& name, const QString& text);

} // namespace zuv
