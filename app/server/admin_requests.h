#pragma once

#include <QString>

namespace zuv::server {

// What adminDeleteFirmWebData removes of one business year.
struct FirmWebDataDeletion
{
    bool clearYearDatabase = false; // every row of the year's database
    bool erac = false;              // e-invoices
    bool zeva = false;              // e-dispatch notes
    bool fisk = false;              // received fiscal receipts
};

// What adminDeleteBusinessYearData removes; deleteBusinessYear drops the year itself.
struct BusinessYearDeletion
{
    bool allData = false;
    bool deleteBusinessYear = false;
    bool dictionaries = false; // code lists
    bool zeva = false;
    bool erac = false;
    bool financial = false;
    bool goods = false;
    bool pcCash = false; // point of sale
};

// The register look-up: any of the three; blanks around a value are trimmed unless
// preserveSourceValues (a value of blanks only is never sent).
struct NbsCompanyQuery
{
    QString racun;
    QString maticniBroj;
    QString pib;
    bool preserveSourceValues = false;
};

} // namespace zuv::server
