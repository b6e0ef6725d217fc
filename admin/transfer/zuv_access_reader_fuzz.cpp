// An Access MDB file a firm hands over for a transfer (from anywhere): it is opened, and every user
// table read with all its columns, or refused with the file's message; libmdb's walk of a damaged
// catalog, tried in a child process, never crashes this one.

#include "admin/transfer/zuv_access_reader.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = zuv::fuzz::inputFile(data, size, QStringLiteral("a.mdb"));
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::admin::AccessFile file(path);
        // Every table as a definition of all its columns, as texts.
        zuv::TableDefs tables;
        for (const QString& name : file.tableNames()) {
            zuv::TableDef def;
            def.name = name;
            const zuv::admin::MdbTablePtr table = file.table(name);
            for (unsigned i = 0; i < table->num_cols; ++i)
                def.fields.append({QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name).toLower(),
                                   QStringLiteral("C"), 254, 0});
            tables.insert(def);
        }
        for (zuv::admin::AccessTable& table : zuv::admin::accessTables(file, tables)) {
            const qsizetype width = table.def->fields.size();
            zuv::admin::readAccessRows(file, table, [width](const QStringList& values) {
                if (values.size() != width)
                    std::terminate();
            });
        }
    });
    return 0;
}
