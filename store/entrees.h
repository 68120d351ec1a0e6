// SPDX-License-Identifier: GPL-3.0-or-later
// Les deux sortes d'entrées (comptes et catégories) et leur nom : ce que les fonctions qui les
// citent (budget, virements) lisent, sans les règles qui les écrivent (comptes.h).
#pragma once

#include "modBD.h"

#include <QString>

#include <cstdint>

namespace kesmar {

enum class GenreEntree { Compte, Categorie };

// Ce qui distingue les deux tables ; les noms viennent du programme, jamais d'un utilisateur.
struct TableEntree {
    QString table;    // « Compte »
    QString colonne;  // « idCompte »
    QString le;       // « le compte »
    QString nom;      // « compte »
    bool feminin;
};
const TableEntree &TableDe(GenreEntree g);

// Le nom de l'entrée ; Refus si aucune n'a cet id.
QString NomEntree(ModBD &bd, GenreEntree genre, std::int64_t id);
// « (compte n° 9 absent) », « (sans compte) » pour Null.
QString NomCompteAbsent(const Valeur &id);

}  // namespace kesmar
