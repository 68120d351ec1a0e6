// SPDX-License-Identifier: GPL-3.0-or-later
// Virements entre comptes : un retrait d'un compte et un dépôt du même montant sur un autre,
// deux lignes ordinaires de Transactions liées dans la table annexe kesmar_virements
// (IndexRetrait, IndexDepot). Les trois tables du fichier ne changent pas : un fichier sans
// cette table n'a simplement aucun virement. Chaque écriture est une seule transaction SQLite :
// les deux lignes et leur lien, ou rien.
#pragma once

#include "entrees.h"
#include "liensVirements.h"
#include "modBD.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kesmar {

struct TableAnnexe;

// Phrase du refus d'un changement de type sur une moitié de virement.
extern const QString kRefusTypeVirement;

// L'autre moitié du virement dont fait partie une transaction.
struct AutreMoitie {
    std::int64_t indexTransaction = 0;  // la clé de l'autre ligne
    bool ceciEstLeRetrait = false;      // la transaction donnée est le retrait du virement
    Valeur idCompte;                    // le compte de l'autre ligne (Null si elle n'existe plus)
    QString nomCompte;                  // son nom, ou « (compte n° 9 absent) »
    bool existe = true;                 // faux : le lien nomme une ligne qui n'existe plus
};
// Vide si la transaction n'est liée à aucune autre (ou si la table est absente). Une table de
// ce nom faite par un autre programme compte pour absente : elle n'empêche rien.
std::optional<AutreMoitie> AutreMoitieDe(ModBD &bd, std::int64_t indexTransaction);

// Un virement tel que la liste de l'outil le montre.
struct VirementLu {
    std::int64_t indexRetrait = 0;
    std::int64_t indexDepot = 0;
    Valeur date;           // celle du retrait
    Valeur montant;        // celui du retrait
    QString compteRetrait; // noms, ou « (compte n° 9 absent) »
    QString compteDepot;
    Valeur details;
};
// Tous les virements, par clé du retrait. Lève ErreurBD (phrase française) si la table est étrangère.
std::vector<VirementLu> LireVirements(ModBD &bd);

// Un lien qui ne tient plus : une ligne disparue, ou des côtés qui ne s'accordent plus.
struct LienRompu {
    std::int64_t indexRetrait = 0;
    std::int64_t indexDepot = 0;
    QString raison;  // « le dépôt n'existe plus », « les montants diffèrent »…
};
// Les liens que verifier signale. Vide si la table est absente ou étrangère.
std::vector<LienRompu> LiensRompus(Base &base);
// Retire ces liens en une écriture (--reparer) ; les transactions restent.
void DelierLiens(Base &base, const std::vector<LienRompu> &liens);

// Un virement périodique (kesmar_periodiques_virement) dont l'opération ou le compte d'arrivée
// n'existe plus.
struct VirementPeriodiqueRompu {
    std::int64_t idPeriodique = 0;
    bool operationAbsente = false;  // sinon : le compte d'arrivée est absent
};
// Ceux que verifier signale. Vide si la table est absente ; Refus si elle est étrangère.
std::vector<VirementPeriodiqueRompu> VirementsPeriodiquesRompus(Base &base);
// Les retire en une écriture (--reparer) : l'opération reste un simple retrait.
void RetirerVirementsPeriodiques(Base &base, const std::vector<VirementPeriodiqueRompu> &rompus);

// Une ligne d'un autre compte qui peut former un virement avec une ligne donnée.
struct PropositionLien {
    std::int64_t indexTransaction = 0;
    Valeur date, details, montant;
    QString nomCompte;
    int jours = 0;  // écart entre les deux dates
};
// Écart de dates le plus grand entre les deux côtés proposés.
constexpr int kJoursLien = 5;
// Les lignes d'autres comptes de même montant, de type opposé, datées à kJoursLien jours au plus,
// qui ne sont pas déjà liées ; la date la plus proche d'abord (puis par clé). Refus si la
// ligne n'existe pas, est déjà liée, n'est ni un dépôt ni un retrait ou n'a pas de date valide.
std::vector<PropositionLien> PropositionsDeLien(ModBD &bd, std::int64_t indexTransaction);
// Les mêmes propositions pour une ligne qui n'est pas encore écrite (celle d'un relevé) : le
// compte, la date AAAA-MM-JJ, le type et le montant en dix-millièmes (positif) de cette ligne.
std::vector<PropositionLien> PropositionsPour(Base &base, const Valeur &idCompte, const QString &date,
                                              const QString &type, std::int64_t dixMilliemes);

// ---------------------------------------------------------------- écritures (Refus : rien n'est écrit)

// Un retrait sur idCompteRetrait, un dépôt identique sur idCompteDepot et leur lien, en une
// écriture. Refusé si les deux comptes sont le même ou si l'un n'existe pas. Rend les deux clés.
struct ClesVirement {
    std::int64_t indexRetrait = 0;
    std::int64_t indexDepot = 0;
};
ClesVirement AjouterVirement(ModBD &bd, const QString &dateTexte, const QString &details, double montant,
                             int idCompteRetrait, int idCompteDepot, int idCategorie);
// Lie deux lignes qui existent déjà : un retrait et un dépôt de même montant sur deux comptes
// différents, aucune des deux déjà liée. Seule la table annexe est écrite.
void LierVirement(ModBD &bd, std::int64_t indexRetrait, std::int64_t indexDepot);
// Retire le lien de la transaction (l'une ou l'autre moitié) ; les deux lignes restent. Rend
// la clé de l'autre moitié. Refusé si la transaction n'est liée à rien.
std::int64_t DelierVirement(ModBD &bd, std::int64_t indexTransaction);

// Modification d'une moitié : la ligne elle-même en entier, et, sur l'autre, la date, les
// détails, le montant et la catégorie, en une écriture ; le compte ne change que de ce côté.
// Refusé si le type change (kRefusTypeVirement) ou si les deux côtés iraient au même compte.
// Les rapprochements des deux lignes ne sont plus équilibrés, comme pour toute ligne changée.
void MettreAJourVirement(ModBD &bd, std::int64_t indexTransaction, const QString &dateTexte, const QString &details,
                         const Valeur &typeTransaction, double montant, int idCompte, const Valeur &idCategorie);
// Suppression d'une moitié (le lien part avec elle) ou des deux, en une écriture.
void SupprimerVirement(ModBD &bd, std::int64_t indexTransaction, bool lesDeux);

// ---------------------------------------------------------------- dans une écriture ouverte

}  // namespace kesmar
