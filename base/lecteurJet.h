// SPDX-License-Identifier: GPL-3.0-or-later
// Lecture d'un ancien fichier Access/Jet (Transactions.mdb) par libmdb (mdbtools), seule partie
// de l'outil liée à libmdb. Elle ne tourne que dans l'enfant de lecture (voir lectureEnfant.h) :
// le processus qui écrit le registre ne l'appelle jamais.
#pragma once

#include "sqlite.h"

#include <QString>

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

}  // namespace kesmar::outil
