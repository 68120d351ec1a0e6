// SPDX-License-Identifier: GPL-3.0-or-later
#include "liensVirements.h"

#include "sqlite.h"
#include "tablesAnnexes.h"

namespace kesmar {

const TableAnnexe &TableVirements() { return TableAnnexeNommee(QStringLiteral("kesmar_virements")); }

QString SqlVirements(Base &base, const QString &cle, bool dedans) {
    if (EtatTableAnnexe(base, TableVirements()) != EtatAnnexe::Conforme) return {};
    // The text continues an existing WHERE, and cle is pasted in as SQL, not bound: it must be a
    // column name. NOT IN also needs both link columns free of NULL, or it would hold for no row.
    return QStringLiteral(" AND %1 %2 (SELECT IndexRetrait FROM kesmar_virements UNION ALL "
                          "SELECT IndexDepot FROM kesmar_virements)")
        .arg(cle, dedans ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
}

void DelierVirementsMemeCompte(Base &base) {
    if (EtatTableAnnexe(base, TableVirements()) != EtatAnnexe::Conforme) return;
    // IS also matches two NULL accounts, which = would not. A link with a missing transaction
    // finds no pair and stays.
    base.executer(QStringLiteral(
        "DELETE FROM kesmar_virements WHERE EXISTS (SELECT 1 FROM Transactions r, Transactions d "
        "WHERE r.IndexTransaction = kesmar_virements.IndexRetrait AND d.IndexTransaction = kesmar_virements.IndexDepot "
        "AND r.idCompte IS d.idCompte)"));
}

}  // namespace kesmar
