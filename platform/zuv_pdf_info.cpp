/*
 * Adds a title and an author to a finished PDF by editing its bytes in place. It goes from the
 * trailer to the information dictionary, writes the entries there, then corrects the
 * cross-reference table and the startxref number by the net growth. The edit comes first, because
 * the corrections need its size.
 */
#include "platform/zuv_pdf_info.h"

#include <QByteArrayList>

namespace zuv {

QByteArray zuvPdfWithInfo(QByteArray pdf, const QString& title, const QString& author)
{
    // UTF-16BE as a hex string behind its byte order mark, so "A" gives <FEFF0041> and no
    // character needs escaping.
    auto literal = [](const QString& text) {
        QByteArray out = "<FEFF";
        for (const QChar c : text)
            out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
        return out + ">";
    };
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const qsizetype infoRef = pdf.indexOf("/Info ", trailer);
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    if (trailer < 0 || infoRef < 0 || xref < 0)
        return pdf;
    const int infoObject = pdf.mid(infoRef + 6, 12).split(' ').value(0).toInt();
    const qsizetype object = pdf.indexOf("\n" + QByteArray::number(infoObject) + " 0 obj");
    const qsizetype open = object < 0 ? -1 : pdf.indexOf("<<", object);
    if (open < 0 || open > xref)
        return pdf;
    // An empty title Qt wrote is replaced by the document's.
    QByteArray entries = "\n/Author " + literal(author);
    const qsizetype titleAt = pdf.indexOf("/Title ", open);
    qsizetype at = open + 2;
    qsizetype removed = 0;
    const qsizetype close = pdf.indexOf(">>", open);
    if (titleAt > 0 && titleAt < close) {
        qsizetype end = titleAt + 7;
        const char first = pdf[end];
        const char closing = first == '<' ? '>' : ')';
        end = pdf.indexOf(closing, end + 1) + 1;
        removed = end - titleAt;
        pdf.remove(titleAt, removed);
        pdf.insert(titleAt, "/Title " + literal(title));
        // Leaves the net shrinkage, negative when the new title is longer: "/Title ()" is 9 bytes
        // and "/Title <FEFF0041>" 17, so removed is -8 and shift grows by 8.
        removed -= 7 + literal(title).size();
        at = open + 2;
    } else {
        entries.prepend("\n/Title " + literal(title));
    }
    pdf.insert(at, entries);
    const qsizetype shift = entries.size() - removed;
    const qsizetype moved = open;
    // The cross-reference table: "0 N" and then one line of 20 bytes an object.
    qsizetype line = pdf.indexOf("\nxref\n", moved) + 6;
    const qsizetype header = pdf.indexOf('\n', line);
    const int count = pdf.mid(line, header - line).split(' ').value(1).toInt();
    line = header + 1;
    for (int i = 0; i < count; ++i, line += 20) {
        const qint64 offset = pdf.mid(line, 10).toLongLong();
        // Objects up to the dictionary stay put. Generation 65535 marks the head of the free list,
        // which holds no byte offset.
        if (offset > moved && pdf.mid(line + 11, 5) != "65535")
            pdf.replace(line, 10, QByteArray::number(offset + shift).rightJustified(10, '0'));
    }
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    const qsizetype numberEnd = pdf.indexOf('\n', start + 10);
    const qint64 xrefOffset = pdf.mid(start + 10, numberEnd - start - 10).toLongLong();
    // The table lies behind the dictionary, so it moved by the same shift.
    pdf.replace(start + 10, numberEnd - start - 10, QByteArray::number(xrefOffset + shift));
    return pdf;
}

} // namespace zuv
