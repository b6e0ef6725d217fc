#pragma once

// The lookup side of an installed compiled-expression map: each key's hash kept beside a pointer to
// its routine, so that a text is found by one hash of its trimmed characters (no trimmed copy, no
// second hash of the key) and one probe of an open table that is at least half empty.

#include "legacy/interpreter/zuv_value.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace zuv {

class ZuvRuntime;
using ZuvCompiledHandler = std::function<ZuvValue(ZuvRuntime&)>;

class ZuvCompiledIndex
{
public:
    using Map = QHash<QString, ZuvCompiledHandler>;

    // The routine of the text without its leading and trailing white space, matched exactly (case
    // and inner blanks count), or null. A map other than the one indexed last is indexed first: an
    // installed map is never changed in place, so its address (held here) names its contents.
    const ZuvCompiledHandler* find(const std::shared_ptr<const Map>& map, const QString& text)
    {
        if (map.get() != m_map.get()) [[unlikely]]
            rebuild(map);
        if (m_slots.empty())
            return nullptr;
        // The text asked last given again (a statement's own string, in a loop) is the very buffer
        // kept here, which nothing can change in place: its routine without a hash.
        if (text.constData() == m_lastText.constData() && text.size() == m_lastText.size() && !m_lastText.isNull())
            return m_lastHandler;
        const ZuvCompiledHandler* found = lookUp(text);
        m_lastText = text;
        m_lastHandler = found;
        return found;
    }

    static std::uint64_t hashOf(QStringView text);

private:
    const ZuvCompiledHandler* lookUp(const QString& text) const
    {
        const QStringView key = trimmedKey(text);
        const std::uint64_t hash = hashOf(key);
        const std::uint32_t tag = std::uint32_t(hash >> 32) | 1; // 0 marks an empty slot
        for (std::size_t at = std::size_t(hash) & m_mask;; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.tag == 0)
                return nullptr;
            if (slot.tag == tag) {
                const Entry& entry = m_entries[slot.entry];
                if (entry.size == key.size() && std::memcmp(key.data(), entry.data, std::size_t(key.size()) * sizeof(QChar)) == 0)
                    return entry.handler;
            }
        }
    }

    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };
    struct Entry
    {
        const QChar* data;
        qsizetype size;
        const ZuvCompiledHandler* handler;
    };

    // Almost every text has no blank at either end: those are their own key without a scan.
    static QStringView trimmedKey(const QString& text)
    {
        const qsizetype n = text.size();
        if (n > 0) {
            const char16_t first = text.front().unicode();
            const char16_t last = text.back().unicode();
            if (first > u' ' && first < 0x7f && last > u' ' && last < 0x7f)
                return QStringView(text);
        }
        return QStringView(text).trimmed();
    }
    void rebuild(const std::shared_ptr<const Map>& map);

    std::shared_ptr<const Map> m_map; // keeps the keys and routines the entries point into
    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
    // The text found last and its routine (null: none), while the same map stays installed.
    QString m_lastText;
    const ZuvCompiledHandler* m_lastHandler = nullptr;
};

} // namespace zuv
