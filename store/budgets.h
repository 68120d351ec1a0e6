// SPDX-License-Identifier: GPL-3.0-or-later
// Budget mensuel par catégorie : ce que l'on compte dépenser (ou recevoir) chaque mois, et où
// en est le mois. Les montants prévus sont dans la table annexe « kesmar_budgets » ; le
// réalisé se lit dans les lignes du mois, par l'index des dates, jamais dans tout le fichier.
// Les sommes en dix-millièmes, chaque montant arrondi comme « Total restant ».
#pragma once

#include "entrees.h"
#include "modBD.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kesmar {

// Deux catégories qui ont chacune un budget, quand l'une est supprimée en déplaçant ses lignes
// vers l'autre : garder les montants de celle qui reçoit, ou additionner les deux, mois par mois.
enum class FusionBudgets { GarderCible, Additionner };

// Un mois : année × 12 + mois − 1 (janvier 2027 : 24324).
using MoisBudget = int;
inline MoisBudget MoisDe(int annee, int mois) { return annee * 12 + mois - 1; }
inline MoisBudget MoisDe(const QDate &d) { return MoisDe(d.year(), d.month()); }
inline int AnneeDe(MoisBudget m) { return m / 12; }
inline int NumeroDuMois(MoisBudget m) { return m % 12 + 1; }
// « 2027-01 » ; et sa lecture (vide si ce n'est pas un mois AAAA-MM de 0001 à 9999).
QString TexteMoisIso(MoisBudget m);
std::optional<MoisBudget> LireMoisIso(const QString &texte);
// « janvier 2027 ».
QString TexteMoisLong(MoisBudget m);

// Une catégorie d'un budget ; vide : « (sans catégorie) ».
using CategorieBudget = std::optional<std::int64_t>;

enum class SensBudget { Depense, Revenu };

// Le prévu d'une catégorie pour un mois : son montant propre à ce mois s'il en a un, sinon le
// montant mensuel en vigueur (le dernier défini à partir d'un mois qui n'est pas plus tard).
struct Prevu {
    SensBudget sens = SensBudget::Depense;
    std::int64_t montant = 0;       // dix-millièmes
    bool ceMoisSeulement = false;   // un montant propre à ce mois
};

// Dépôts et retraits d'une catégorie sur un mois (le compte qui suit les virements se fera ici).
struct Mouvements {
    std::int64_t depots = 0, retraits = 0;  // dix-millièmes
    std::int64_t nb = 0;                    // lignes comptées
};

struct LigneBudget {
    CategorieBudget idCategorie;
    QString nom;                     // « (sans catégorie) », « (catégorie n° 9 absente) »
    std::optional<Prevu> prevu;      // vide : une catégorie qui a des lignes mais pas de budget
    SensBudget sens = SensBudget::Depense;  // celui du prévu ; sans prévu : dépense, ou revenu si les dépôts l'emportent
    Mouvements mouvements;
    bool autre = false;              // un id de catégorie qui n'est ni Null ni un entier : pas de budget possible
    // Dépense : retraits moins dépôts (un remboursement diminue la dépense) ; revenu : l'inverse.
    std::int64_t realise() const;
    std::int64_t montantPrevu() const { return prevu ? prevu->montant : 0; }
    std::int64_t reste() const { return montantPrevu() - realise(); }
};

struct TotalBudget {
    std::int64_t prevu = 0, realise = 0;
    std::int64_t reste() const { return prevu - realise; }
};

struct BudgetMois {
    MoisBudget mois = 0;
    std::vector<LigneBudget> lignes;  // les dépenses puis les revenus, chacun dans l'ordre des noms
    TotalBudget depenses, revenus;
    std::int64_t nbSansDate = 0;      // lignes rangées dans ce mois dont la date n'est pas un vrai jour
    std::int64_t nbHorsDesMois = 0;   // lignes sans date (Null, nombre, blob) : dans aucun mois
    std::int64_t nbVirements = 0;     // lignes des virements du mois, laissées de côté
    bool parIndex = true;             // faux : le fichier n'a pas d'index des dates, tout a été lu
    std::int64_t nbComptesExclus = 0;
};

// Le mois : une ligne par catégorie qui a un budget ou des lignes ce mois-là.
BudgetMois LireBudgetMois(ModBD &bd, MoisBudget mois);

struct LigneAnnee {
    CategorieBudget idCategorie;
    QString nom;
    SensBudget sens = SensBudget::Depense;
    std::array<std::optional<std::int64_t>, 12> prevu{};  // vide : pas de budget ce mois
    std::array<std::int64_t, 12> realise{};
    bool autre = false;
    std::int64_t totalPrevu() const;
    std::int64_t totalRealise() const;
};
struct BudgetAnnee {
    int annee = 0;
    std::vector<LigneAnnee> lignes;  // même ordre que le mois
    std::array<TotalBudget, 12> depenses{}, revenus{};
    TotalBudget depensesAnnee, revenusAnnee;
    std::int64_t nbSansDate = 0;
    std::int64_t nbHorsDesMois = 0;
    std::int64_t nbVirements = 0;
    bool parIndex = true;
};
BudgetAnnee LireBudgetAnnee(ModBD &bd, int annee);

// Les lignes d'un intervalle de mois [premier, premier + nb), par mois et par catégorie : la
// seule lecture des transactions du budget. Les comptes exclus du budget sont laissés de côté.
struct MouvementsMois {
    std::vector<std::pair<CategorieBudget, Mouvements>> categories;  // ordre quelconque
    // Une catégorie dont l'id n'est ni Null ni un entier (fichier fait par d'autres moyens).
    std::vector<std::pair<QString, Mouvements>> autres;
};
struct LectureMouvements {
    std::vector<MouvementsMois> mois;  // nb entrées
    std::int64_t nbSansDate = 0;
    std::int64_t nbHorsDesMois = 0;
    std::int64_t nbVirements = 0;  // lignes des virements de l'intervalle, laissées de côté
    bool parIndex = true;
};
LectureMouvements LireMouvements(ModBD &bd, MoisBudget premier, int nb);

// La fin du mois au rythme actuel : réalisé ÷ jours écoulés × jours du mois ; vide si jour
// n'est pas dans ce mois.
std::optional<std::int64_t> ARythme(std::int64_t realise, MoisBudget mois, const QDate &jour);

// Part utilisée du prévu (1 = tout) ; vide sans prévu, ou un prévu nul avec du réalisé.
std::optional<double> PartUtilisee(const LigneBudget &l);

// ---------------------------------------------------------------- comptes du budget

// Les comptes laissés hors du budget (tous les autres comptent, ceux qui ont disparu compris).
std::vector<std::int64_t> ComptesExclusDuBudget(ModBD &bd);
// Remplace l'ensemble, en une écriture.
void ExclureComptesDuBudget(ModBD &bd, const std::vector<std::int64_t> &exclus);
// Dans l'écriture qui supprime un compte : il n'est plus exclu (un compte neuf qui reprendrait
// son id compterait).
void OublierCompteDuBudget(Base &base, std::int64_t idCompte);

// ---------------------------------------------------------------- écritures des prévus

// Un montant mensuel à partir d'un mois (il remplace ceux qui étaient définis à partir de ce
// mois ou plus tard, et le montant propre à ce mois) ; ou, ceMoisSeulement, pour ce mois
// seulement. Refuse une catégorie qui n'existe pas ou un montant négatif (Refus).
void DefinirBudget(ModBD &bd, const CategorieBudget &categorie, std::int64_t montant, SensBudget sens,
                   MoisBudget mois, bool ceMoisSeulement);
// Sans mois : tout le budget de la catégorie ; avec : son montant propre à ce mois. Renvoie le
// nombre de montants retirés (Refus s'il n'y en avait aucun). La catégorie peut avoir
// disparu : son budget reste à retirer.
int SupprimerBudget(ModBD &bd, const CategorieBudget &categorie, std::optional<MoisBudget> mois);
// Vrai si la catégorie a au moins un montant prévu.
bool ABudget(Base &base, const CategorieBudget &categorie);

// Suppression d'une catégorie avec déplacement vers une autre qui a aussi un budget (la fusion
// est choisie dans comptes.h). Dans l'écriture du déplacement, avant la mise à jour des colonnes : laisse la table telle que
// la mise à jour générique (idCategorie de → vers) ne heurte aucune clé.
void PreparerDeplacementBudgets(Base &base, const CategorieBudget &de, const CategorieBudget &vers,
                                FusionBudgets fusion);

}  // namespace kesmar
