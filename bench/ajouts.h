// SPDX-License-Identifier: GPL-3.0-or-later
// Les mesures des ajouts, chacune dans son fichier, enregistrées par kesmar-bench pour chaque
// fichier de données : n lignes dans « chemin », fichiers de travail dans « dossier »,
// « programmes » : le dossier de kesmar-bench.
#pragma once

#include <QString>
#include <QStringList>

namespace kesmar::mesures {

// Pic de mémoire (Mo) d'un processus : « commande » lancée par kesmar-pic-memoire (dans
// « programmes »), sortie standard vers /dev/null. Lève std::runtime_error si elle échoue.
double PicMemoireMo(const QString &programmes, const QStringList &commande);

void EnregistrerExport(long long n, const QString &chemin, const QString &dossier, const QString &programmes);
void EnregistrerPeriodiques(long long n, const QString &chemin, const QString &dossier);
void EnregistrerConversion(long long n, const QString &chemin, const QString &dossier, const QString &programmes);
void EnregistrerComptes(long long n, const QString &chemin);
void EnregistrerReleve(long long n, const QString &chemin, const QString &dossier, const QString &programmes);
void EnregistrerGraphiques(long long n, const QString &chemin);
void EnregistrerLectureReleves(const QString &programmes);
void EnregistrerRapprochement(long long n, const QString &chemin, const QString &dossier);
void EnregistrerRecherche(long long n, const QString &chemin, const QString &dossier);
void EnregistrerBudget(long long n, const QString &chemin, const QString &dossier);

}  // namespace kesmar::mesures
