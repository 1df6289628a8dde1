// tallyon-makedb OUT.db FILE.sql...: creates a new database from SQL files.
// The file is written under a temporary name and renamed when complete, so
// an interrupted build never leaves a half-made database behind.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tallyon-makedb OUT.db FILE.sql...\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string tmp = out + ".tmp";
    std::remove(tmp.c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "tallyon-makedb: %s: %s\n", tmp.c_str(), sqlite3_errmsg(db));
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tallyon-makedb: cannot read %s\n", argv[i]);
            status = 1;
            break;
        }
        std::stringstream text;
        text << in.rdbuf();
        char *err = nullptr;
        const std::string sql = "BEGIN;\n" + text.str() + "\nCOMMIT;";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "tallyon-makedb: %s: %s\n", argv[i], err ? err : "error");
            sqlite3_free(err);
            status = 1;
        }
    }
    sqlite3_close(db);
    if (status != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        return status ? status : 1;
    }
    return 0;
}
