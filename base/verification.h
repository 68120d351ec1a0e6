// SPDX-License-Identifier: GPL-3.0-or-later
// Vérification d'un fichier de données : intégrité, tables, index, et transactions
// que le programme ne peut pas montrer telles qu'elles sont.
#pragma once

#include <QString>
#include <QTextStream>

#include <cstdint>
#include <vector>

namespace kesmar {
class Base;
}

namespace kesmar::outil {

// Des transactions qui ont le même défaut, désignées par leur IndexTransaction.
struct Defaut {
    QString libelle;                 // « date Null », « type autre que "Dépôt" ou "Retrait" »…
    std::vector<std::int64_t> cles;  // IndexTransaction, dans l'ordre des clés
};

// Les transactions que le programme ne montre pas telles qu'elles sont : date Null, date qui
// n'est pas une date AAAA-MM-JJ du calendrier, type inconnu, compte inexistant. Seuls les
// défauts présents sont rendus.
std::vector<Defaut> ChercherDefauts(Base &base);

// Écrit les défauts, un par ligne, avec leurs clés (les 50 premières).
void EcrireDefauts(const std::vector<Defaut> &defauts, QTextStream &sortie, const QString &retrait);

// « verifier [--complet] [--reparer] FICHIER » : le rapport sur sortie ; renvoie le nombre de
// problèmes qui restent. Sans « complet », les données dérivées sont jugées aux noms de leurs
// déclencheurs ; avec, elles sont aussi recomptées ligne à ligne (« reparer » recompte toujours).
// Lève Refus si le fichier n'existe pas ou n'est pas une base SQLite.
int Verifier(const QString &chemin, bool reparer, bool complet, QTextStream &sortie);

}  // namespace kesmar::outil
