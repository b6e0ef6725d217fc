#pragma once

// The reading of a multipart/form-data body (an upload's fields and files), apart from the request
// around it so that its fuzzing harness needs no server.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace zuv::appserver::support {

// A multipart/form-data body: its text fields and its one file part.
struct MultipartForm
{
    QHash<QString, QString> fields;
    QString fileName;
    QByteArray file;
    bool hasFile = false;
    QList<QPair<QString, QByteArray>> files; // every file part, in order
};

// The parts of a body sent with the Content-Type; HttpError 400 "Zahtev nije multipart obrazac.",
// "Multipart obrazac nije ispravan." or, without a file part when one is required, "Zahtev ne
// sadrži fajl.".
MultipartForm parseMultipartBody(const QByteArray& contentType, const QByteArray& body, bool fileRequired);

} // namespace zuv::appserver::support
