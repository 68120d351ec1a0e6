// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion d'un ancien fichier Access/Jet (Transactions.mdb) en fichier de données kesmar.
// L'ancien fichier est lu en entier (lecteurJet.h, dans un enfant) avant que rien ne soit écrit.
#pragma once

#include "enfant.h"
#include "lecteurJet.h"
#include "sqlite.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <vector>

namespace kesmar::outil {

// Les chiffres d'un compte : nombres et sommes des dépôts et des retraits,
// additionnés dans l'ordre des IndexTransaction.
struct ChiffresCompte {
    Valeur idCompte;
    QString nom;        // vide si le compte n'existe pas
    bool existe = false;
    int nbDepots = 0, nbRetraits = 0;
    double depots = 0, retraits = 0;
};

struct BilanImport {
    std::vector<ChiffresCompte> comptes;  // par id, les comptes absents de Compte compris
    QStringList remarques;                // ce qui a dû être adapté (un nom Null devenu vide…)
    ReglagesDurabilite reglages;          // ceux de la connexion qui a écrit le nouveau fichier
};

// Écrit un nouveau fichier de données (la cible ne doit pas exister), toutes les lignes en une
// transaction, dans un provisoire qui ne prend le nom de la cible qu'une fois relu et comparé
// à l'ancien contenu : chaque ligne, et par compte les nombres et sommes au centime près.
// Rien n'est laissé en cas d'échec. Lève Refus ou ErreurBD.
// progression(faites, total) au fil de l'écriture puis de la relecture.
BilanImport EcrireNouvelleBase(const AncienneBase &ancienne, const QString &cible,
                               const std::function<void(std::int64_t, std::int64_t)> &progression = {});

// « importer ANCIEN.mdb FICHIER » : bilan sur sortie, progression et remarques sur erreurs.
// L'ancien fichier est lu dans un processus enfant (voir lectureEnfant.h).
int Importer(const QString &ancien, const QString &cible, QTextStream &sortie, QTextStream &erreurs);

// Préfixe des lignes de progression écrites sur la sortie d'erreur (« Progression : 37 % »).
inline const QString kProgression = enfant::kProgression;

}  // namespace kesmar::outil
