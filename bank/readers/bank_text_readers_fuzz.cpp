// A bank statement file in text or XML form (generic, Addiko and Intesa), decoded as a companion
// file is; both readers take every input, each refusing what is not its own.

#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (zuv::BankStatement (*read)(const QString&) : {&zuv::BankTxtReader::read, &zuv::BankXmlReader::read}) {
        zuv::fuzz::expectRefusalsOnly([&] {
            const zuv::BankStatement statement = read(zuv::decodeBankText(zuv::fuzz::bytesOf(data, size)));
            statement.validateArithmetic();
            (void)statement.digest();
        });
    }
    return 0;
}
