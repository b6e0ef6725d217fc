#pragma once

#include "bank/readers/bank_statement.h"

namespace zuv {

// XML statements in three dialects, told apart by the root: the Intesa export ("stmtrslist" or
// "stmtrs"), the Addiko export (a child `Izvrseni`) and the generic `Izvod` /
// `TransakcioniRacunPrivredaIzvod`. The text is already decoded. The statement is not validated
// here: callers run validateArithmetic. A DOCTYPE or ENTITY declaration is refused before parsing.
class BankXmlReader
{
public:
    BankXmlReader() = delete;
    static BankStatement read(const QString& text);
};

} // namespace zuv
