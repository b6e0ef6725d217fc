#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zuv {

// IBM code page 852, the text encoding of legacy DBF tables and files. Both directions are
// byte-for-byte reversible for every text that encode852 accepts.
char16_t cp852ToUnicode(quint8 byte);
QString decode852(QByteArrayView bytes);

// Appends the bytes of text to out. A character the code page lacks leaves out as it was, names
// the character (a surrogate pair as one) in missing and gives false; nothing is replaced.
bool tryEncode852(QStringView text, QByteArray& out, QString* missing = nullptr);

// Writes the first max bytes of the text's encoding to dst (the rest of dst is left alone) and
// checks the whole text; returns the number of bytes written, or -1 with missing named as above.
qsizetype encode852Into(QStringView text, char* dst, qsizetype max, QString* missing = nullptr);

// Fails with ZuvError "Znak nije podržan u CP852: " and the character.
QByteArray encode852(QStringView text);

} // namespace zuv
