#include "app/shell/zuv_app_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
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

// The face fontconfig draws a generic name with, as the toolkit's own fallback for it asks for the
// upright regular face.
QString matchedFamily(const char* generic)
{
    const Pattern pattern(FcPatternCreate());
    if (!pattern)
        return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

// The thread that reads the fonts' configuration and, once the application object is made, the
// toolkit's font database. The main thread waits for each where it needs it; the process's end
// releases and joins a thread still waiting.
struct FontPreparation
{
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool started = false;
    bool configured = false;
    bool applicationMade = false;
    bool ending = false;
    QString sansSerif; // the face the default "Sans Serif" is drawn with

    void run()
    {
        FcInit();
        QString face = matchedFamily("sans-serif");
        {
            const std::lock_guard lock(mutex);
            configured = true;
            sansSerif = std::move(face);
        }
        changed.notify_all();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return applicationMade || ending; });
            if (ending)
                return;
        }
        // Thread-safe in the toolkit: a text measured meanwhile waits for the database.
        (void)QFontDatabase::families();
    }
    void join()
    {
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
    ~FontPreparation() { join(); }
};

FontPreparation& fontPreparation()
{
    static FontPreparation preparation;
    return preparation;
}

} // namespace

void zuvStartFontConfiguration()
{
    FontPreparation& preparation = fontPreparation();
    const std::lock_guard lock(preparation.mutex);
    if (preparation.started)
        return;
    try {
        preparation.thread = std::thread([&preparation] { preparation.run(); });
        preparation.started = true;
    } catch (const std::system_error&) {
        // No thread to be had: the first text reads the fonts itself, as it would without one.
    }
}

void zuvFontApplicationMade()
{
    FontPreparation& preparation = fontPreparation();
    {
        const std::lock_guard lock(preparation.mutex);
        preparation.applicationMade = true;
    }
    preparation.changed.notify_all();
}

void zuvAwaitFontConfiguration()
{
    FontPreparation& preparation = fontPreparation();
    std::unique_lock lock(preparation.mutex);
    preparation.changed.wait(lock, [&preparation] { return !preparation.started || preparation.configured; });
}

void zuvAwaitFontDatabase()
{
    fontPreparation().join();
}

QString zuvConcreteFontFamily(const QString& family)
{
    const char* generic = fontconfigGeneric(family);
    if (!generic)
        return family;
    if (std::strcmp(generic, "sans-serif") == 0) {
        FontPreparation& preparation = fontPreparation();
        const std::lock_guard lock(preparation.mutex);
        if (!preparation.sansSerif.isEmpty())
            return preparation.sansSerif;
    }
    const QString face = matchedFamily(generic);
    return face.isEmpty() ? family : face;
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
