// SPDX-License-Identifier: GPL-3.0-or-later
// La table des liens de virement, vue des fonctions qui n'ont besoin que d'elle (graphiques,
// recherche, budget, déplacements de comptes) : sans le reste des virements, pour que ces
// fonctions ne dépendent pas de ce qui les utilise.
#pragma once

#include <QString>

namespace kesmar {

class Base;
struct TableAnnexe;

const TableAnnexe &TableVirements();
// « AND cle NOT IN (…) » qui écarte les deux lignes de chaque virement (un virement n'est ni une
// dépense ni un revenu) ; rien sans table des virements, ou avec une table étrangère (non lue).
// dedans vrai : « AND cle IN (…) », les seules lignes des virements.
QString SqlVirements(Base &base, const QString &cle, bool dedans = false);
// Retire les liens dont les deux côtés portent maintenant le même compte (après un déplacement
// de transactions d'un compte vers un autre). Ne crée aucune table.
void DelierVirementsMemeCompte(Base &base);

}  // namespace kesmar
