#pragma once

#include "ui/help/document/zuv_help_json.h"

#include <QString>

namespace zuv {

// Rich documents as RTF: a body that word processors read (text, formatting, simple tables, PNG
// pictures) and a private group `nvxdelta` carrying the exact delta, which this system reads back.
namespace ZuvAopRtf {

// The RTF text (7-bit ASCII) of a delta; ZuvHelpFormatError when a picture or table cannot be
// written. All or nothing.
QString encode(const ZuvDocList& delta);

// The delta of an RTF text: the exact delta when the private group is there, else the body read
// as far as a small subset goes. Either way the result is cleaned (only the allowed attributes,
// links and embeds), since the file may come from anywhere. ZuvHelpFormatError or AppError on
// failure; nothing partial is returned.
ZuvDocList decode(const QString& rtf);

} // namespace ZuvAopRtf

} // namespace zuv
