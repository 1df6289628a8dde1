// tallyon-sql [--db FILE] [--exec|--insert|--json|--xml] "STATEMENT"
// Runs one Jet statement through a data service, the same path the screens
// use, and prints the result table, the rows affected or the new key.
// tallyon-sql --mchid | --qrlink CODE [--landing URL]
// Prints the merchant identifier or a QR link, for the relay's operator.
// tallyon-sql [--db FILE] --backup FILE | --restore FILE
// Backs the database up, or restores a backup into it, while the program
// may be running (scheduled backups).
// tallyon-sql [--db FILE] --copy-to CONNINFO | --db NEWFILE --copy-from CONNINFO
// Moves a shop's database onto a PostgreSQL server, or back into a new file.
// tallyon-sql --import-mdb FILE.mdb --db NEWFILE
// Brings the Access member database of an older installation into a new file.
#include "backup.h"
#include "dataerror.h"
#include "dataservice.h"
#include "datalocation.h"
#include "mdbimport.h"
#include "merchantid.h"
#include "pgcopy.h"
#include "schema.h"
#include "qrlink.h"
#include "textwidth.h"
#ifdef TALLYON_MEMBER_IMPORT
#include "memberimport.h"
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tallyon;

// kDefaultLandingPage is passed with %.*s and an explicit length, so it need not be
// null-terminated. Its size is cast to int, because printf reads the precision as an int. As with
// any usage text, the caller picks the exit status.
void usage()
{
    std::fprintf(stderr, "usage: tallyon-sql [--db FILE] [--exec | --insert | --json | --xml] \"STATEMENT\"\n"
                         "       tallyon-sql --mchid | --qrlink CODE [--landing URL]\n"
                         "       tallyon-sql [--db FILE] --backup FILE | --restore FILE\n"
                         "       tallyon-sql [--db FILE] --copy-to CONNINFO\n"
                         "       tallyon-sql --db NEWFILE --copy-from CONNINFO\n"
                         "       tallyon-sql --import-mdb FILE.mdb --db NEWFILE\n"
                         "       tallyon-sql --schema sqlite|postgresql\n"
                         "       tallyon-sql --upgrade-server CONNINFO\n"
#ifdef TALLYON_MEMBER_IMPORT
                         "       tallyon-sql [--db FILE] --import-members FILE [--dry-run] [--create-classes]\n"
                         "       tallyon-sql [--db FILE] --export-members FILE.xlsx|FILE.csv\n"
#endif
                         "  (default)  run a query and print its rows as a table\n"
                         "  --exec     run a statement and print the number of rows it changed\n"
                         "  --insert   run an INSERT and print the new key (0 on failure)\n"
                         "  --json     print the query's rows as the web pages get them (JSON, percent-encoded)\n"
                         "  --xml      print the query's rows as an XML rowset (percent-encoded)\n"
                         "  --db FILE  use FILE instead of the program folder's database\n"
                         "  --pg CONNINFO  run the statement on the PostgreSQL database of the libpq connection string\n"
                         "  --mchid    print this installation's merchant identifier (the relay knows the shop by it)\n"
                         "  --qrlink CODE  print the QR link the screens show for access code CODE\n"
                         "  --landing URL  landing page address for --qrlink (default %.*s)\n"
                         "  --backup FILE   write a checked copy of the database to FILE (safe while the program runs)\n"
                         "  --restore FILE  replace the data by the backup FILE; the current data are saved first\n"
                         "                  in the folder backup/ beside the database\n"
                         "  --copy-to CONNINFO    copy the checked database into the empty PostgreSQL database CONNINFO\n"
                         "                        (schema, rows, key sequences)\n"
                         "  --copy-from CONNINFO  copy the PostgreSQL database CONNINFO into the new file given by --db\n"
                         "  --import-mdb FILE.mdb  copy the member tables of an Access (Jet 4.0) file into the new file\n"
                         "                        given by --db, and print what was read, written and left out\n"
                         "  --schema KIND  print the schema the program creates (sqlite or postgresql)\n"
                         "  --upgrade-server CONNINFO  bring a server database of an earlier schema version up to this one\n"
#ifdef TALLYON_MEMBER_IMPORT
                         "  --import-members FILE  judge the rows of an .xlsx or .csv member sheet and import the acceptable ones\n"
                         "  --dry-run  with --import-members: print the verdicts only, write nothing\n"
                         "  --create-classes  with --import-members: create the member classes the sheet names and lacks\n"
                         "  --export-members FILE  write every member to an .xlsx or .csv (UTF-8) file the import reads back\n"
#endif
                         ,
                         static_cast<int>(kDefaultLandingPage.size()), kDefaultLandingPage.data());
}

/// The database the program itself would open (docs/shell.md): the program
/// folder's, or, when installed, the user's, made from the shipped copy at
/// its first use. Ends the run with the reason when that cannot be.
std::string defaultDatabase()
{
    // When /proc/self/exe cannot be read, locate is given the relative name "./tallyon-sql".
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const location::Location where =
        location::locate(ec ? std::string("./tallyon-sql") : self.string(), location::baseDirsFromEnvironment());
    // prepare returns an empty text on success. Any other text is the reason, printed before the
    // run ends with status 1.
    if (const std::string problem = location::prepare(where); !problem.empty()) {
        std::cerr << problem << '\n';
        std::exit(1);
    }
    // Only the path is returned. Opening the database is left to the DataService the caller builds
    // on it.
    return DataServiceFactory(where.dataDir).databasePath();
}

// The fill is measured in display width, not in bytes, so cells with wide characters (Chinese
// names) still line up. For example, cell "42" with width 5 and right set gives "   42". A cell
// already as wide as width, or wider, gets no fill and pushes later columns to the right.
void pad(std::string &line, const std::string &cell, std::size_t width, bool right)
{
    const std::size_t w = displayWidth(cell);
    const std::string fill(width > w ? width - w : 0, ' ');
    line += right ? fill + cell : cell + fill;
}

// Works in two passes. The first turns every cell into text and widens each column to its longest
// cell or header. The second prints the header, a rule of dashes and the rows with those widths.
// All rows are held as text before any output.
void printTable(const DataPacket &p)
{
    const std::size_t n = p.fields.size();
    std::vector<std::size_t> widths(n);
    std::vector<bool> right(n);
    for (std::size_t c = 0; c < n; ++c) {
        widths[c] = displayWidth(p.fields[c].name);
        // Only Integer and Float columns are right-aligned; every other type is aligned left.
        right[c] = p.fields[c].type == FieldType::Integer || p.fields[c].type == FieldType::Float;
    }
    std::vector<std::vector<std::string>> cells;
    for (const Row &r : p.rows) {
        std::vector<std::string> line;
        for (std::size_t c = 0; c < n; ++c) {
            // NULL is shown as the word NULL, which looks the same as a text value "NULL".
            line.push_back(isNull(r[c]) ? "NULL" : valueToText(r[c]));
            widths[c] = std::max(widths[c], displayWidth(line.back()));
        }
        cells.push_back(std::move(line));
    }
    // Headers are always aligned left, even over numeric columns. Trailing spaces are cut, so a
    // short last cell leaves no padding at the end of the line.
    auto emit = [&](const std::vector<std::string> &line, bool header) {
        std::string out;
        for (std::size_t c = 0; c < n; ++c) {
            if (c)
                out += "  ";
            pad(out, line[c], widths[c], right[c] && !header);
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        std::cout << out << '\n';
    };
    std::vector<std::string> header;
    for (const FieldDef &f : p.fields)
        header.push_back(f.name);
    emit(header, true);
    std::string rule;
    // Same widths and two-space gaps as the rows, so each dash run sits exactly under its column.
    for (std::size_t c = 0; c < n; ++c)
        rule += (c ? "  " : "") + std::string(widths[c], '-');
    std::cout << rule << '\n';
    for (const auto &line : cells)
        emit(line, false);
    // "(1 row)" is singular and every other count, zero included, plural.
    std::cout << "(" << p.rows.size() << (p.rows.size() == 1 ? " row)\n" : " rows)\n");
}

/// The database the options name: the server of --pg, else the file of
/// --db, else the program folder's database.
std::unique_ptr<DataService> openService(const std::string &db, const std::string &pg)
{
    // --pg wins over --db when both are given.
    if (!pg.empty())
        return std::make_unique<DataService>(PostgresConnInfo{pg});
    // defaultDatabase runs only without --db, so an explicit file never needs the program's
    // folders to be located or prepared.
    return std::make_unique<DataService>(db.empty() ? defaultDatabase() : db);
}

int runBackup(DataService &service, const std::string &file)
{
    // A failed backup stops here with status 1, and nothing is logged.
    const backup::Result r = backup::backupDatabase(service, file);
    if (!r.ok()) {
        std::cerr << "backup failed: " << r.message << '\n';
        return 1;
    }
    // The log entry is written only after the copy succeeds. If the log write fails, the run still
    // reports success with status 0.
    try {
        backup::writeLogEntry(service, backup::backupLogText(r.path), "");
    } catch (const DataError &e) {
        // The copy is complete; only its note in the event log is missing.
        std::cerr << "backup written, but not logged: " << e.what() << '\n';
    }
    std::cout << "backup written to " << r.path << '\n';
    return 0;
}

int runRestore(DataService &service, const std::string &file)
{
    // The current data are first saved in the safety folder. Even on a refusal, r.path may name
    // that saved copy, which is then printed so the operator can find it.
    const backup::Result r = backup::restoreDatabase(service, file, backup::safetyFolderOf(service));
    if (!r.ok()) {
        std::cerr << "restore refused: " << r.message << '\n';
        if (!r.path.empty())
            std::cerr << "the data before the attempt are saved in " << r.path << '\n';
        return 1;
    }
    // As with backup, a failed log entry only produces a warning; the restore itself has already
    // succeeded.
    try {
        backup::writeLogEntry(service, backup::restoreLogText(file), "");
    } catch (const DataError &e) {
        std::cerr << "restored, but not logged: " << e.what() << '\n';
    }
    std::cout << "restored from " << file << "; the data before are saved in " << r.path << '\n';
    return 0;
}

#ifdef TALLYON_MEMBER_IMPORT
/// Prints the verdict of every row, then imports the acceptable rows unless
/// dryRun. 1 when the file or the import is refused.
int runImportMembers(DataService &service, const std::string &file, bool dryRun, bool createClasses)
{
    namespace mi = memberimport;
    // The argument bytes are read in the local 8-bit encoding, as the shell passed them.
    const QString path = QString::fromLocal8Bit(file.c_str());
    try {
        const mi::Sheet sheet = mi::readSheet(path);
        mi::Options options;
        // Judged once with the default options. With --create-classes it is judged again, with
        // each missing class added to options, so the printed verdicts and the later import both
        // count those classes as present.
        mi::Plan plan = mi::judge(service, sheet, options);
        if (createClasses) {
            for (const QString &c : plan.missingClasses())
                options.createClasses.insert(c);
            plan = mi::judge(service, sheet, options);
        }
        // One tab-separated line per sheet row: the row number, the verdict text, the Name field
        // and the reason.
        for (const mi::RowVerdict &v : plan.rows)
            std::cout << "第" << v.sheetRow << "行\t" << mi::verdictText(v.verdict).toStdString() << '\t'
                      << v.values[static_cast<int>(mi::Field::Name)].toStdString() << '\t' << v.reason.toStdString()
                      << '\n';
        std::cout << "新会员 " << plan.count(mi::Verdict::New) << "，更新 " << plan.count(mi::Verdict::Update)
                  << "，无变化 " << plan.count(mi::Verdict::Unchanged) << "，拒绝 " << plan.count(mi::Verdict::Refused)
                  << '\n';
        // The hint about --create-classes is printed only when classes are missing and the option
        // was not given.
        if (!plan.missingClasses().isEmpty() && !createClasses)
            std::cout << "缺少的会员类别：" << plan.missingClasses().join(QStringLiteral("、")).toStdString()
                      << "（加 --create-classes 可创建）\n";
        // Returns before importRows, so a dry run writes nothing but still reports the same
        // counts.
        if (dryRun) {
            std::cout << "试运行，没有写入。\n";
            return 0;
        }
        // options still holds any classes added above, so the import creates exactly the classes
        // the second judgement assumed.
        const mi::ImportResult r = mi::importRows(service, sheet, {}, path, options);
        std::cout << "已导入：新增 " << r.added << "，更新 " << r.updated << "，跳过 " << r.skipped << '\n';
    } catch (const std::exception &e) {
        // SheetError and DataError: the import wrote nothing.
        std::cerr << "导入失败，没有写入任何数据：" << e.what() << '\n';
        return 1;
    }
    return 0;
}

int runExportMembers(DataService &service, const std::string &file)
{
    try {
        // n is the number of members written to the file.
        const int n = memberimport::exportMembers(service, QString::fromLocal8Bit(file.c_str()));
        std::cout << "已导出 " << n << " 位会员到 " << file << '\n';
    } catch (const std::exception &e) {
        std::cerr << "导出失败：" << e.what() << '\n';
        return 1;
    }
    return 0;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // --import-mdb FILE --db NEWFILE, in either order, and nothing else.
    if (argc == 5) {
        const std::string a1 = argv[1], a3 = argv[3];
        if (a1 == "--import-mdb" && a3 == "--db")
            return mdbimport::runImport(argv[2], argv[4]);
        if (a1 == "--db" && a3 == "--import-mdb")
            return mdbimport::runImport(argv[4], argv[2]);
    }
    // Query is the default. Each mode option overwrites mode, so when several are given the last
    // one wins.
    enum class Mode { Query, Exec, Insert, Json, Xml, Mchid, QrLink, Backup, Restore, CopyTo, CopyFrom, Schema, Upgrade,
                      ImportMembers, ExportMembers } mode =
        Mode::Query;
    std::string db, statement, qrCode, landing(kDefaultLandingPage), file, conninfo, pg;
    bool haveStatement = false;
#ifdef TALLYON_MEMBER_IMPORT
    bool dryRun = false, createClasses = false;
#endif
    // An option that needs a value matches only when one follows. Otherwise it falls through to
    // the statement test. It begins with '-' and is longer than one character, so it ends as a
    // usage error, status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc) {
            db = argv[++i];
        } else if (a == "--exec") {
            mode = Mode::Exec;
        } else if (a == "--insert") {
            mode = Mode::Insert;
        } else if (a == "--json") {
            mode = Mode::Json;
        } else if (a == "--xml") {
            mode = Mode::Xml;
        } else if (a == "--mchid") {
            mode = Mode::Mchid;
        } else if (a == "--qrlink" && i + 1 < argc) {
            mode = Mode::QrLink;
            qrCode = argv[++i];
        } else if ((a == "--backup" || a == "--restore") && i + 1 < argc) {
            mode = a == "--backup" ? Mode::Backup : Mode::Restore;
            file = argv[++i];
        } else if ((a == "--copy-to" || a == "--copy-from") && i + 1 < argc) {
            mode = a == "--copy-to" ? Mode::CopyTo : Mode::CopyFrom;
            conninfo = argv[++i];
        } else if (a == "--upgrade-server" && i + 1 < argc) {
            mode = Mode::Upgrade;
            conninfo = argv[++i];
        } else if (a == "--schema" && i + 1 < argc) {
            mode = Mode::Schema;
            file = argv[++i];
#ifdef TALLYON_MEMBER_IMPORT
        } else if ((a == "--import-members" || a == "--export-members") && i + 1 < argc) {
            mode = a == "--import-members" ? Mode::ImportMembers : Mode::ExportMembers;
            file = argv[++i];
        } else if (a == "--dry-run") {
            dryRun = true;
        } else if (a == "--create-classes") {
            createClasses = true;
#endif
        } else if (a == "--pg" && i + 1 < argc) {
            pg = argv[++i];
        } else if (a == "--landing" && i + 1 < argc) {
            landing = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!haveStatement && (a.empty() || a[0] != '-' || a.size() == 1)) {
            statement = a;
            haveStatement = true;
        } else {
            usage();
            return 2;
        }
    }
    // These modes need no database, so --db and --pg are ignored. A statement given with them is
    // refused.
    if (mode == Mode::Mchid || mode == Mode::QrLink) {
        if (haveStatement) {
            usage();
            return 2;
        }
        const std::string mchid = computeMchid();
        // The QR link is built from the merchant identifier together with the access code, and
        // uses --landing when given.
        std::cout << (mode == Mode::Mchid ? mchid : BuildQrLink(linkPlaintext(mchid, qrCode), landing)) << '\n';
        return 0;
    }
    if (mode == Mode::Schema) {
        // file holds the schema kind here. Only "sqlite" and "postgresql" are accepted.
        if (haveStatement || (file != "sqlite" && file != "postgresql")) {
            usage();
            return 2;
        }
        std::cout << (file == "sqlite" ? schema::sqliteSchema() : schema::postgresSchema());
        return 0;
    }
    if (mode == Mode::Upgrade) {
        if (haveStatement) {
            usage();
            return 2;
        }
        try {
            // Returns the version the server started from, which is printed next to the version
            // the program now uses.
            const int from = schema::upgradePostgresDatabase(conninfo);
            std::cout << "schema version " << from << " -> " << schema::kPostgresSchemaVersion << '\n';
        } catch (const DataError &e) {
            std::cerr << "upgrade refused: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
    if (mode == Mode::CopyTo || mode == Mode::CopyFrom) {
        // --copy-from writes into a new file and so needs --db. --copy-to may read the default
        // database.
        if (haveStatement || (mode == Mode::CopyFrom && db.empty())) {
            usage();
            return 2;
        }
        try {
            if (mode == Mode::CopyTo) {
                const std::string source = db.empty() ? defaultDatabase() : db;
                const long long rows = pgcopy::copyToPostgres(source, conninfo);
                std::cout << rows << " rows copied from " << source << '\n';
            } else {
                const long long rows = pgcopy::copyFromPostgres(conninfo, db);
                std::cout << rows << " rows copied into " << db << '\n';
            }
        } catch (const DataError &e) {
            std::cerr << "copy refused: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
#ifdef TALLYON_MEMBER_IMPORT
    if (mode == Mode::ImportMembers || mode == Mode::ExportMembers) {
        // --dry-run and --create-classes apply only to --import-members. With export they are a
        // usage error.
        if (haveStatement || ((dryRun || createClasses) && mode != Mode::ImportMembers)) {
            usage();
            return 2;
        }
        const std::unique_ptr<DataService> opened = openService(db, pg);
        // An open failure prints the service's own reason and gives status 1, before any sheet is
        // read.
        if (!opened->isOpen()) {
            std::cerr << opened->openError() << '\n';
            return 1;
        }
        return mode == Mode::ImportMembers ? runImportMembers(*opened, file, dryRun, createClasses)
                                           : runExportMembers(*opened, file);
    }
#endif
    // file.empty() refuses --backup or --restore with an empty name, such as "".
    if (mode == Mode::Backup || mode == Mode::Restore) {
        if (haveStatement || file.empty()) {
            usage();
            return 2;
        }
        // With --pg the server is named: its database is refused with the
        // advice to use the server's tools, never a file copied instead.
        const std::unique_ptr<DataService> opened = openService(db, pg);
        return mode == Mode::Backup ? runBackup(*opened, file) : runRestore(*opened, file);
    }
    if (!haveStatement) {
        usage();
        return 2;
    }

    // Every mode that is not a plain statement has returned above, so only Query, Exec, Insert,
    // Json and Xml get here.
    const std::unique_ptr<DataService> opened = openService(db, pg);
    DataService &service = *opened;
    // The open state is checked here only for a server connection.
    if (!pg.empty() && !service.isOpen()) {
        std::cerr << service.openError() << '\n';
        return 1;
    }
    try {
        switch (mode) {
        case Mode::Query: printTable(service.query(statement)); break;
        case Mode::Exec: std::cout << service.execute(statement) << '\n'; break;
        case Mode::Json: std::cout << service.getjson(statement) << '\n'; break;
        case Mode::Xml: std::cout << service.getxml(statement) << '\n'; break;
        case Mode::Insert: {
            const int key = service.insertrow(statement);
            std::cout << key << '\n';
            // The key is printed either way, but the status is 1 when no positive key came back,
            // matching the usage text's "0 on failure".
            return key > 0 ? 0 : 1;
        }
        // Every enumerator is listed with no default, so a mode added later and left out here can
        // be flagged by the compiler's switch warnings.
        case Mode::Mchid:
        case Mode::QrLink:
        case Mode::Backup:
        case Mode::Restore:
        case Mode::CopyTo:
        case Mode::CopyFrom:
        case Mode::Schema:
        case Mode::Upgrade:
        case Mode::ImportMembers:
        case Mode::ExportMembers: break; // answered above
        }
    } catch (const DataError &e) {
        // A DataError from any of the statement modes prints its text alone and gives status 1.
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
