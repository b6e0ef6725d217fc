/*
 * Maps a code-list entity's name to its initial window size through a fixed table, with one common
 * size for names not in it.
 */
#include "ui/desktop/zuv_dictionary_layout.h"

#include <QHash>

namespace zuv {

QSize zuvDictionaryInitialSize(const QString& entity)
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<QString, QSize> sizes = [] {
        QHash<QString, QSize> s;
        const auto put = [&s](std::initializer_list<const char*> names, QSize size) {
            for (const char* name : names)
                s.insert(QString::fromLatin1(name), size);
        };
        // Names in one call share a size: "kurs" and "kamate" both give 640 x 600.
        put({"standardna"}, {640, 420});
        put({"roba"}, {930, 680});
        put({"amortizacione_grupe", "poreske_grupe"}, {850, 560});
        put({"grupe"}, {730, 540});
        put({"kurs", "kursevi", "kamata", "kamate"}, {640, 600});
        put({"subanalitika", "subanalitike"}, {900, 650});
        put({"racuni", "racuni_stavke", "racuni_konta", "aop", "aop_pozicije", "aop_definicije"}, {1100, 700});
        put({"tarife", "tarife_magacini", "tarife_datumi", "tarife_stope"}, {980, 700});
        put({"radni_nalozi", "radni_nalozi_stavke"}, {730, 580});
        put({"konta"}, {1000, 620});
        return s;
    }();
    // An empty or unlisted name gives 960 x 620.
    return sizes.value(entity, QSize(960, 620));
}

} // namespace zuv
