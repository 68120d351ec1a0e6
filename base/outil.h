// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que partagent les commandes de kesmar-base.
#pragma once

#include "comptes.h"
#include "modBD.h"

#include <QString>

#include <memory>

namespace kesmar::outil {

// Commande mal écrite (code 2) ou lecteur arrêté : une phrase en français et le code de sortie
// qui les distingue d'un refus. Ce n'est pas un refus des données : le script qui appelle l'outil
// doit pouvoir les reconnaître à leur code. Le fichier reste tel qu'il était.
struct ErreurCommande {
    QString phrase;
    int code = 2;
};

// Un refus (code de sortie 1) est le Refus du programme, le même que lèvent les règles du
// registre ; un autre code lève ErreurCommande.
[[noreturn]] inline void Refuser(const QString &phrase, int code = 1) {
    if (code == 1) throw Refus(phrase);
    throw ErreurCommande{phrase, code};
}

// Ouvre un fichier de données existant, tables et colonnes vérifiées ; Refus sinon.
std::unique_ptr<ModBD> OuvrirFichier(const QString &chemin);

// La forme d'un nom qui dit s'il est déjà pris : celle du programme.
using kesmar::CleNom;

// Un montant en texte, point décimal, le plus court qui relit le même double.
QString TexteExact(double valeur);

}  // namespace kesmar::outil
