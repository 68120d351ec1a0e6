// SPDX-License-Identifier: GPL-3.0-or-later
// Les chiffres des graphiques : le solde en fin de mois, les dépôts et retraits de chaque
// mois d'une année, les retraits d'une année par catégorie. Une requête d'agrégat par
// graphique ; les sommes en dix-millièmes (chaque montant arrondi comme « Total restant »).
// Une ligne sans date valide (AAAA-MM-JJ d'un vrai jour) n'est placée dans aucun mois :
// elle est comptée à part, avec sa somme, pour que rien ne manque au total.
#pragma once

#include "recherche.h"
#include "sqlite.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kesmar {

// Le compte des graphiques ; vide : tous les comptes, ceux qui ont disparu compris.
using CompteGraphique = std::optional<std::int64_t>;

// Les lignes laissées de côté faute de date valide.
struct LignesEcartees {
    std::int64_t nb = 0;
    std::int64_t somme = 0;  // dépôts moins retraits, dix-millièmes
};

struct PointSolde {
    QDate finDeMois;        // dernier jour du mois
    std::int64_t solde = 0;  // dix-millièmes, toutes les lignes datées jusqu'à ce jour
};
struct SoldeMensuel {
    std::vector<PointSolde> points;  // chaque mois du premier au dernier, même sans ligne
    LignesEcartees ecartees;
};
SoldeMensuel LireSoldeMensuel(Base &base, const CompteGraphique &compte);

struct ChiffresMois {
    std::int64_t depots = 0, retraits = 0;  // dix-millièmes
    std::int64_t nb = 0;                    // lignes du mois
    std::int64_t net() const { return depots - retraits; }
};
struct AnneeParMois {
    std::array<ChiffresMois, 12> mois{};
    LignesEcartees ecartees;  // lignes de l'année dont la date n'est pas un vrai jour
    bool vide() const;        // aucune ligne datée dans l'année
};
AnneeParMois LireAnneeParMois(Base &base, int annee, const CompteGraphique &compte);

struct PartCategorie {
    QString nom;                 // « (sans catégorie) » pour une catégorie Null
    std::int64_t retraits = 0;   // dix-millièmes
    std::int64_t nb = 0;
    double part = 0;             // part du total des retraits, de 0 à 1
};
struct RetraitsParCategorie {
    std::vector<PartCategorie> categories;  // la plus grande d'abord
    std::int64_t total = 0;
    LignesEcartees ecartees;  // retraits de l'année dont la date n'est pas un vrai jour
};
RetraitsParCategorie LireRetraitsParCategorie(Base &base, int annee, const CompteGraphique &compte);

inline const QString kSansCategorie = QStringLiteral("(sans catégorie)");


}  // namespace kesmar
