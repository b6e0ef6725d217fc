/*
 * Reads IP addresses from text and classifies them by their bits. parse() hands text with a colon
 * to inet_pton and the rest to parseIpv4(), which takes its parts one by one from ipv4Part(). The
 * IPv4 value is kept in host byte order, and an IPv6 address that maps one fills it too, so the
 * range checks can test that value before they turn to the sixteen bytes. interfaceIpv4Addresses()
 * goes the other way, from the system's interface list to text.
 */
#include "app/server/ip_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

namespace zuv::server {

namespace {

// One part of an IPv4 address as strtoul reads it with base 0 (decimal, 0 octal, 0x hex; spaces
// and a plus before it), which is how the network library reads the text: 010.1.1.1 is 8.1.1.1.
std::optional<quint64> ipv4Part(const char*& p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+')
        ++p;
    int base = 10;
    // The x counts as a prefix only when a hex digit follows. In "0x.1" the 0 is read as octal and
    // the x is left over, so parseIpv4() refuses the text.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    quint64 value = 0;
    const char* start = p;
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        if (digit < 0 || digit >= base)
            break;
        value = value * quint64(base) + quint64(digit);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xffffffffULL)
            return std::nullopt;
    }
    if (p == start)
        return std::nullopt;
    return value;
}

// One to four parts; the last part fills the bits the missing ones leave (10.1 is 10.0.0.1).
std::optional<quint32> parseIpv4(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    // An embedded null would end the C string early and hide whatever follows it.
    if (latin.size() != text.size() || latin.contains('\0'))
        return std::nullopt;
    const char* p = latin.constData();
    quint32 address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::optional<quint64> value = ipv4Part(p);
        if (!value)
            return std::nullopt;
        const bool last = *p != '.';
        const int bits = last ? 32 - 8 * part : 8;
        if (bits < 32 && *value >> bits != 0)
            return std::nullopt;
        // A lone part fills the address by itself; shifting a 32-bit value by 32 would be
        // undefined.
        address = bits == 32 ? quint32(*value) : (address << bits) | quint32(*value);
        if (last)
            return *p == '\0' ? std::optional(address) : std::nullopt;
        ++p;
    }
    // Reached when a fourth part is followed by a dot, as in "1.2.3.4.5".
    return std::nullopt;
}

bool mapsIpv4(const std::array<quint8, 16>& a)
{
    static constexpr quint8 kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.data(), kPrefix, sizeof kPrefix) == 0;
}

bool inV4(quint32 address, quint32 network, int prefixLength)
{
    const quint32 mask = prefixLength <= 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == (network & mask);
}

} // namespace

std::optional<IpAddress> IpAddress::parse(const QString& input)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    IpAddress address;
    if (text.contains(u':')) {
        QString plain = text;
        const qsizetype percent = plain.lastIndexOf(u'%');
        // inet_pton knows no scope, so it is cut off here and put back by text().
        if (percent >= 0) {
            address.m_scope = plain.mid(percent + 1);
            plain.truncate(percent);
        }
        const QByteArray latin = plain.toLatin1();
        if (latin.size() != plain.size() || ::inet_pton(AF_INET6, latin.constData(), address.m_ipv6.data()) != 1)
            return std::nullopt;
        address.m_family = Family::V6;
        if (mapsIpv4(address.m_ipv6)) {
            const quint8* b = address.m_ipv6.data() + 12;
            address.m_ipv4 = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
        }
        return address;
    }
    const std::optional<quint32> v4 = parseIpv4(text);
    if (!v4)
        return std::nullopt;
    address.m_ipv4 = *v4;
    return address;
}

IpAddress IpAddress::fromIpv4(quint32 address)
{
    IpAddress out;
    out.m_ipv4 = address;
    return out;
}

QStringList IpAddress::interfaceIpv4Addresses()
{
    QStringList out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface may come without an address, so the null test has to stand before the
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0)
            continue;
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        out.append(fromIpv4(address).text());
    }
    ::freeifaddrs(list);
    return out;
}

bool IpAddress::isLoopback() const
{
    if (m_family == Family::V4 || m_ipv4 != 0)
        return inV4(m_ipv4, 0x7f000000U, 8);
    static constexpr std::array<quint8, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return m_ipv6 == kLoopback;
}

bool IpAddress::isLinkLocal() const
{
    if (m_family == Family::V4 || m_ipv4 != 0)
        return inV4(m_ipv4, 0xa9fe0000U, 16);
    // Tests the ten bits of fe80::/10: febf::1 is inside (0xbf & 0xc0 is 0x80), fec0::1 is not.
    return m_ipv6[0] == 0xfe && (m_ipv6[1] & 0xc0) == 0x80;
}

bool IpAddress::isMulticast() const
{
    if (m_family == Family::V4 || m_ipv4 != 0)
        return inV4(m_ipv4, 0xe0000000U, 4);
    return m_ipv6[0] == 0xff;
}

bool IpAddress::isInIpv4Subnet(quint32 network, int prefixLength) const
{
    // Unlike the checks above, this one leaves out IPv4 addresses mapped into IPv6.
    return m_family == Family::V4 && inV4(m_ipv4, network, prefixLength);
}

QString IpAddress::text() const
{
    if (m_family == Family::V4)
        return QStringLiteral("%1.%2.%3.%4").arg(m_ipv4 >> 24).arg((m_ipv4 >> 16) & 0xff).arg((m_ipv4 >> 8) & 0xff).arg(m_ipv4 & 0xff);
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, m_ipv6.data(), buffer, sizeof buffer);
    QString out = QString::fromLatin1(buffer);
    if (!m_scope.isEmpty())
        out += u'%' + m_scope;
    return out;
}

} // namespace zuv::server
