#pragma once

// The JSON of an editor reply, as QJsonDocument::fromJson reads it. An open or save carries the
// whole program as "text", every line end of it escaped, which the general reader takes one
// character at a time; a large reply's text is read here in one pass and the rest of the reply by
// the general reader. Anything this pass is not sure of (an escape it does not know, a key
// written with escapes, a character the general reader might refuse) is left to the general
// reader whole.

#include <QByteArray>
#include <QJsonDocument>

namespace zuv {

QJsonDocument zuvEditorReplyDocument(const QByteArray& body);

} // namespace zuv
