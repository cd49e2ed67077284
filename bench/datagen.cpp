/*
 * Writes a data file full of made-up hospital records, repeatable from a seed. generate() creates
 * the schema, switches off SQLite's costly guarantees, drops the indexes, lets Generator::run()
 * write the rows inside one transaction, then rebuilds the indexes and returns to WAL. The
 * Generator's methods share one Random, one set of Insert statements and in-memory tables of
 * prices and quantities. Purchases and prescriptions add to each drug's tallies, and stock() turns
 * these into stock figures at the end, so it has to run after the last month.
 */
#include "datagen.h"

#include "db.h"
#include "password.h"
#include "schema.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <utility>

#include <algorithm>
#include <cmath>
#include <vector>

namespace his::datagen {

namespace {

constexpr qint64 Yuan = 10000;  // Money counts 1/10000 yuan

// A small, fixed generator: the same seed gives the same file on every
// platform (std::mt19937_64 is fixed, but the standard distributions are not).
class Random {
public:
    // One output is thrown away here. Dropping or adding a draw anywhere shifts all later ones and
    // so changes the generated file for a given seed.
    explicit Random(std::uint64_t seed) : m_state(seed ^ 0x9E3779B97F4A7C15ull) { next(); }
    std::uint64_t next()
    {
        // This is the SplitMix64 step: the state moves on by a fixed odd number and the lines
        // below scramble a copy of it. It relies on unsigned arithmetic wrapping around.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits divided by 2^53, which a double holds exactly, so the result is at least 0
    // and stays below 1.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // An integer in [lo, hi].
    qint64 between(qint64 lo, qint64 hi) { return lo + qint64(next() % std::uint64_t(hi - lo + 1)); }
    // Since unit() stays below 1, a chance of 1 is always true and a chance of 0 never is. A draw
    // is used up either way.
    bool chance(double p) { return unit() < p; }
    // Index in [0, n), the low ones far more often (a few drugs sell most).
    int skewed(int n) { return std::min(n - 1, int(std::pow(unit(), 2.2) * n)); }
    // A count around `mean` (a rounded mean keeps the totals).
    int around(double mean)
    {
        // Spreads evenly over 30 percent to each side, then rounds up or down at random by the
        // fraction. A mean of 5.2 gives values from 3.64 to 6.76, and a value of 4.3 becomes 5 in
        // 30 percent of cases and 4 otherwise. Small means can give 0, so callers that need at
        // least one apply their own minimum.
        const double spread = mean * 0.3;
        const double v = mean - spread + unit() * 2 * spread;
        const int whole = int(v);
        return whole + (chance(v - whole) ? 1 : 0);
    }

private:
    std::uint64_t m_state;
};

// One INSERT, prepared once by the database layer and reused for every row.
class Insert {
public:
    Insert(db::Database& db, const char* sql) : m_db(db), m_sql(QString::fromUtf8(sql)) {}
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // The values are queued in call order and bound to the `?` marks in that order, so a chain of
    // calls must follow the statement's column list, with null() holding the place of a missing
    // value.
    Insert& i(qint64 v) { m_params << v; return *this; }
    Insert& t(const QString& v) { m_params << v; return *this; }
    Insert& null() { m_params << QVariant(); return *this; }
    qint64 run()
    {
        // Empties the queue before the statement runs, so the next row starts clean even if this
        // one throws.
        const db::Params params = std::exchange(m_params, {});
        m_db.execute(m_sql, params);
        // Callers use this as the number of the new row. Two of the statements are updates, and
        // their callers ignore it.
        return m_db.lastInsertId();
    }

private:
    db::Database& m_db;
    QString m_sql;
    db::Params m_params;
};

const QStringList& surnames()
{
    static const QStringList s = QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹")
                                     .split(QLatin1Char(' '));
    return s;
}

const QStringList& givenChars()
{
    static const QStringList s = QStringLiteral("伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂 英 华 玉 兰 建 国 红 文 辉 宁")
                                     .split(QLatin1Char(' '));
    return s;
}

QString personName(Random& r)
{
    QString n = surnames().at(int(r.next() % surnames().size()));
    // Six names in ten get two given characters and the rest get one.
    const int given = r.chance(0.6) ? 2 : 1;
    for (int k = 0; k < given; ++k)
        n += givenChars().at(int(r.next() % givenChars().size()));
    return n;
}

QString letters(Random& r, int n)
{
    QString s;
    for (int k = 0; k < n; ++k)
        s += QLatin1Char(char('A' + r.next() % 26));
    return s;
}

QString isoDate(const QDate& d) { return d.toString(Qt::ISODate); }

QString isoTime(const QDate& d, Random& r)
{
    // Times fall between 08:00:00 and 17:59:59, padded to two digits so that their text sorts in
    // time order.
    return QStringLiteral("%1 %2:%3:%4")
        .arg(isoDate(d))
        .arg(r.between(8, 17), 2, 10, QLatin1Char('0'))
        .arg(r.between(0, 59), 2, 10, QLatin1Char('0'))
        .arg(r.between(0, 59), 2, 10, QLatin1Char('0'));
}

// Amounts are in Money's raw units, quantities in pieces as drawn. `issued` and `bought` grow
// while the months are written, and `opening` is provisional until stock() has checked it against
// them.
struct Drug {
    qint64 price;  // sale price
    qint64 cost;   // purchase price
    qint64 issued = 0;
    qint64 bought = 0;
    qint64 opening = 0;
};

// Indexes are dropped during the bulk load and made again afterwards from
// their own statements: one sort per index instead of a random insert per row.
QList<QPair<QString, QString>> dropIndexes(db::Database& db)
{
    QList<QPair<QString, QString>> out;
    {
        // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY constraints have no
        // statement of their own and cannot be dropped, so the NULL test leaves them out.
        auto q = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (q.next())
            out.append({q.text(QStringLiteral("name")), q.text(QStringLiteral("sql"))});
    }
    // The names are collected first and the query has gone out of scope by now: SQLite refuses to
    // drop an index while a SELECT is still open on the connection.
    for (const auto& [name, sql] : out)
        db.execute(QStringLiteral("DROP INDEX %1").arg(db::Database::quoteIdentifier(name)));
    return out;
}

// The writing of one file: the reference data first, then month by month
// the receipts, the outpatients and the inpatients, then the stock. Every
// draw comes from one generator in a fixed order, so the same options give
// the same file.
class Generator {
public:
    Generator(db::Database& db, const Options& options)
        : m_db(db), o(options), r(options.seed),
          byb(db, "INSERT INTO M_BYB (BYXM, BYXB, BYNL, JTZZ, LXFS, SZBF, SSKS_NBBH, ZYRQ, SFZY, YH_NBBH, CYRQ, SFCY, SJZJE, JZSJ, JZYH_NBBH, SFJZ) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          cf(db, "INSERT INTO M_CF (BY_NBBH, KSXX_NBBH, YSXX_NBBH, RQ, NF, YF, RF, SKFS, SFJE, YH_NBBH) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          line(db, "INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, ?, ?)"),
          feeLine(db, "INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, ?, ?)"),
          deposit(db, "INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, YH_NBBH, SJ) VALUES (?, ?, ?, ?)"),
          receipt(db, "INSERT INTO K_JHJLB (JHBH, JHRQ, GHS_NBBH, NF, YF, RF, YH_NBBH) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          receiptLine(db, "INSERT INTO K_JHJL_YPZLB (JHJL_NBBH, YPZL_NBBH, JHSL, JHJE, SCRQ, YXQZ, SCPH, SM) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, '')"),
          updateSettled(db, "UPDATE M_BYB SET SJZJE = ? WHERE NBBH = ?"),
          paid(db, "UPDATE M_CF SET SFJE = ? WHERE NBBH = ?")
    {
    }

    Counts run()
    {
        // Zero or negative years still give one full year.
        const int months = 12 * std::max(1, o.years);
        n.months = months;
        // The last month written is the one holding lastDay. With one year and a last day in June,
        // the start is 1 June less 11 months, which is 1 July of the year before.
        const QDate first = QDate(o.lastDay.year(), o.lastDay.month(), 1).addMonths(-(months - 1));
        // The months need both of these first: they look up doctors' departments, fee prices and
        // drug prices in the tables filled here.
        references();
        drugList();
        for (int m = 0; m < months; ++m) {
            const QDate monthStart = first.addMonths(m);
            // Receipts first: what the month sells is bought in it.
            receipts(monthStart);
            outpatients(monthStart);
            inpatients(monthStart);
        }
        stock();
        // Leaves the last receipt number used in the same form as on the receipts, so 208 is
        // stored as JH0000208. This and the statements below are updates without a condition: they
        // add no row, so the tables must already hold one.
        m_db.execute(QStringLiteral("UPDATE K_JHJLB_JHBH SET JHBH = ?"),
                     {QStringLiteral("JH%1").arg(receiptNo, 7, 10, QLatin1Char('0'))});
        m_db.execute(QStringLiteral("UPDATE sys_NYB SET NF = ?, YF = ?, RF = ?"),
                     {o.lastDay.year(), o.lastDay.month(), o.lastDay.day()});
        m_db.execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = ?, CSYF = ?"), {first.year(), first.month()});
        m_db.execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
        return n;
    }

private:
    static constexpr int users = 12;
    static constexpr int doctors = 60;
    static constexpr int feeItems = 50;
    static constexpr int suppliers = 120;

    // Counts on the accounts being numbered 1 to 12 without gaps.
    qint64 user() { return r.between(1, users); }

    // Users (the super user is there already), departments, doctors, fee items, suppliers.
    void references()
    {
        db::Database& h = m_db;
        {
            Insert account(h, "INSERT INTO sys_YHB (YHM, KL) VALUES (?, ?)");
            // Hashed once and shared, so the cost is not paid again for each account.
            const QString kl = password::hash(QString(), password::HashCost::minimal());
            // One fewer than `users`, because the account already present makes up the twelfth.
            for (int k = 0; k < users - 1; ++k)
                account.t(QStringLiteral("操作员%1").arg(k + 1, 2, 10, QLatin1Char('0'))).t(kl).run();
        }
        const QStringList departments = QStringLiteral("内科 外科 儿科 妇产科 骨科 眼科 耳鼻喉科 口腔科 皮肤科 中医科 急诊科 神经内科 心内科 消化内科 泌尿外科")
                                            .split(QLatin1Char(' '));
        {
            Insert ks(h, "INSERT INTO M_KSXXB (PYM, KSMC, FZR) VALUES (?, ?, ?)");
            for (int k = 0; k < departments.size(); ++k)
                ks.t(QStringLiteral("KS%1").arg(k + 1)).t(departments.at(k)).t(personName(r)).run();
        }
        // One slot more than there are doctors, so that a doctor's row number is the index.
        // feePrice and drugs are laid out the same way, with slot 0 unused.
        doctorDept.assign(doctors + 1, 0);
        {
            Insert ys(h, "INSERT INTO M_YSXXB (PYM, YSXM, M_KSXXB_NBBH) VALUES (?, ?, ?)");
            for (int k = 1; k <= doctors; ++k) {
                // Deals the doctors round the 15 departments: doctor 15 gets department 15, doctor
                // 16 gets 1 + 15 % 15 = 1. The result is used as a row number, so it relies on the
                // new table numbering its rows from 1 in insertion order.
                doctorDept[k] = 1 + (k - 1) % int(departments.size());
                ys.t(QStringLiteral("YS%1").arg(k)).t(QStringLiteral("医生%1").arg(k, 3, 10, QLatin1Char('0')))
                    .i(doctorDept[k]).run();
            }
        }
        feePrice.assign(feeItems + 1, 0);
        {
            Insert fee(h, "INSERT INTO M_MZJFXMB (PYM, JFMC) VALUES (?, ?)");
            for (int k = 1; k <= feeItems; ++k) {
                // From 2 to 300 whole yuan. The price is not part of the inserted row;
                // writeLines() takes it from here.
                feePrice[k] = r.between(2, 300) * Yuan;
                fee.t(QStringLiteral("JF%1").arg(k)).t(QStringLiteral("收费项目%1").arg(k, 2, 10, QLatin1Char('0'))).run();
            }
        }
        Insert ghs(h, "INSERT INTO K_GHSB (PYM, MC, FZRXM, DZ, DH) VALUES (?, ?, ?, ?, ?)");
        for (int k = 1; k <= suppliers; ++k)
            ghs.t(QStringLiteral("GHS%1").arg(k)).t(QStringLiteral("医药公司%1").arg(k, 3, 10, QLatin1Char('0')))
                .t(personName(r)).t(QStringLiteral("市区%1号").arg(k)).t(QStringLiteral("0571-%1").arg(80000000 + k)).run();
    }

    // Drugs: names, prices, categories, units.
    void drugList()
    {
        // A scale of 0.1 gives 400 drugs; a scale of 0.001 would give 4 and is raised to 20.
        drugCount = std::max(20, int(std::lround(4000 * o.scale)));
        drugs.assign(drugCount + 1, Drug{});
        const QStringList stems = QStringLiteral("阿莫西林 头孢 布洛芬 板蓝根 维生素 复方 甘草 氨溴索 硝苯地平 二甲双胍 阿司匹林 奥美拉唑 罗红霉素 葡萄糖 氯化钠 黄连 当归 连花 银翘 感冒")
                                      .split(QLatin1Char(' '));
        const QStringList forms = QStringLiteral("片 胶囊 颗粒 注射液 口服液 丸 软膏 滴眼液").split(QLatin1Char(' '));
        Insert yp(m_db, "INSERT INTO K_YPZLB (PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, GG, BZ, YXQ, SCDW, DZ, DH, CZ, YB, SM) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, '', '', '', '', '')");
        for (int k = 1; k <= drugCount; ++k) {
            Drug& d = drugs[k];
            d.price = r.between(5, 20000) * 100;  // 0.05 to 200 yuan
            // From 60 to 90 percent of the sale price. The price is a multiple of 100, so the
            // division is exact: 500 * 75 / 100 = 375.
            d.cost = d.price * r.between(60, 90) / 100;
            const QString stem = stems.at(int(r.next() % stems.size()));
            const QString form = forms.at(int(r.next() % forms.size()));
            // C++17 evaluates a chain of calls from left to right, so the draws below happen in
            // the order written. Two draws among the arguments of a single call would have no
            // fixed order and could differ between compilers.
            yp.t(letters(r, 2) + QString::number(k)).t(QStringLiteral("%1%2%3").arg(stem).arg(k).arg(form)).i(d.price)
                .t(QStringLiteral("国药准字H%1").arg(k, 8, 10, QLatin1Char('0'))).i(r.between(1, 3)).i(r.between(1, 7))
                .t(QStringLiteral("%1mg").arg(r.between(1, 50) * 10)).t(QString::number(r.between(1, 3)))
                .t(QStringLiteral("制药厂%1").arg(r.between(1, 200))).run();
            d.opening = r.between(0, 500);
        }
        n.drugs = drugCount;
    }

    // The lines of one prescription; returns its total.
    qint64 writeLines(qint64 cfNo, double drugMean, double feeMean)
    {
        qint64 total = 0;
        // At least one drug line for each prescription, whatever the draw.
        const int lines = std::max(1, r.around(drugMean));
        for (int k = 0; k < lines; ++k) {
            // Drug numbers start at 1, and low numbers come up most. The same drug can be drawn
            // twice for one prescription.
            const int d = 1 + r.skewed(drugCount);
            const qint64 qty = r.between(1, 12);
            const qint64 amount = qty * drugs[d].price;
            line.i(cfNo).i(d).i(qty).i(amount).run();
            // stock() later takes this tally off what was there and bought, so it must match the
            // quantity written in the line.
            drugs[d].issued += qty;
            total += amount;
            ++n.drugLines;
        }
        // Fee lines have no minimum. A mean of 1.3 can draw 0.91, which becomes 0 in 9 percent of
        // cases and 1 otherwise.
        const int fees = r.around(feeMean);
        for (int k = 0; k < fees; ++k) {
            const int f = int(r.between(1, feeItems));
            feeLine.i(cfNo).i(f).i(feePrice[f]).run();
            total += feePrice[f];
            ++n.feeLines;
        }
        return total;
    }

    // A prescription and its lines: its number and its total.
    QPair<qint64, qint64> writePrescription(qint64 patient, const QDate& day, int doctor, int skfs, bool inpatient)
    {
        // The lines need the prescription's number, so its row goes in first with an SFJE of 0.
        // The total is known after the lines and is handed back to the caller.
        const qint64 no = cf.i(patient).i(doctorDept[doctor]).i(doctor).t(isoDate(day)).i(day.year()).i(day.month())
                              .i(day.day()).i(skfs).i(0).i(user()).run();
        const qint64 total = inpatient ? writeLines(no, 3.0, 1.3) : writeLines(no, 2.9, 1.5);
        return QPair<qint64, qint64>(no, total);
    }

    void receipts(const QDate& monthStart)
    {
        const int days = monthStart.daysInMonth();
        const int receiptsThisMonth = std::max(1, r.around(208.0 * o.scale));
        for (int k = 0; k < receiptsThisMonth; ++k) {
            const QDate day = monthStart.addDays(r.between(0, days - 1));
            ++receiptNo;
            const qint64 head = receipt.t(QStringLiteral("JH%1").arg(receiptNo, 7, 10, QLatin1Char('0'))).t(isoDate(day))
                                    .i(r.between(1, suppliers)).i(day.year()).i(day.month()).i(day.day()).i(user()).run();
            ++n.receipts;
            const int lines = r.between(1, 16);
            for (int l = 0; l < lines; ++l) {
                const int d = 1 + r.skewed(drugCount);
                // The factor uses whole division, so purchases grow in steps with the number of
                // drugs: 4000 drugs give 4000 / 400 + 1 = 11 and quantities of 220 to 3300, while
                // 20 drugs give 1 and 20 to 300.
                const qint64 qty = r.between(20, 300) * (drugCount / 400 + 1);
                receiptLine.i(head).i(d).i(qty).i(qty * drugs[d].cost).t(isoDate(day.addMonths(-3)))
                    .t(isoDate(day.addYears(2))).t(QStringLiteral("P%1").arg(r.between(100000, 999999))).run();
                // Feeds stock() together with `issued`; the amount above is at cost, not at the
                // sale price.
                drugs[d].bought += qty;
                ++n.receiptLines;
            }
        }
    }

    // Outpatients: one patient row and one prescription each, mostly paid.
    void outpatients(const QDate& monthStart)
    {
        const int days = monthStart.daysInMonth();
        const int outpatients = r.around(16667.0 * o.scale);
        for (int k = 0; k < outpatients; ++k) {
            // Spreads the patients evenly and in date order. With 300 patients in 30 days, number
            // 0 falls on the first day and number 299 on 299 * 30 / 300 = 29 days later, the last
            // one.
            const QDate day = monthStart.addDays(qint64(k) * days / std::max(1, outpatients));
            // The row has 16 values to match the statement; the fields that admit() fills for a
            // stay are null or 0 here.
            const qint64 patient = byb.t(personName(r)).i(r.chance(0.5)).i(r.between(1, 90)).null().null().null().null()
                                       .null().i(0).i(user()).null().i(0).i(0).null().i(0).i(0).run();
            // 95 percent get 1, and the remaining 5 percent split evenly between 0 and 2. The
            // second draw takes place only when the first one fails.
            const int skfs = r.chance(0.95) ? 1 : (r.chance(0.5) ? 0 : 2);
            const auto [no, total] = writePrescription(patient, day, int(r.between(1, doctors)), skfs, false);
            // Prescriptions with 0 or 2 keep the SFJE of 0 they were inserted with.
            if (skfs == 1)
                paid.i(total).i(no).run();
            ++n.outpatientPrescriptions;
        }
    }

    // Inpatients admitted this month, their prescriptions over the stay,
    // deposits and settlement. Those still in on the last day stay open.
    void inpatients(const QDate& monthStart)
    {
        const int days = monthStart.daysInMonth();
        const int admissions = r.around(250.0 * o.scale);
        for (int k = 0; k < admissions; ++k) {
            const QDate in = monthStart.addDays(r.between(0, days - 1));
            // A stay of 2 to 22 days can run into the next month or past lastDay; admit() and the
            // tests below deal with that.
            const QDate out = in.addDays(r.between(2, 22));
            const int doctor = int(r.between(1, doctors));
            const qint64 no = admit(in, out, doctor);
            qint64 charged = 0;
            const int prescriptions = std::max(1, r.around(5.2));
            for (int p = 0; p < prescriptions; ++p) {
                // Steps evenly through the stay: 5 prescriptions in 10 days fall on days 0, 2, 4,
                // 6 and 8. The share stays below 1, so none falls on the day of discharge.
                const QDate day = in.addDays(qint64(p) * in.daysTo(out) / prescriptions);
                // The days don't go backwards as p grows, so the first one past the end finishes
                // the loop.
                if (day > o.lastDay)
                    break;
                charged += writePrescription(no, day, doctor, 2, true).second;
                ++n.inpatientPrescriptions;
            }
            deposits(no, in);
            // The same condition as `settled` in admit(), and the two must stay alike. admit()
            // wrote 0 because the charges were not known yet. Nine in ten settle the full sum, the
            // rest 50 to 99 percent of it, cut to a whole raw unit.
            if (out <= o.lastDay && out.addDays(2) <= o.lastDay)
                updateSettled.i(r.chance(0.9) ? charged : charged * r.between(50, 99) / 100).i(no).run();
        }
    }

    // The inpatient's row: admitted on `in`, discharged on `out` when that
    // is past, settled up to two days later when that is past too.
    qint64 admit(const QDate& in, const QDate& out, int doctor)
    {
        const bool discharged = out <= o.lastDay;
        // Asks for two full days after discharge, the longest delay drawn below, so a settlement
        // cannot fall after lastDay. Someone discharged the day before lastDay counts as
        // discharged but not settled.
        const bool settled = discharged && out.addDays(2) <= o.lastDay;
        const int user1 = int(user());
        // The row is queued in pieces and written by run() further down. Both branches of each
        // test must add the same number of values, or the later ones would slip into the wrong
        // columns.
        byb.t(personName(r)).i(r.chance(0.5)).i(r.between(1, 90)).t(QStringLiteral("某某市某某路%1号").arg(r.between(1, 999)))
            .t(QStringLiteral("13%1").arg(r.between(100000000, 999999999))).t(wards.at(int(r.next() % wards.size())))
            .i(doctorDept[doctor]).t(isoDate(in)).i(1).i(user1);
        if (discharged)
            byb.t(isoDate(out));
        else
            byb.null();
        byb.i(discharged ? 1 : 0).i(0);
        // Drawn even when the stay is not settled; moving it into the branch would shift the draws
        // that follow.
        const QDate settledOn = out.addDays(r.between(0, 2));
        if (settled)
            byb.t(isoTime(settledOn, r)).i(user());
        else
            byb.null().i(0);
        const qint64 no = byb.i(settled ? 1 : 0).run();
        ++n.inpatients;
        if (!settled)
            ++n.unsettled;
        return no;
    }

    // Up to four deposits three days apart, now and then a refund.
    void deposits(qint64 patient, const QDate& in)
    {
        const int payments = r.between(1, 4);
        for (int p = 0; p < payments; ++p) {
            // Payments fall 0, 3, 6 and 9 days after admission, whether or not the patient has
            // left by then.
            const QDate day = in.addDays(p * 3);
            if (day > o.lastDay)
                break;
            // Deposits are 500 to 3000 yuan. From the second payment on, one in twenty is a refund
            // of 100 to 1000 yuan, stored as a negative amount and still counted as a deposit.
            const qint64 amount = p > 0 && r.chance(0.05) ? -r.between(1, 10) * 100 * Yuan : r.between(5, 30) * 100 * Yuan;
            deposit.i(patient).i(amount).i(user()).t(isoTime(day, r)).run();
            ++n.deposits;
        }
    }

    // Opening and current stock: what was there, plus what was bought, less
    // what was issued.
    void stock()
    {
        Insert kcb(m_db, "INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)");
        Insert cs(m_db, "INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, ?, ?)");
        for (int k = 1; k <= drugCount; ++k) {
            Drug& d = drugs[k];
            // Raises the opening stock where more was issued than was ever there, so no current
            // stock ends below zero. With 100 opening, 300 bought and 450 issued, a draw of 20
            // makes the opening 450 - 300 + 20 = 170 and leaves 20.
            if (d.opening + d.bought < d.issued)
                d.opening = d.issued - d.bought + r.between(0, 200);
            // Must come after the correction above, so that opening, purchases and issues add up
            // to the current stock written next.
            cs.i(k).i(d.opening).i(d.cost).run();
            kcb.i(k).i(d.opening + d.bought - d.issued).run();
        }
    }

    db::Database& m_db;
    // A reference: the options must outlive the generator.
    const Options& o;
    Random r;
    Counts n;
    std::vector<int> doctorDept;
    std::vector<qint64> feePrice;
    int drugCount = 0;
    std::vector<Drug> drugs;
    // Runs on across the months, so receipt numbers don't repeat, and ends as the last number
    // used, which run() stores.
    qint64 receiptNo = 0;
    const QStringList wards = QStringLiteral("一病区 二病区 三病区 四病区 五病区").split(QLatin1Char(' '));
    Insert byb, cf, line, feeLine, deposit, receipt, receiptLine, updateSettled, paid;
};

}  // namespace

Counts generate(const QString& path, const QString& password, const Options& o)
{
    schema::create(path, password, schema::Kind::DataFile, password::HashCost::minimal());
    auto db = db::Database::open(path, password);
    // Without a journal SQLite cannot roll back, so a run that fails midway can leave a damaged
    // file that has to be thrown away and generated again.
    db->scalar(QStringLiteral("PRAGMA journal_mode = OFF"));
    db->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // A negative size is in KiB, so this allows about 400 MB of cached pages.
    db->execute(QStringLiteral("PRAGMA cache_size = -400000"));
    // Spares a lookup for each inserted row. SQLite ignores this setting inside a transaction, so
    // it has to come before BEGIN.
    db->execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const auto indexes = dropIndexes(*db);
    // One transaction for the rows and the index rebuild; otherwise each INSERT would be a commit
    // of its own.
    db->execute(QStringLiteral("BEGIN"));
    const Counts n = Generator(*db, o).run();
    for (const auto& [name, sql] : indexes)
        db->execute(sql);
    db->execute(QStringLiteral("COMMIT"));
    // SQLite cannot switch to WAL inside a transaction, so this waits for the COMMIT. The mode is
    // stored in the file and holds for later connections.
    db->scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
    db->close();
    return n;
}

}  // namespace his::datagen
