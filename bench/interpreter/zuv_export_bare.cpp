// The export of export.cmd as anyone would write it with Qt Core alone: 20,000 records of its three
// fields (code, description, amount) written to izvoz.dbf in the folder it is started in, in the
// same dBASE III layout (header, field descriptors, fixed-width records), then read back into one
// export text (code;description without its blanks;amount in 12 places, CR LF after each), whose
// length it prints. The workload runner's whole export is measured beside it
// (zuv_interpreter_bench, BM_WholeProcessBesideQtCore).

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRecords = 20000;

struct Field
{
    const char* name;
    char type;
    int length;
    int decimals;
};

constexpr Field kFields[] = {{"SIFRA", 'C', 13, 0}, {"OPIS", 'C', 40, 0}, {"IZNOS", 'N', 15, 2}};
constexpr int kRecordLength = 1 + 13 + 40 + 15;
constexpr int kHeaderLength = 32 + 32 * int(std::size(kFields)) + 1;

void putLittle(QByteArray& bytes, int at, unsigned value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

QByteArray header()
{
    QByteArray bytes(kHeaderLength, '\0');
    const QDate today = QDate::currentDate();
    bytes[0] = 0x03;
    bytes[1] = char(today.year() - 1900);
    bytes[2] = char(today.month());
    bytes[3] = char(today.day());
    putLittle(bytes, 4, kRecords, 4);
    putLittle(bytes, 8, kHeaderLength, 2);
    putLittle(bytes, 10, kRecordLength, 2);
    // The code page mark the program's own tables carry (852, Central European).
    bytes[29] = 100;
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        char* descriptor = bytes.data() + 32 + 32 * i;
        std::memcpy(descriptor, kFields[i].name, std::strlen(kFields[i].name));
        descriptor[11] = kFields[i].type;
        descriptor[16] = char(kFields[i].length);
        descriptor[17] = char(kFields[i].decimals);
    }
    bytes[kHeaderLength - 1] = 0x0D;
    return bytes;
}

bool write(const QString& path)
{
    QByteArray table = header();
    table.reserve(kHeaderLength + kRecords * kRecordLength + 1);
    char record[kRecordLength + 1];
    char description[41];
    for (int i = 1; i <= kRecords; ++i) {
        // The amount i * 1.25 in hundredths, exact.
        const long long hundredths = i * 125LL;
        char amount[24];
        std::snprintf(amount, sizeof amount, "%lld.%02lld", hundredths / 100, hundredths % 100);
        std::snprintf(description, sizeof description, "Stavka izvoza broj %6d", i);
        std::snprintf(record, sizeof record, " %013d%-40s%15s", i, description, amount);
        table.append(record, kRecordLength);
    }
    table.append(char(0x1A));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(table) == table.size() && file.flush();
}

// The export text's length, or -1 when the file cannot be read as written.
qsizetype readBack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kHeaderLength)
        return -1;
    const auto little = [&bytes](int at, int size) {
        unsigned value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const unsigned count = little(4, 4);
    const unsigned start = little(8, 2);
    const unsigned length = little(10, 2);
    if (length != kRecordLength || start + qsizetype(count) * length > unsigned(bytes.size()))
        return -1;
    QString text;
    text.reserve(qsizetype(count) * 60);
    for (unsigned r = 0; r < count; ++r) {
        const char* record = bytes.constData() + start + r * length;
        if (*record == '*')
            continue;
        const QByteArrayView description = QByteArrayView(record + 14, 40).trimmed();
        const QByteArrayView amount = QByteArrayView(record + 54, 15).trimmed();
        text += QLatin1String(record + 1, 13);
        text += u';';
        text += QLatin1String(description.data(), description.size());
        text += u';';
        for (qsizetype pad = amount.size(); pad < 12; ++pad)
            text += u' ';
        text += QLatin1String(amount.data(), amount.size());
        text += QLatin1String("\r\n");
    }
    return text.size();
}

} // namespace

int main()
{
    const QString path = QStringLiteral("izvoz.dbf");
    if (!write(path)) {
        std::fprintf(stderr, "izvoz.dbf se ne može upisati\n");
        return 1;
    }
    const qsizetype length = readBack(path);
    if (length < 0) {
        std::fprintf(stderr, "izvoz.dbf se ne može pročitati\n");
        return 1;
    }
    std::printf("%10lld\n", static_cast<long long>(length));
    return 0;
}
