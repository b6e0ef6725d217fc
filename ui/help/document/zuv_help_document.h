#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QByteArray>
#include <QString>

namespace zuv {

// The guards of a rich document (a delta: a list of insert operations). Nothing here keeps state
// or changes its input.
namespace ZuvHelpDocument {

// One operation: {"insert": insert, "attributes": attributes}, the attributes left out when empty.
ZuvDocValue operation(ZuvDocValue insert, ZuvDocMap attributes = {});

// The text that stands in for an embed a document may not hold (a web picture, a video, a formula).
QString placeholder();

// A delta from outside (a paste, an imported or received RTF) reduced to the allowed attributes,
// values and the two embed kinds; a clean delta comes back unchanged. A malformed table raises
// the table's ZuvHelpFormatError; attributes that are not an object raise AppError.
ZuvDocList cleanDelta(const ZuvDocList& operations);

// A stored delta in the editor's layout: paragraph attributes on the line break that ends their
// paragraph, text runs without line breaks. Embeds pass unchanged.
ZuvDocList editableDelta(const ZuvDocList& operations);

// The bytes of an image (PNG, JPEG, WebP, BMP, …) as a PNG data URL within the size limits;
// AppError with the user's text otherwise.
QString imageData(const QByteArray& bytes);

} // namespace ZuvHelpDocument

} // namespace zuv
