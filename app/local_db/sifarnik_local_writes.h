#pragma once

#include <QVariantMap>

namespace zuv {

class SifarnikContext;
class SifarnikRamCache;

// Writes of the local code-list copies: the vehicles and drivers kept on this device only, and a
// goods edit the server confirmed, applied to the local row and to RAM. Blocking; SQL and the
// device file run on the LocalDb thread.
class SifarnikLocalWrites
{
public:
    SifarnikLocalWrites(const SifarnikContext& context, const SifarnikRamCache& ram);

    // A blank code gets the next number among rows of the same type, a blank auto the next local
    // number below zero.
    void saveLocalRow(const QVariantMap& row) const;
    // key names the one RAM row (its values compared as text); values may not change the key.
    void acceptConfirmedEdit(const QVariantMap& key, const QVariantMap& values) const;

private:
    const SifarnikContext& m_context;
    const SifarnikRamCache& m_ram;
};

} // namespace zuv
