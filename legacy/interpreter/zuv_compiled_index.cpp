#include "legacy/interpreter/zuv_compiled_index.h"

#include <bit>
#include <cstring>

namespace zuv {

std::uint64_t ZuvCompiledIndex::hashOf(QStringView text)
{
    // Keys run to 70 characters and more: four lanes of eight bytes each take 32 bytes a step,
    // each lane mixed by a multiply and a shift of its own, so the steps of one lane do not wait on
    // the others; the lanes and the rest (under 32 bytes, eight a step) fold into one at the end.
    // The length is folded in first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = std::size_t(text.size()) * sizeof(char16_t);
    const auto mix = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        return h ^ (h >> 31);
    };
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (std::uint64_t(left) * 0xff51afd7ed558ccdULL);
    if (left >= 32) {
        std::uint64_t lanes[4] = {h, h ^ 0x632be59bd9b4e019ULL, h ^ 0x8cb92ba72f3d8dd7ULL, h ^ 0xd6e8feb86659fd93ULL};
        while (left >= 32) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, bytes + lane * 8, 8);
                lanes[lane] = mix(lanes[lane], word);
            }
            bytes += 32;
            left -= 32;
        }
        h = mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    }
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        h = mix(h, word);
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
        h = mix(h, word);
    }
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 29;
    return h;
}

void ZuvCompiledIndex::rebuild(const std::shared_ptr<const Map>& map)
{
    m_map = map;
    m_lastText = QString();
    m_lastHandler = nullptr;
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
