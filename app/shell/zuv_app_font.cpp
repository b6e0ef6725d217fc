#include "app/shell/zuv_app_font.h"

#include <QApplication>
#include <QFont>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <thread>

namespace zuv {
namespace {

// The toolkit's generic names and the fontconfig names they stand for.
const char* fontconfigGeneric(const QString& family)
{
    if (family.compare(QLatin1String("Sans Serif"), Qt::CaseInsensitive) == 0)
        return "sans-serif";
    if (family.compare(QLatin1String("Serif"), Qt::CaseInsensitive) == 0)
        return "serif";
    if (family.compare(QLatin1String("Monospace"), Qt::CaseInsensitive) == 0)
        return "monospace";
    return nullptr;
}

struct PatternRelease
{
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

// The reading thread; the process's end joins one still running.
struct FontConfiguration
{
    std::mutex mutex;
    std::thread reading;
    ~FontConfiguration()
    {
        if (reading.joinable())
            reading.join();
    }
};

FontConfiguration& fontConfiguration()
{
    static FontConfiguration configuration;
    return configuration;
}

} // namespace

void zuvStartFontConfiguration()
{
    FontConfiguration& configuration = fontConfiguration();
    const std::lock_guard lock(configuration.mutex);
    static bool started = false;
    if (started)
        return;
    started = true;
    configuration.reading = std::thread([] { FcInit(); });
}

void zuvAwaitFontConfiguration()
{
    FontConfiguration& configuration = fontConfiguration();
    const std::lock_guard lock(configuration.mutex);
    if (configuration.reading.joinable())
        configuration.reading.join();
}

QString zuvConcreteFontFamily(const QString& family)
{
    const char* generic = fontconfigGeneric(family);
    if (!generic)
        return family;
    // The upright regular face, as the toolkit's own fallback for the generic name asks for it.
    const Pattern pattern(FcPatternCreate());
    if (!pattern)
        return family;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name || !*name)
        return family;
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

void zuvUseConcreteAppFontFamily()
{
    QFont font = QApplication::font();
    const QString concrete = zuvConcreteFontFamily(font.family());
    if (concrete == font.family())
        return;
    font.setFamily(concrete);
    QApplication::setFont(font);
}

} // namespace zuv
