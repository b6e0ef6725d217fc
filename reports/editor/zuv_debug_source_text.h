#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zuv {

// The file name a source line calls for the editor's "Prikaži" (CALL_FRP, FN_IO, CALL_IO, RUNCMD,
// SP_IZV, else a quoted program name), with the extension the call implies.
std::optional<QString> zuvReferencedFile(const QString& line);

// The file the debugger's "Prikaži" opens: the first of CALL_FRP (".FRP"), RUNCMD (".CMD"), FN_IO
// (".IO") and SP_IZV (as written) that the line calls with a quoted name, "\" turned into "/", the
// suffix added unless the name has an extension of its own.
std::optional<QString> zuvDebugCalledFile(const QString& line);

// Where an interpreter message names a failing statement ("PROG.CMD:12: …"): the last such place.
std::optional<std::pair<QString, int>> zuvErrorLocation(const QString& text);

// The key among `keys` (in their order) that names the file: the first that equals the name, ends in
// "/" and the name, or is the end of the name after a "/"; letter case and "\" or "/" aside.
std::optional<QString> zuvSourceKeyFor(const QStringList& keys, const QString& name);

} // namespace zuv
