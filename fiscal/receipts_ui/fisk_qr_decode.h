#pragma once

// A receipt's verification link read from a picture of its QR code: four turns, each with local
// and then global-histogram thresholds, stopping at the first verification link.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zuv {

// Empty when no attempt finds a verification link. Runs wherever it is called; callers put it on
// a worker.
QString fiskDecodeVerificationLink(const QImage& picture);
// The same over image file bytes of any format Qt reads; empty when they are no picture.
QString fiskDecodeVerificationLinkFromBytes(const QByteArray& bytes);
// Why no picture can be read (the reading's module is missing), for where an empty link is shown;
// empty when pictures are read.
QString fiskQrDecoderMissingMessage();

} // namespace zuv
