#pragma once

// How an IO script is read: its statement lines and the statement each tag names. The IO
// interpreter and the translator of the native IO programs read a script by these alone, so that
// both take the same lines for the same statements.

#include <QString>

#include <cstdint>
#include <vector>

namespace zuv {

// The statements of the IO interpreter, by their tag; Unknown for a tag it has no statement of.
enum class ZuvIoTag : std::uint8_t {
    Fn, If, Else, EndIf, For, Do, Next, EndDo, Loop, Exit, Return, Stop, Status, Monitor, CallIzv, OpenBase, CloseBase,
    AddRec, Repl, Zap, Index, Order, DbfName, Print, Eject, PrintYx, IzvStart, IzvEnd, Unknown
};

// One statement of a script: its tag in upper case, the line it starts on (from 1) and its value,
// its continuations joined, trailing blanks and one ';' cut; null when the line has no "=".
struct ZuvIoStatement
{
    QString tag;
    int line = 0;
    QString value;
};

// The statements of a script. Line ends may be CRLF; a line beginning with "=" (not "==")
// continues the value before it ("IO nastavak bez naredbe" before the first statement); every
// other line is no statement.
std::vector<ZuvIoStatement> zuvIoStatements(const QString& text);

// The statement a tag (in upper case, as zuvIoStatements gives it) names.
ZuvIoTag zuvIoTag(const QString& tag);

} // namespace zuv
