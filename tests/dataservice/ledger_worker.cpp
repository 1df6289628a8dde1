// A helper process of the ledger tests: saves bills and recharges through
// the ledger on the cards of a database, as one more PC of the shop would.
//
//   ledger_worker DB SEED BILLS RECHARGES [GO]
//
// DB is a database file, or pg: followed by a libpq connection string.
// The operations are shuffled by SEED and spread over every card except the
// test member; each carries its card's wxid and name, and each bill's
// descript names the seed. BILLS = -1 runs until the process is killed.
// Amounts are whole cents from 0.01 to 100.00. With GO, the worker opens the
// database and then waits until the file GO exists, so several workers start
// saving together.
//
//   ledger_worker DB reverse BILL GO
//
// reverses bill BILL once, after GO exists; exits 0 when it reversed the
// bill, 3 when the ledger refused (printing why), 1 on another failure.
#include "dataerror.h"
#include "dataservice.h"
#include "ledger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv)
{
    using namespace tallyon;
    if (argc == 5 && std::string(argv[2]) == "reverse") {
        try {
            const std::string db = argv[1];
            const std::unique_ptr<DataService> opened = db.rfind("pg:", 0) == 0
                ? std::make_unique<DataService>(PostgresConnInfo{db.substr(3)})
                : std::make_unique<DataService>(db);
            if (!opened->isOpen())
                throw std::runtime_error(opened->openError());
            while (access(argv[4], F_OK) != 0)
                usleep(200);
            try {
                ledger::reverseBill(*opened, std::strtoll(argv[3], nullptr, 10));
            } catch (const DataError &e) {
                std::printf("%s\n", e.what());
                return 3;
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "ledger_worker: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: ledger_worker DB SEED BILLS RECHARGES [GO]\n");
        return 2;
    }
    const std::string path = argv[1];
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    const long bills = std::strtol(argv[3], nullptr, 10);
    const long recharges = std::strtol(argv[4], nullptr, 10);
    try {
        const std::unique_ptr<DataService> opened = path.rfind("pg:", 0) == 0
            ? std::make_unique<DataService>(PostgresConnInfo{path.substr(3)})
            : std::make_unique<DataService>(path);
        DataService &service = *opened;
        if (!service.isOpen())
            throw DataError(service.openError());
        struct Card {
            long long rowId;
            std::string wxid, name;
        };
        std::vector<Card> cards;
        const DataPacket rows = service.query("SELECT row_id, wxid, cus_name FROM wxVIPcard WHERE wxid<>'0000'");
        for (const Row &r : rows.rows)
            cards.push_back({valueToInt(r[0]), valueToText(r[1]), valueToText(r[2])});
        if (cards.empty())
            throw DataError("no cards");
        if (argc == 6) {
            while (access(argv[5], F_OK) != 0)
                usleep(1000);
        }
        const std::string descript = "worker " + std::string(argv[2]);
        std::uniform_int_distribution<int> cents(1, 10000);
        std::uniform_int_distribution<std::size_t> pick(0, cards.size() - 1);
        auto run = [&](bool bill) {
            const Card &card = cards[pick(random)];
            const double amount = cents(random) / 100.0;
            if (bill) {
                ledger::BillInput b;
                b.cardRowId = card.rowId;
                b.wxid = card.wxid;
                b.cusName = card.name;
                b.descript = descript;
                b.amount = amount;
                ledger::saveBill(service, b);
            } else {
                ledger::recharge(service, card.rowId, amount);
            }
        };
        if (bills < 0) {
            std::bernoulli_distribution coin(0.5);
            for (;;)
                run(coin(random));
        }
        std::vector<char> ops(static_cast<std::size_t>(bills), 1);
        ops.resize(static_cast<std::size_t>(bills + recharges), 0);
        std::shuffle(ops.begin(), ops.end(), random);
        for (const char bill : ops)
            run(bill != 0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ledger_worker: %s\n", e.what());
        return 1;
    }
    return 0;
}
