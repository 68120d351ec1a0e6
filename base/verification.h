// SPDX-License-Identifier: GPL-3.0-or-later
// Vérification d'un fichier de données : intégrité, tables, index, et transactions
// que le programme ne peut pas montrer telles qu'elles sont.
#pragma once

#include "controles.h"

#include <QString>
#include <QTextStream>

#include <cstdint>
#include <vector>


namespace kesmar::outil {

// Les défauts sont cherchés par le magasin (controles.h).
using kesmar::ChercherDefauts;
using kesmar::Defaut;

// Écrit les défauts, un par ligne, avec leurs clés (les 50 premières).
void EcrireDefauts(const std::vector<Defaut> &defauts, QTextStream &sortie, const QString &retrait);

// « verifier [--complet] [--reparer] FICHIER » : le rapport sur sortie ; renvoie le nombre de
// problèmes qui restent. Sans « complet », les données dérivées sont jugées aux noms de leurs
// déclencheurs ; avec, elles sont aussi recomptées ligne à ligne (« reparer » recompte toujours).
// Lève Refus si le fichier n'existe pas ou n'est pas une base SQLite.
int Verifier(const QString &chemin, bool reparer, bool complet, QTextStream &sortie);

}  // namespace kesmar::outil
