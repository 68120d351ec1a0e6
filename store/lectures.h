// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que toutes les lectures du registre partagent : le texte d'une valeur, les clés entières,
// et les lignes d'une année. Ne connaît que la connexion.
#pragma once

#include "sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kesmar {

// Texte d'une valeur telle que la base la rend (nombres selon la locale).
QString TexteValeur(const Valeur &v);

// La valeur si elle est exactement un entier de 64 bits (entier, réel sans partie décimale,
// texte d'entier) ; rien sinon : tronquée, elle serait confondue avec une autre clé.
std::optional<std::int64_t> EntierExact(const Valeur &v);
// De même, dans les entiers de 32 bits.
std::optional<int> IdExact(const Valeur &v);

// Vrai si DateTransaction compare ses valeurs en texte : l'année se cherche alors comme un
// intervalle de textes (« 2009 » <= date < « 200: »), dans l'index.
bool DatesComparablesEnTexte(Base &base);

// Les lignes d'une année : un intervalle de textes quand la colonne compare en texte (l'index
// sert), Year() sinon. Paramètres ?1 et ?2.
struct FiltreAnnee {
    QString sql;  // la condition
    bool intervalle = false;
    int annee = 0;
    void lier(Instruction &i) const;
};
FiltreAnnee FiltreAnneeDe(Base &base, int annee, const QString &colonne = QStringLiteral("DateTransaction"));

}  // namespace kesmar
