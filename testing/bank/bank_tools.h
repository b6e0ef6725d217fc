#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

namespace zuv::test {

// What an outside checking program (python3, iconv, xmllint, qpdf …) gave.
struct BankToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with the arguments (no shell) and the input on its standard input; 60 s at most.
BankToolRun runBankTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});
// The message of the BankFormatError the call throws, or "<no error>".
QString bankFormatError(const std::function<void()>& call);

// Writes the bytes to a new file at the path; false when it cannot.
bool writeBankFile(const QString& path, const QByteArray& bytes);

// Runs a Python 3 script given as text with the arguments.
BankToolRun runBankPython(const QString& script, const QStringList& arguments = {}, const QByteArray& input = {});

} // namespace zuv::test

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
