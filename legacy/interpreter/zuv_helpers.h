#pragma once

#include "legacy/interpreter/zuv_runtime.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace zuv {

// The core function library: texts, numbers, arrays, code blocks, dates, number formats and the
// code-list and AOP lookups. registerAll() installs its 51 functions into the runtime, replacing
// entries of the same names; the handlers keep no state but DATE()'s day, so the registrar may go
// afterwards.

// The built-in STR (STRZERO makes its text with zeros for the blanks at once, zuv_str_text.h).
ZuvValue zuvStr(ZuvRuntime& runtime, const ZuvArgs& args);

// Where `part` first occurs in `text` (-1: nowhere), as QString::indexOf finds it. AT and `$` meet
// mostly texts of a few letters (a code among a handful), where comparing in place costs a
// fraction of the general search; an empty part and longer texts take the general search.
qsizetype zuvTextIndex(const QString& text, const QString& part);

// The local date at a moment, kept for the rest of that local day: DATE() in a loop costs no
// time-zone conversion, and the first call past midnight, or after the clock went back or the zone
// changed, converts again.
class ZuvLocalDay
{
public:
    QDate at(qint64 msecsSinceEpoch, const QTimeZone& zone);

private:
    QTimeZone m_zone;
    qint64 m_from = 0; // the local day in UTC milliseconds, [from, until)
    qint64 m_until = 0;
    QDate m_date;
};

class ZuvHelpers
{
public:
    explicit ZuvHelpers(ZuvRuntime& runtime)
        : m_runtime(runtime)
    {}
    void registerAll();

    // The one rule for optional arguments: an omitted argument and an explicit NIL give the default.
    static ZuvValue arg(const ZuvArgs& args, size_t index, const ZuvValue& fallback = {});
    // A legacy variable that tunes a function; undefined or nil gives the default.
    static ZuvValue setting(ZuvRuntime& runtime, const QString& name, const ZuvValue& fallback);
    // Filled or cut to width; "PAD: širina ili znak popune nisu ispravni".
    static QString pad(const ZuvValue& value, std::int64_t width, const QString& fill = QStringLiteral(" "),
                       bool left = false, bool center = false);
    // The same for a text: one nothing else shares (a call's own temporary) is padded or cut in
    // place.
    static QString padText(QString text, std::int64_t width, const QString& fill, bool left, bool center);
    static QString padText(QString text, std::int64_t width, QChar fill, bool left, bool center);
    // The count units of text from `from` (both within the text), cut in place when nothing else
    // shares it.
    static QString part(QString text, qsizetype from, qsizetype count);
    // The text from `from` to its end; one nothing else shares is cut in place, a short shared one
    // shares its buffer. Inline: LTRIM and RIGHT take one at every call.
    static constexpr qsizetype kSharedSuffixLimit = 64;
    [[gnu::always_inline]] static QString suffix(QString text, qsizetype from)
    {
        cutToSuffix(text, from);
        return text;
    }
    // suffix made of the text itself: a result built where it is returned takes no copy of it.
    [[gnu::always_inline]] static void cutToSuffix(QString& text, qsizetype from)
    {
        // A suffix keeps the buffer's terminating zero, so it can be the same buffer begun later:
        // the text's own when nothing else shares it, a shared one when it is short (a long buffer
        // is not kept alive for a few units of it).
        const qsizetype size = text.size();
        if (from <= 0)
            return;
        if (from >= size) {
            text = QString(text.constData() + size, 0); // empty, not null, as QString::mid gives
            return;
        }
        if (!text.isDetached() && size > kSharedSuffixLimit && (size - from) * 2 < size) {
            text = text.mid(from);
            return;
        }
        QString::DataPointer& d = text.data_ptr();
        d.setBegin(d.data() + from);
        d.size = size - from;
    }
    // QString::trimmed's result, in place when nothing else shares the text.
    static QString trimmed(QString text);
    // How many units at the start QChar::isSpace takes: a number's text mostly begins with blanks,
    // read four a step, the step that is not all blanks telling how many of it are.
    [[gnu::always_inline]] static qsizetype leadingSpaces(const QChar* data, qsizetype size)
    {
        static constexpr std::uint64_t kFourBlanks = 0x0020002000200020ULL;
        qsizetype n = 0;
        for (std::uint64_t units; n + 4 <= size; n += 4) {
            std::memcpy(&units, data + n, sizeof units);
            if (units != kFourBlanks) {
                n += __builtin_ctzll(units ^ kFourBlanks) >> 4;
                break;
            }
        }
        while (n < size && data[n].isSpace())
            ++n;
        return n;
    }
    // The number at the start of the value's text ("12kg" gives 12, letters give 0).
    static ZuvNumber val(const ZuvValue& value);

    // A date value, a DD.MM.YYYY text or an ISO text; nothing for no date. A zoned ISO time stamp
    // gives its date in the runtime's time zone. "Neispravan datum: " for a bad text.
    static std::optional<QDate> date(ZuvRuntime& runtime, const ZuvValue& value);
    static QString d2c(ZuvRuntime& runtime, const ZuvValue& value, bool blankAsSpaces = false);
    static ZuvValue ctod(ZuvRuntime& runtime, const ZuvValue& value);

    // Fixed-point text right-aligned in width, width asterisks when it does not fit.
    static QString xstr(const ZuvValue& value, std::int64_t width = 10, std::int64_t decimals = 0);
    static QString strZ(ZuvRuntime& runtime, const ZuvArgs& args);
    static QString strK(ZuvRuntime& runtime, const ZuvArgs& args);

    static ZuvValue getPp(ZuvRuntime& runtime, const ZuvArgs& args);
    static ZuvValue ggs(ZuvRuntime& runtime, const ZuvArgs& args);
    static ZuvValue sayPp(ZuvRuntime& runtime, const ZuvArgs& args);
    static ZuvValue getAop(ZuvRuntime& runtime, const ZuvArgs& args);

private:
    ZuvRuntime& m_runtime;
};

} // namespace zuv
