#pragma once

// The scanner's text recognition without the screen: who may use it, the server addresses a page
// is tried at, the notices a page gets in place of its text, the conversion between Serbian
// Latin and Cyrillic, and the .doc (HTML in UTF-8) a recognised document is saved as.

#include <QString>
#include <QStringList>

namespace zuv {

// Users 00000 to 00009 (the id, trimmed, a whole number under 10) recognise text; no one else.
bool alatiInternalUser(const QString& userId);

// Trimmed, without trailing "/".
QString alatiTrimRightSlash(const QString& text);
// The recognition routes tried for a server, in order, without repeats: "/utility/ocr/recognize-file",
// "/api/utility/ocr/recognize-file", and, for a base ending in "/utility", "/ocr/recognize-file".
QStringList alatiOcrApiFileUrls(const QString& serverUrl);

// The language the server reads a page in: "srp" (Cyrillic) or "srp_latn" (Latin).
QString alatiOcrLanguage(bool cyrillicSource);

// What stands for a page that gives no text.
inline const QString kAlatiOcrEmptyPage = QStringLiteral("[OCR nije pronašao tekst na ovoj strani]");
QString alatiOcrMissingPicture(int page, const QString& path);
QString alatiOcrNoServer();
QString alatiOcrServerReason(int page, const QString& reason);
QString alatiOcrAllFailed(int page, const QStringList& failures);

// Serbian Cyrillic to Latin letter by letter ("Љ" is "Lj"); everything else unchanged.
QString alatiCyrillicToLatin(const QString& text);
// Serbian Latin to Cyrillic: the digraphs DŽ/Dž/dž, LJ/Lj/lj, NJ/Nj/nj first, then single letters;
// Q, W, X, Y and every other character unchanged.
QString alatiLatinToCyrillic(const QString& text);

// The .doc of the pages: HTML in UTF-8, one page-breaking block per page, texts escaped.
QString alatiOcrHtmlDoc(const QStringList& pages);
// The page texts back from such a file (for its preview): the blocks' texts, unescaped.
QStringList alatiOcrHtmlDocPages(const QString& html);

} // namespace zuv
