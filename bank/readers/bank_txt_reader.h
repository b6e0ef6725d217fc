#pragma once

#include "bank/readers/bank_statement.h"

namespace zuv {

// The fixed-column TXT statement of OTP banka (records H, M and T), already decoded. Returns the
// validated statement ("txt-otp-hmt-1") or fails with BankFormatError; never half a statement.
class BankTxtReader
{
public:
    BankTxtReader() = delete;
    static BankStatement read(const QString& text);
};

} // namespace zuv
