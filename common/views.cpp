/*
 * Views are held as data and turned into CREATE VIEW text. Each join adds its columns to the
 * select list and its clause to the FROM part, both in the order declared, so a join's condition
 * may only use aliases that stand before it.
 */
#include "views.h"

namespace his::views {

QString Join::clause() const
{
    const QString named = table + QStringLiteral(" AS ") + alias;
    return on.isEmpty() ? named : QStringLiteral(" LEFT JOIN ") + named + QStringLiteral(" ON ") + on;
}

QString View::createStatement() const
{
    QStringList columns;
    QString from;
    for (const Join& j : joins) {
        // A column keeps its bare name in the view, so a name may be listed by one join only: NBBH
        // comes from c, and the other tables' NBBH serve in the conditions alone.
        for (const QString& c : j.columns)
            columns << j.alias + QLatin1Char('.') + c + QStringLiteral(" AS ") + c;
        from += j.clause();
    }
    return QStringLiteral("CREATE VIEW ") + name + QStringLiteral(" AS SELECT ") + columns.join(QStringLiteral(", "))
        + QStringLiteral(" FROM ") + from + QLatin1Char(';');
}

const View& prescriptions()
{
    // A missing reference hides no prescription.
    static const View view{
        QStringLiteral("M_CF_CX"),
        {
            {"c", "M_CF", "", {"NBBH", "BY_NBBH", "KSXX_NBBH", "YSXX_NBBH", "RQ", "NF", "YF", "RF", "SKFS", "SFJE", "YH_NBBH"}},
            {"b", "M_BYB", "b.NBBH = c.BY_NBBH", {"BYXM", "BYXB", "BYNL", "SZBF", "SFZY", "SFJZ", "SJZJE"}},
            {"k", "M_KSXXB", "k.NBBH = c.KSXX_NBBH", {"KSMC"}},
            {"y", "M_YSXXB", "y.NBBH = c.YSXX_NBBH", {"YSXM"}},
            {"u", "sys_YHB", "u.NBBH = c.YH_NBBH", {"YHM"}},
        }};
    return view;
}

QString createScript()
{
    return QStringLiteral("-- The views declared in the code.\n") + prescriptions().createStatement()
        + QLatin1Char('\n');
}

}  // namespace his::views
