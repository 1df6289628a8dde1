// tallyon-gendb OUT.db [MEMBERS [BILLS]]: a scratch database for benchmarks.
#include "generator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

// Exits with 2 on a usage error, 1 when generation throws and 0 otherwise; any file already at
// OUT.db is replaced.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tallyon-gendb OUT.db [MEMBERS [BILLS]]\n");
        return 2;
    }
    // atoi turns unreadable counts into 0; the defaults are the sizes the benchmarks expect.
    const int members = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int bills = argc > 3 ? std::atoi(argv[3]) : 1000000;
    try {
        tallyon::bench::generateShopDatabase(argv[1], members, bills);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tallyon-gendb: %s\n", e.what());
        return 1;
    }
    return 0;
}
