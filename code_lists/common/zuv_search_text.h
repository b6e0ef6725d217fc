#pragma once

#include <QString>

namespace zuv {

// Searching as a Serbian operator types: most type without diacritics, so "petrovic" has to find
// "Petrović". Both sides are lower-cased and č, ć, š, ž lose their marks; đ is typed as "dj" or as
// "d", so a searched text carries both spellings (the second after a separator no query contains).
QString zuvSearchHaystack(const QString& text);
// The query side: trimmed, lower-cased, marks dropped and đ written "dj".
QString zuvSearchQuery(const QString& text);

} // namespace zuv
