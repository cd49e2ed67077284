#pragma once

// The two roads of the load benchmark (bench_load.cpp): a desk saving
// outpatient prescriptions through the database layer (loadlayer.cpp), and
// the same statements straight through libpq, prepared once, no savepoints
// (loadbare.cpp).

#include "db.h"

#include <QRandomGenerator>

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace his::bench::load {

constexpr int kPopularDrugs = 20;
constexpr int kWideDrugs = 500;

enum class Refusal { ShortStock, Busy, Deadlock, Serialization, ConnectionLost, Failed };
extern const char* const kRefusalNames[6];

struct Line {
    qint64 drug;
    qint64 quantity;
};

// One prescription's choices, made before it starts.
struct Order {
    qint64 patientAge;
    std::vector<Line> lines;  // 3 distinct drugs
    qint64 fee;
};

Order makeOrder(QRandomGenerator& random, bool popular);

struct Outcome {
    bool saved = false;
    Refusal refusal = Refusal::Failed;
    qint64 shortDrug = 0;
    QString message;
};

// The clerk choosing the next drug.
void think(int ms);

class LayerDesk {
public:
    explicit LayerDesk(const QString& address);
    qint64 serverPid();
    Outcome save(const Order& o, int thinkMs);

private:
    std::unique_ptr<db::Database> m_db;
};

class BareDesk {
public:
    explicit BareDesk(const QString& address);
    ~BareDesk() { PQfinish(m_conn); }
    BareDesk(const BareDesk&) = delete;
    BareDesk& operator=(const BareDesk&) = delete;
    qint64 serverPid() const { return PQbackendPID(m_conn); }
    Outcome save(const Order& o, int thinkMs);

private:
    struct Failure {
        QByteArray state;
        std::string message;
    };

    PGresult* exec(int statement, const std::vector<QByteArray>& params);
    qint64 value(int statement, const std::vector<QByteArray>& params);
    qint64 rows(int statement, const std::vector<QByteArray>& params);
    void plain(const char* sql);

    PGconn* m_conn = nullptr;
};

}  // namespace his::bench::load
