// SPDX-License-Identifier: GPL-3.0-or-later
// Le petit fichier des graphiques, commun aux essais des agrégats et de la fenêtre.
#pragma once

#include "sqlite.h"

namespace kesmar::test {

// Les lignes du fichier d'essai (montants en dollars ; les attendus en dix-millièmes).
//   2023-11-15 Dépôt    1000      compte 1
//   2024-01-05 Dépôt    2500,5    compte 1
//   2024-01-20 Retrait   800      compte 1  Loyer
//   2024-01-31 Retrait    45,255  compte 1  Épicerie
//   2024-02-30 Retrait    99      compte 1  Loyer      (pas un jour : écartée)
//   NULL       Dépôt       7      compte 1             (écartée)
//   2024-03-10 Retrait   120,10   compte 2  Épicerie
//   2024-03-12 Dépôt      50      compte 9 (disparu)
//   2024-03-13 Retrait    30      compte 9  catégorie 3 (disparue)
//   2024-04-01 Virement  500      compte 1             (n'ajoute rien)
//   2024-05-01 Retrait    20      compte 1
//   2024-05-02 Retrait     5      compte 2  catégorie 0 (aucune)
inline void RemplirGraphiques(Base &b) {
    b.executer(QStringLiteral(
        "INSERT INTO Compte VALUES (1, 'Chèques'), (2, 'Épargne'), (3, 'Vide');"
        "INSERT INTO Categorie VALUES (1, 'Épicerie'), (2, 'Loyer');"
        "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, idCompte, "
        "idCategorie) VALUES "
        "('2023-11-15', '', 'Dépôt', 1000, 1, NULL), ('2024-01-05', '', 'Dépôt', 2500.5, 1, NULL),"
        "('2024-01-20', '', 'Retrait', 800, 1, 2), ('2024-01-31', '', 'Retrait', 45.255, 1, 1),"
        "('2024-02-30', '', 'Retrait', 99, 1, 2), (NULL, '', 'Dépôt', 7, 1, NULL),"
        "('2024-03-10', '', 'Retrait', 120.10, 2, 1), ('2024-03-12', '', 'Dépôt', 50, 9, NULL),"
        "('2024-03-13', '', 'Retrait', 30, 9, 3), ('2024-04-01', '', 'Virement', 500, 1, NULL),"
        "('2024-05-01', '', 'Retrait', 20, 1, NULL), ('2024-05-02', '', 'Retrait', 5, 2, 0);"));
}

}  // namespace kesmar::test
