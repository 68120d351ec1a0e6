// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que partagent les commandes de kesmar-base.
#pragma once

#include "comptes.h"
#include "modBD.h"

#include <QString>

#include <memory>

namespace kesmar::outil {

// Refus ou erreur d'utilisation : une phrase en français, code de sortie non nul
// (1 pour un refus, 2 pour une commande mal écrite). Le fichier reste tel qu'il était.
struct Refus {
    QString phrase;
    int code = 1;
};

[[noreturn]] inline void Refuser(const QString &phrase, int code = 1) { throw Refus{phrase, code}; }

// Ouvre un fichier de données existant, tables et colonnes vérifiées ; Refus sinon.
std::unique_ptr<ModBD> OuvrirFichier(const QString &chemin);

// La forme d'un nom qui dit s'il est déjà pris : celle du programme.
using kesmar::CleNom;

// Un montant en texte, point décimal, le plus court qui relit le même double.
QString TexteExact(double valeur);

}  // namespace kesmar::outil
