// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion d'un ancien fichier Access/Jet (Transactions.mdb) en fichier de données kesmar.
// La lecture passe par libmdb (mdbtools) ; tout est lu en mémoire avant que rien ne soit écrit.
#pragma once

#include "enfant.h"
#include "sqlite.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <vector>

namespace kesmar::outil {

struct AncienneEntree {
    Valeur id;
    Valeur nom;
};

struct AncienneTransaction {
    Valeur index, date, details, type, montant, idCompte, idCategorie;
};

// Le contenu des trois tables, tel que lu.
struct AncienneBase {
    QString format;  // « Jet 3 », « Jet 4 », « ACE »
    std::vector<AncienneEntree> comptes, categories;
    std::vector<AncienneTransaction> transactions;
    int heuresIgnorees = 0;  // dates Date/Heure qui portaient aussi une heure (seul le jour est gardé)
};

// Jour d'une valeur Date/Heure de Jet (jours depuis le 30/12/1899, heure en fraction) :
// AAAA-MM-JJ ; une valeur hors du calendrier (années 1 à 9999) donne le texte de son nombre.
// Compte dans heuresIgnorees les valeurs qui portaient une heure.
Valeur DateJet(double valeur, int &heuresIgnorees);

// Le début du fichier doit être celui d'un fichier Jet ou ACE entier : Refus sinon.
// Vérifié avant que libmdb ne lise quoi que ce soit. Renvoie le format.
QString ExaminerFichierJet(const QString &chemin);

// Lit Compte, Categorie et Transactions (noms de tables et de colonnes sans égard à la casse).
// Null reste Null, le texte vide reste vide ; les colonnes Date/Heure deviennent AAAA-MM-JJ,
// une date qui n'en donne pas (hors du calendrier) est gardée comme le texte de son nombre.
// progression(lues, total) est appelée au fil des transactions lues. Lève Refus.
// gardes : faux seulement pour les essais du lecteur dans un enfant, qui montrent qu'un vrai
// plantage de libmdb (celui que la garde du catalogue évite) n'arrête que l'enfant.
AncienneBase LireAncienneBase(const QString &chemin,
                              const std::function<void(std::int64_t, std::int64_t)> &progression = {},
                              bool gardes = true);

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
