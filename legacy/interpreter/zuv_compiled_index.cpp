#include "legacy/interpreter/zuv_compiled_index.h"

#include <bit>
#include <cstring>

namespace zuv {

std::uint64_t ZuvCompiledIndex::hashOf(QStringView text)
{
    // Eight bytes (four characters) a step, each step mixed by a multiply and a shift, the length
    // folded in first: keys are a few dozen characters, so the loop is a handful of steps.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = std::size_t(text.size()) * sizeof(char16_t);
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (std::uint64_t(left) * 0xff51afd7ed558ccdULL);
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
        bytes += 8;
        left -= 8;
    }
    if (left > 0) {
        // One to three characters left, gathered without a call for a copy of unknown length.
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < left; i += 2) {
            std::uint16_t unit;
            std::memcpy(&unit, bytes + i, 2);
            word |= std::uint64_t(unit) << (i * 8);
        }
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 29;
    return h;
}

void ZuvCompiledIndex::rebuild(const std::shared_ptr<const Map>& map)
{
    m_map = map;
    m_slots.clear();
    m_entries.clear();
    m_mask = 0;
    if (!map || map->isEmpty())
        return;
    m_entries.reserve(std::size_t(map->size()));
    // At least twice as many slots as keys: a probe meets few other keys before an empty slot.
    const std::size_t capacity = std::bit_ceil(std::size_t(map->size()) * 2 + 1);
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        const QString& key = it.key();
        const std::uint64_t hash = hashOf(key);
        const std::uint32_t tag = std::uint32_t(hash >> 32) | 1;
        std::size_t at = std::size_t(hash) & m_mask;
        while (m_slots[at].tag != 0)
            at = (at + 1) & m_mask;
        m_slots[at] = Slot{tag, std::uint32_t(m_entries.size())};
        m_entries.push_back(Entry{key.constData(), key.size(), &it.value()});
    }
}

} // namespace zuv
