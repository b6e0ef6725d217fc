#pragma once

// The title and author of a PDF written by a writer that offers no author (Qt's, the program's own):
// the entries are put into the information dictionary it wrote, an empty title it wrote replaced,
// and every byte offset behind them moved on. A document without that dictionary comes back as it is.

#include <QByteArray>
#include <QString>

namespace zuv {

QByteArray zuvPdfWithInfo(QByteArray pdf, const QString& title, const QString& author);

} // namespace zuv
