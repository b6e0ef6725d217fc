#pragma once

#include "platform/pdf/zuv_pdf_engine.h"
#include "bank/readers/bank_statement.h"

#include <atomic>
#include <functional>

namespace zuv {

struct BankOcrOptions
{
    // Checked before every page and every cell; when set, the reading ends with BankCancelled.
    const std::atomic_bool* cancel = nullptr;
    // How long one OCR process may take for one cell.
    int cellTimeoutMs = 30'000;
    // Called with the complete statement before it is validated.
    std::function<void(const BankStatement&)> onParsed;
    ZuvPdfEngineOptions engine;
};

// The image-only landscape Intesa statement, read cell by cell through the local OCR program
// (Tesseract). One OCR process at a time; its temporary folder lives for one reading only.
class BankIntesaOcr
{
public:
    BankIntesaOcr() = delete;

    static BankStatement read(const ZuvPdfEngine& document, const BankOcrOptions& options = {});
    // The pixel rows of the table's horizontal rules from `start` (a fraction of the height) down,
    // top to bottom. `pixels` holds width × height pixels of 4 bytes (blue, green, red, alpha).
    static QList<int> tableLines(const uchar* pixels, int width, int height, double start);
    // A 32-bit top-down BMP of the columns x0..x1 and rows y0..y1 (ends excluded).
    static QByteArray cropBmp(const uchar* pixels, int width, int height, int x0, int y0, int x1, int y1);
    // The OCR program: the first existing file of NVX_TESSERACT_EXE, C:/Tesseract-OCR/tesseract.exe
    // and <ProgramFiles>/Tesseract-OCR/tesseract.exe, else "tesseract" on the search path. Only this
    // machine's configuration chooses it, never a document.
    static QString executable();
};

// Opens the PDF (30 MB at most) and reads it with BankIntesaOcr.
BankStatement readImageBankPdf(const QString& path, const BankOcrOptions& options = {});

} // namespace zuv
