#pragma once

#include "testing/bank/bank_pdf_samples.h"

#include <functional>

namespace zuv::test {

// A PDF file put together object by object, with its cross-reference table; objects are numbered
// from 1 in the order they are reserved or added.
class BankPdfFile
{
public:
    int reserve();
    void set(int number, const QByteArray& body) { m_bodies[number - 1] = body; }
    int add(const QByteArray& body);
    int addStream(const QByteArray& dictionary, const QByteArray& data);
    QByteArray save(int catalog) const;

private:
    QList<QByteArray> m_bodies;
};

// The fonts of a hand-written PDF whose text layer the engine cannot always map back to letters.
enum class BankGlyphFont {
    Helvetica,          // the standard Type1 Helvetica, WinAnsi: every letter maps
    UnmappedArial,      // Type0 "Arial", Identity-H, not embedded, no ToUnicode: codes of the glyph table
    UnmappedArialBold,  // the same, named "Arial,Bold"
    EmbeddedArial,      // the same codes, with a TrueType face embedded under the name "Arial"
    MappedArial,        // the same codes, with a ToUnicode map
};

// The code that the Intesa statement's unmapped "Arial" draws a letter with (3 to 97 for the
// printable ASCII letters, then the table of Serbian ones); a letter from U+E000 on stands for the
// raw code letter − U+E000, so a test can draw a code outside the table.
uint bankUnmappedArialCode(QChar letter);

// The pages drawn as bankSamplePdf draws them (each text centred in its region, Helvetica widths),
// but written by hand so that each text can be given one of the fonts above. The texts with Serbian
// letters outside WinAnsi need one of the Arial fonts.
// With `throughForm`, each page draws its content through one form XObject that holds the fonts
// in its own resources, as some PDF writers do.
QByteArray bankGlyphPdf(const QList<BankSamplePdfPage>& pages,
                        const std::function<BankGlyphFont(const BankSamplePdfText&)>& fontOf, bool throughForm = false);

// The landscape Intesa statement (bankSampleIntesa) as the bank draws it: the texts with digits
// (the header band's markers, account, amounts) in an "Arial" that maps, every other text in the
// unmapped "Arial", and on the first page the "Matični broj:" and "broj računa" labels that
// confirm the font's map, where no field of the layout is read.
QByteArray bankSampleIntesaUnmappedPdf(const QList<BankSamplePdfPage>& landscape);

} // namespace zuv::test
