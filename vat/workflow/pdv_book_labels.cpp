/*
 * Supplies one fixed table of VAT book codes with their Serbian titles, built once and shared by
 * reference with each caller.
 */
#include "vat/workflow/pdv_book_labels.h"

namespace zuv {

const std::vector<std::pair<QString, QString>>& pdvBookLabels()
{
    // Built on the first call, thread-safely, and kept until the program ends, so a caller may
    // hold on to the reference. A vector of pairs keeps the order written here, which a hash would
    // not; finding a code takes a scan, and nothing checks that the codes are unique.
    static const std::vector<std::pair<QString, QString>> labels{
        {QStringLiteral("UR"), QStringLiteral("Knjiga ulaznih računa")},
        {QStringLiteral("U0"), QStringLiteral("Ulazni računi bez prava na odbitak")},
        {QStringLiteral("DA"), QStringLiteral("Knjiga datih avansa")},
        {QStringLiteral("IR"), QStringLiteral("Knjiga izlaznih računa")},
        {QStringLiteral("PA"), QStringLiteral("Knjiga primljenih avansa")},
        {QStringLiteral("IO"), QStringLiteral("Interni obračun PDV-a")},
        {QStringLiteral("UV"), QStringLiteral("Knjiga ulaznih računa — uvoz")},
        {QStringLiteral("IZ"), QStringLiteral("Knjiga izlaznih računa — izvoz")},
        {QStringLiteral("MP"), QStringLiteral("Knjiga maloprodaje")},
        {QStringLiteral("PO"), QStringLiteral("Nabavke od poljoprivrednika")},
        {QStringLiteral("SD"), QStringLiteral("Povraćaj robe dobavljačima")},
        {QStringLiteral("SK"), QStringLiteral("Povraćaj robe od kupaca")},
        {QStringLiteral("TT"), QStringLiteral("Korekcije totala POPDV obrasca")},
        {QStringLiteral("XX"), QStringLiteral("Stavke van osnovnih knjiga")},
    };
    return labels;
}

} // namespace zuv
