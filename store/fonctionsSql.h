// SPDX-License-Identifier: GPL-3.0-or-later
// Les fonctions SQL de chaque connexion, posées d'un seul endroit : la couche de connexion ne
// connaît que les siennes (Year, LIKE, collation « fr »), chaque fonction du registre ajoute ici
// les siennes.
#pragma once

namespace kesmar {

class Base;

// À l'ouverture du fichier, avant toute requête.
void EnregistrerFonctions(Base &base);

}  // namespace kesmar
