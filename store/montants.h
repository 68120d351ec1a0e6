// SPDX-License-Identifier: GPL-3.0-or-later
// Montants des fenêtres, boîtes et phrases ajoutées au registre : une seule écriture,
// celle de la monnaie en français (« 1 151,32 $ », « -1 250,50 $ »). Les fenêtres d'origine
// gardent la leur (« 58,2$ ») ; les sorties lues par machine (CSV, colonnes de l'outil)
// gardent le point sans groupes.
#pragma once

#include <QString>

#include <cstdint>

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

}  // namespace kesmar
