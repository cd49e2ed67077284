#pragma once

// The bare reads and writes the benchmarks hold the windows against when
// their data is on a server: the same statements straight through libpq, in
// the server's words, every value of every row touched, nothing converted.

#include "db.h"
#include "dbengine.h"

#include <QUrl>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace his::bench {

class BarePq {
public:
    // The password as the desks use it: the setting first, else libpq's own
    // password file (or PGPASSWORD). `options` are the server settings of
    // the session (libpq's "options"), none by default.
    BarePq(const QString& address, const QString& password, const QByteArray& options = {})
    {
        const QUrl url(address);
        const QByteArray host = url.host().toUtf8(), db = url.path().mid(1).toUtf8(), user = url.userName().toUtf8(),
                         port = QByteArray::number(url.port(5432)), pw = password.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "options", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(), db.constData(),
                                user.isEmpty() ? nullptr : user.constData(), options.constData(), pw.constData(),
                                nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK && PQconnectionUsedPassword(m_conn)) {
            PQfinish(m_conn);
            keys[5] = nullptr;
            m_conn = PQconnectdbParams(keys, values, 0);
        }
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_conn));
    }
    ~BarePq() { PQfinish(m_conn); }
    BarePq(const BarePq&) = delete;
    BarePq& operator=(const BarePq&) = delete;

    // Runs one statement of the layer's dialect (`?` marks) with its values
    // as text; returns the rows read, every value touched.
    qint64 read(const QString& sql, const db::Params& params = {}) { return run(sql, params, nullptr); }
    // The same for a write; `first` receives the first value of the first
    // row (an INSERT's RETURNING).
    void write(const QString& sql, const db::Params& params = {}, qint64* first = nullptr) { run(sql, params, first); }
    void plain(const char* sql) { run(QString::fromLatin1(sql), {}, nullptr); }
    // Reads the rows of one statement as text into `rows`; `columns`
    // becomes the widest row's width.
    void readText(const QString& sql, const db::Params& params, std::vector<std::vector<QString>>& rows, int& columns)
    {
        PGresult* r = exec(sql, params);
        const int n = PQntuples(r), width = PQnfields(r);
        columns = std::max(columns, width);
        for (int i = 0; i < n; ++i) {
            std::vector<QString> row(static_cast<size_t>(width));
            for (int c = 0; c < width; ++c)
                row[size_t(c)] = QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c));
            rows.push_back(std::move(row));
        }
        PQclear(r);
    }

    // Reads the whole numbers of one statement's rows, row after row, into
    // `out` (a Null as 0; a number's fraction, none in whole sums, dropped).
    void readIntegers(const QString& sql, const db::Params& params, std::vector<qint64>& out)
    {
        PGresult* r = exec(sql, params);
        const int n = PQntuples(r), width = PQnfields(r);
        out.reserve(out.size() + size_t(n) * size_t(width));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < width; ++c)
                out.push_back(std::strtoll(PQgetvalue(r, i, c), nullptr, 10));
        PQclear(r);
    }

private:
    PGresult* exec(const QString& sql, const db::Params& params)
    {
        const QByteArray text = db::detail::serverStatement(sql).toUtf8();
        std::vector<QByteArray> values;
        std::vector<const char*> pointers;
        values.reserve(size_t(params.size()));
        for (const QVariant& v : params) {
            values.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
            pointers.push_back(v.isNull() ? nullptr : values.back().constData());
        }
        PGresult* r = PQexecParams(m_conn, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                                   nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            const std::string message = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(text.toStdString() + ": " + message);
        }
        return r;
    }

    qint64 run(const QString& sql, const db::Params& params, qint64* first)
    {
        PGresult* r = exec(sql, params);
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, i, c));
        if (first)
            *first = rows > 0 && columns > 0 ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
        PQclear(r);
        return rows;
    }

    PGconn* m_conn = nullptr;
};

}  // namespace his::bench
