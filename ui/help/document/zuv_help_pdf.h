#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QByteArray>
#include <QStringList>

namespace zuv {

// A rich document drawn as an A4 PDF on the workstation, without the server: headings, lists,
// indents, tables, PNG pictures with their side texts, page breaks, a page header and the page
// numbers. Fonts are the Windows files when present, else the packaged DejaVu faces, embedded.
namespace ZuvHelpPdf {

struct Options
{
    QStringList header;
    QStringList recipientHeader;
    bool headerBold = false;
    QStringList footer;
    bool showTitle = true;
};

// `document` is {"title": text, "delta": operations}. A malformed table fails with its
// ZuvHelpFormatError, a picture that is not an embedded PNG with "Slika nije ugrađena u temu.".
// Runs wherever the caller runs it (no widgets), so the screens call it off the UI thread.
QByteArray build(const ZuvDocValue& document, const Options& options = {});

// The characters per line and the 20-line chunks of a side text in a column `width` points wide.
int sideTextLineLength(double width);
QStringList sideTextChunks(const QString& text, double width);

} // namespace ZuvHelpPdf

} // namespace zuv
