// SPDX-License-Identifier: GPL-3.0-or-later
// Un registre neuf avec son premier compte, fait d'un coup : le fichier n'apparaît sous son
// nom qu'une fois complet ; un échec ne laisse rien.
#pragma once

#include <QString>

namespace kesmar {

// Le nom d'un compte tel qu'il sera enregistré (espaces du bord retirés) ; lève Refus
// s'il est vide ou contient un saut de ligne ou une tabulation.
QString NomDeCompteValide(const QString &brut);

// Crée « chemin » (mode 0600, les tables et les index de CreerBase) avec un seul compte,
// d'id 1 ; son dossier est créé au besoin (mode 0700). Refuse un fichier qui existe.
// Lève Refus ou ErreurBD ; rien n'est laissé en cas d'échec. Renvoie l'id du compte.
int CreerRegistre(const QString &chemin, const QString &nomPremierCompte);

}  // namespace kesmar
