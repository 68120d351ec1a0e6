// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que les mesures savent des fichiers de kesmar-generer.
#pragma once

#include <QString>

namespace kesmar::mesures {

// Les dates couvrent 1990 à 2024 : 2024 est la dernière année pleine, celle qu'on liste.
constexpr int kAnneeListee = 2024;
// Le compte qui porte le plus de lignes, premier du sélecteur (« Chèques »).
constexpr int kCompteMesure = 1;
// Le filtre de la liste : « Loyer du mois » commence environ une ligne sur 24.
inline const QString kFiltre = QStringLiteral("loyer");

// Le numéro de version change avec le générateur ou les index : un vieux fichier n'est jamais repris.
inline QString NomFichier(long long n) { return QStringLiteral("transactions-v7-%1.db").arg(n); }

}  // namespace kesmar::mesures
