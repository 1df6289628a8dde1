// Shared data of the grid tests: a member list as a data packet, the
// columns a list screen gives it, and reading an entry of a zip file.
#pragma once

#include "clientdataset.h"
#include "datagrid.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace tallyon::test {

/// count members: row_id i, cus_name "会员i", balances i + 0.1, score i,
/// regdate 2024-03-i (08:30 on even days), invalid 0 on odd rows, 1 on even.
inline DataPacket memberPacket(int count)
{
    DataPacket p;
    p.fields = {
        {"row_id", FieldType::Integer, 0, true, true},
        {"cus_name", FieldType::Text, 50},
        {"balances", FieldType::Float},
        {"score", FieldType::Float},
        {"regdate", FieldType::DateTime},
        {"invalid", FieldType::Integer},
    };
    for (int i = 1; i <= count; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2024-03-%02d %s", (i - 1) % 28 + 1, i % 2 == 0 ? "08:30:00" : "00:00:00");
        p.rows.push_back({Value{std::int64_t{i}}, Value{"会员" + std::to_string(i)}, Value{i + 0.1},
                          Value{static_cast<double>(i)}, Value{std::string(date)}, Value{std::int64_t{i % 2 == 0}}});
    }
    return p;
}

inline GridColumn makeColumn(const char *field, const char *title, int width = 80)
{
    GridColumn c;
    c.fieldName = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

/// The member columns in field order: 编号, 会员姓名, 余额, 积分, 登记时间, 状态
/// (状态 with key list "0,1" and pick list "生效,失效").
inline std::vector<GridColumn> memberColumns()
{
    std::vector<GridColumn> cols = {makeColumn("row_id", "编号", 50),    makeColumn("cus_name", "会员姓名", 90),
                                    makeColumn("balances", "余额", 80),  makeColumn("score", "积分", 70),
                                    makeColumn("regdate", "登记时间", 140), makeColumn("invalid", "状态", 60)};
    cols[5].keyList = QStringList{QStringLiteral("0"), QStringLiteral("1")};
    cols[5].pickList = QStringList{QStringLiteral("生效"), QStringLiteral("失效")};
    return cols;
}

inline void addColumns(DataGrid &grid, const std::vector<GridColumn> &columns)
{
    grid.beginColumnsUpdate();
    for (const GridColumn &c : columns)
        grid.addColumn(c);
    grid.endColumnsUpdate();
}

/// The bytes of one entry of a zip file, read with the unzip program.
inline std::string unzipEntry(const QString &zip, const char *entry)
{
    const std::string cmd = "unzip -p '" + zip.toStdString() + "' '" + entry + "' 2>/dev/null";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace tallyon::test
