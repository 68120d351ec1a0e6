// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecritures.h"

namespace kesmar {

namespace {

// Each object holds one INSERT, built in its constructor and rerun for every row. Values are bound
// by position, so the column list, the placeholders and the bind order must change together.
QString sqlAjout(bool avecCle) {
    return QStringLiteral("INSERT INTO Transactions (%1DateTransaction, DetailsTransaction, TypeTransaction, "
                          "MontantTransaction, idCompte, idCategorie) VALUES (%2?, ?, ?, ?, ?, ?)")
        .arg(avecCle ? QStringLiteral("IndexTransaction, ") : QString(), avecCle ? QStringLiteral("?, ") : QString());
}

}  // namespace

AjoutTransaction::AjoutTransaction(Base &base, bool avecCle)
    : base_(base), avecCle_(avecCle), ins_(base, sqlAjout(avecCle)) {}

std::int64_t AjoutTransaction::ajouter(const NouvelleTransaction &t, const Valeur &cle) {
    // SQLite refuses new bindings on a statement still mid-run, so the reset comes before the
    // first bind.
    ins_.reinitialiser();
    int k = 1;
    // With a key, it takes parameter 1 and the date moves to 2; otherwise the date is 1 and cle is
    // ignored.
    if (avecCle_) ins_.bind(k++, cle);
    for (const Valeur *v : {&t.date, &t.details, &t.type, &t.montant, &t.idCompte, &t.idCategorie}) ins_.bind(k++, *v);
    ins_.executer();
    return base_.dernierId();
}

AjoutEntree::AjoutEntree(Base &base, const QString &table)
    : ins_(base, QStringLiteral("INSERT INTO %1 (id, nom) VALUES (?, ?)").arg(table)) {}

void AjoutEntree::ajouter(const Valeur &id, const Valeur &nom) {
    ins_.reinitialiser();
    ins_.bind(1, id);
    ins_.bind(2, nom);
    ins_.executer();
}

}  // namespace kesmar
