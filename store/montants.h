// SPDX-License-Identifier: GPL-3.0-or-later
// Montants des fenêtres, boîtes et phrases ajoutées au registre : une seule écriture,
// celle de la monnaie en français (« 1 151,32 $ », « -1 250,50 $ »). Les fenêtres d'origine
// gardent la leur (« 58,2$ ») ; les sorties lues par machine (CSV, colonnes de l'outil)
// gardent le point sans groupes.
#pragma once

#include "sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_value;

namespace kesmar {

// Deux décimales, arrondies au centime à égalité vers le pair (0,125 → 0,12 ; 0,135 → 0,14),
// milliers séparés par une espace fine insécable (U+202F), virgule décimale, « $ » après une
// espace insécable. Ne dépend pas de la locale : le même texte partout. signePlus : « +45,00 $ »
// pour un montant positif, là où le signe dit le sens (dépôt ou retrait).
QString TexteMontant(std::int64_t dixMilliemes, bool signePlus = false);

// Le double passe d'abord au dix-millième (VersMonnaie, à égalité vers le pair) ; hors de la
// plage du type, il est écrit tel quel plutôt qu'une valeur fausse. Un entier sans type
// (« TexteMontant(5) ») ne choisit pas entre les deux : l'unité se dit à l'appel.
QString TexteMontant(double montant, bool signePlus = false);

// Le montant signé d'une transaction en dix-millièmes : positif pour un dépôt, négatif pour
// un retrait ; rien pour un autre type, un montant Null ou hors plage (ces lignes n'ajoutent
// rien). La seule règle du sens d'un montant : celle de la fonction SQL MontantSigne(type,
// montant), pour qui a déjà lu les champs. (Les déclencheurs des données dérivées, qui ne
// peuvent appeler que SQLite, l'écrivent en SQL : derives.cpp, sens.)
std::optional<std::int64_t> MontantSigneBrut(const ChampBrut &type, const ChampBrut &montant);
// La même règle sur des valeurs SQL, pour les fonctions SQL écrites ailleurs.
std::optional<std::int64_t> MontantSigneSql(sqlite3_value *type, sqlite3_value *montant);

// DixMilliemes(montant) et MontantSigne(type, montant) sur la connexion.
void EnregistrerFonctionsMontants(sqlite3 *db);

}  // namespace kesmar
