// SPDX-License-Identifier: GPL-3.0-or-later
// Comptes et catégories : les règles de leurs noms et les écritures qui les créent, les
// renomment, les suppriment ou déplacent leurs transactions. L'outil kesmar-base et la
// fenêtre « Comptes et catégories » passent tous deux par ici : une règle n'est écrite qu'une fois.
// Chaque écriture est une seule transaction SQLite : un refus ou un échec ne change rien.
#pragma once

#include "budgets.h"
#include "entrees.h"
#include "modBD.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kesmar {

// Les règles refusent par Refus (sqlite.h), d'une phrase complète qui nomme la règle.

// Forme d'un nom pour savoir s'il est déjà pris : sans égard à la casse ni aux accents,
// pour toutes les lettres (« épargne » = « Épargne » = « EPARGNE »).
QString CleNom(const QString &nom);
// Le nom tel qu'il sera écrit (sans blancs autour) ; Refus s'il est vide ou contient
// un saut de ligne ou une tabulation.
QString NomValide(const QString &brut);
// Refus si une autre entrée (d'id différent de « sauf ») porte déjà ce nom.
void ExigerNomLibre(ModBD &bd, GenreEntree genre, const QString &nom, std::optional<std::int64_t> sauf);
// Le prochain id : après le plus grand, jamais 0 (la catégorie 0 veut dire « aucune ») ni
// négatif ; le premier trou quand les entiers sur 32 bits sont épuisés.
std::int64_t ProchainId(ModBD &bd, GenreEntree genre);

// Ce qui nomme encore une entrée : ses transactions et les lignes des tables annexes.
struct Usage {
    std::int64_t transactions = 0;
    struct Annexe {
        QString table;  // nom de la table annexe
        std::int64_t lignes = 0;
    };
    std::vector<Annexe> annexes;
    bool utilisee() const { return transactions > 0 || !annexes.empty(); }
};
Usage UsageEntree(ModBD &bd, GenreEntree genre, const Valeur &id);

// Solde d'ouverture d'un nouveau compte : une première transaction « Solde initial ».
struct SoldeOuverture {
    double montant = 0;  // négatif : un retrait
    QString date;        // AAAA-MM-JJ
};
inline const QString kSoldeInitial = QStringLiteral("Solde initial");

// ---------------------------------------------------------------- écritures
// Renvoient l'id donné. Avec un solde d'ouverture non nul, la transaction est écrite dans la
// même écriture que le compte (type « Dépôt » ou « Retrait » selon le signe, montant positif).
std::int64_t AjouterEntree(ModBD &bd, GenreEntree genre, const QString &nomBrut,
                           const std::optional<SoldeOuverture> &solde = std::nullopt);
// Renvoie l'ancien nom. Son propre nom autrement écrit (« epargne » → « Épargne ») est permis.
QString RenommerEntree(ModBD &bd, GenreEntree genre, std::int64_t id, const QString &nomBrut);
// Refusée tant que l'entrée est utilisée (transactions ou tables annexes).
void SupprimerEntree(ModBD &bd, GenreEntree genre, std::int64_t id);

// Un déplacement de transactions d'une entrée (ou d'un compte absent) vers une autre.
struct Deplacement {
    GenreEntree genre = GenreEntree::Compte;
    Valeur de;                          // l'id (tel que les transactions le portent) qu'elles quittent
    std::optional<std::int64_t> vers;   // vide : aucune catégorie (jamais pour un compte)
};
// Les clés des transactions qu'un déplacement toucherait. Les fonctions qui doivent prévenir
// avant un déplacement (des lignes déjà rapprochées, par exemple) s'en servent.
std::vector<std::int64_t> ClesDeplacees(ModBD &bd, const Deplacement &d);

// Déplace tout ce qui nomme l'entrée (transactions et colonnes des tables annexes) vers
// « vers », puis la supprime, en une écriture. Renvoie le nombre de transactions déplacées.
std::int64_t SupprimerEnDeplacant(ModBD &bd, GenreEntree genre, std::int64_t id, std::optional<std::int64_t> vers,
                                  FusionBudgets fusion = FusionBudgets::GarderCible);
// Rattache à un compte existant les transactions d'un compte absent (idCompte sans ligne
// dans Compte ; Null compris), en une écriture. Renvoie le nombre de transactions rattachées.
std::int64_t RattacherTransactions(ModBD &bd, const Valeur &ancien, std::int64_t nouveau);

// ---------------------------------------------------------------- lectures de la fenêtre
struct ResumeCompte {
    Valeur id;                          // entier pour un compte existant ; tel quel pour un absent
    QString nom;                        // le nom, ou « (compte n° 9 absent) »
    bool absent = false;                // des transactions nomment ce compte, qui n'existe pas
    std::int64_t nbTransactions = 0;
    std::optional<std::int64_t> solde;  // dix-millièmes ; vide si la somme dépasse 64 bits
};
// Les comptes dans l'ordre des sélecteurs, puis les comptes absents.
std::vector<ResumeCompte> LireResumeComptes(ModBD &bd);

struct ResumeCategorie {
    std::int64_t id = 0;
    QString nom;
    std::int64_t nbTransactions = 0;
};
std::vector<ResumeCategorie> LireResumeCategories(ModBD &bd);

// Clés des transactions dont la date n'est pas une date AAAA-MM-JJ valide (Null compris) :
// elles n'ont pas d'année et la liste ne les montre pas.
std::vector<int> TransactionsSansDateValide(ModBD &bd);

}  // namespace kesmar
