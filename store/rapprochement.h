// SPDX-License-Identifier: GPL-3.0-or-later
// Rapprochement d'un compte avec le relevé de la banque : les transactions pointées, les
// rapprochements faits, et les chiffres de la fenêtre. Tout se compte en dix-millièmes
// (entiers sur 64 bits), jamais en additionnant des doubles : 0,10 + 0,20 − 0,30 fait 0,00.
//
// Deux tables annexes : kesmar_pointage (une ligne par transaction pointée ; idRapprochement
// non Null quand elle est rapprochée) et kesmar_rapprochement (un relevé rapproché).
#pragma once

#include "sqlite.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kesmar {

// Entier de 128 bits des sommes qui peuvent sortir de 64 bits (extension de gcc et clang).
__extension__ typedef __int128 Somme128;


struct TableAnnexe;

const TableAnnexe &TablePointage();
const TableAnnexe &TableRapprochement();

// Solde en dix-millièmes, au moins deux décimales : « 1234,56 », « -12,40 », « 0,00 », « 0,125 ».
// La marque décimale est celle de « loc » (l'outil écrit le point, comme ses autres sorties).
QString TexteSolde(std::int64_t dixMilliemes, const QLocale &loc = QLocale());

// Un relevé rapproché.
struct Rapprochement {
    std::int64_t id = 0;
    std::int64_t idCompte = 0;
    QString dateReleve;             // AAAA-MM-JJ
    std::int64_t soldeReleve = 0;   // solde de clôture du relevé
    std::int64_t soldeDepart = 0;   // solde rapproché au moment de le faire
    QString faitLe;                 // AAAA-MM-JJ HH:MM:SS
    bool marqueEquilibre = true;    // faux : une de ses transactions a été changée depuis
    std::int64_t sommeLignes = 0;   // ce que font aujourd'hui ses transactions restées dans le compte
    // Ses transactions font toujours le solde du relevé, et aucune n'a été changée.
    bool equilibre() const { return marqueEquilibre && soldeDepart + sommeLignes == soldeReleve; }
};

// « équilibré », ou pourquoi il ne l'est plus (transaction changée, somme qui ne fait plus le solde).
// Une phrase : ses montants sont écrits par TexteMontant.
QString EtatRapprochement(const Rapprochement &r);

// Une transaction non rapprochée du compte, telle que la fenêtre la montre.
struct LignePointage {
    int indexTransaction = 0;
    Valeur date;
    Valeur details;
    Valeur type;
    Valeur montantBrut;         // la valeur de la base, pour une ligne qui n'ajoute rien
    std::int64_t montant = 0;   // signé : + dépôt, − retrait ; 0 si la ligne n'ajoute rien
    bool ajoute = true;         // faux : type inconnu ou montant Null (comme dans les sommes)
    bool pointee = false;       // dans la fenêtre
    bool pointeeEnBase = false; // dans le fichier, à l'ouverture
};

// Solde de relevé et date proposés pour le prochain rapprochement (lus dans un relevé importé).
struct ReleveAttendu {
    QString date;
    std::int64_t solde = 0;
};

// Ce que la fenêtre lit d'un compte à l'ouverture.
struct EtatPointage {
    std::int64_t idCompte = 0;
    std::vector<Rapprochement> rapprochements;  // du plus ancien au plus récent
    std::int64_t soldeRapproche = 0;            // somme des transactions rapprochées du compte
    std::vector<LignePointage> lignes;          // non rapprochées, datées ; par date puis par clé
    std::optional<ReleveAttendu> releveAttendu;
};

// ---------------------------------------------------------------- lectures

// Une seule lecture du compte (les tables annexes absentes comptent pour vides).
EtatPointage LirePointage(Base &base, int idCompte);
// Les rapprochements d'un compte, du plus ancien au plus récent, avec ce que font leurs transactions.
std::vector<Rapprochement> LireRapprochements(Base &base, std::int64_t idCompte);
// Le rapprochement dont la transaction fait partie, s'il y en a un. Une table du rapprochement
// faite par un autre programme compte pour absente : elle n'empêche pas de modifier la transaction.
std::optional<Rapprochement> RapprochementDeTransaction(Base &base, int indexTransaction);
// Le plus récent des rapprochements dont font partie des transactions portant ce compte
// (idCompte tel que les transactions le portent) : elles vont être déplacées ailleurs.
std::optional<Rapprochement> RapprochementDesLignesDuCompte(Base &base, const Valeur &idCompte);
// Somme et nombre des transactions pointées du compte qui ne sont pas encore rapprochées.
struct PointeesEnAttente {
    std::int64_t nombre = 0;
    std::int64_t somme = 0;
};
PointeesEnAttente LirePointeesEnAttente(Base &base, std::int64_t idCompte);
// Tous les rapprochements du fichier, par compte puis du plus ancien au plus récent.
std::vector<Rapprochement> LireTousLesRapprochements(Base &base);
// Les coches dont la transaction n'existe plus (écrites par un autre programme), par clé.
std::vector<std::int64_t> PointagesSansTransaction(Base &base);

// ---------------------------------------------------------------- écritures (chacune en une fois)

// « Plus tard » : les coches de la fenêtre deviennent celles du fichier.
void EnregistrerPointages(Base &base, const std::vector<LignePointage> &lignes);
// « Terminer » : le rapprochement, la marque rapprochée sur les lignes pointées parmi les
// premières nbListees, et les coches des autres. Refusé si le fichier a changé entre-temps
// au point que les lignes ne font plus le solde. Rend l'id du rapprochement.
std::int64_t TerminerRapprochement(Base &base, int idCompte, const QString &dateReleve, std::int64_t soldeReleve,
                                   std::int64_t soldeDepart, const std::vector<LignePointage> &lignes,
                                   std::size_t nbListees);
// Retire le dernier rapprochement du compte et ses marques ; les coches restent.
// Rend ce qui a été défait (rien s'il n'y avait pas de rapprochement).
std::optional<Rapprochement> DefaireDernierRapprochement(Base &base, int idCompte);
// Garde une date et un solde de relevé pour le prochain rapprochement du compte.
void GarderReleveAttendu(Base &base, std::int64_t idCompte, const ReleveAttendu &releve);

// ---------------------------------------------------------------- dans une écriture ouverte

// Les rapprochements de ces transactions ne sont plus équilibrés (modification, déplacement,
// suppression). Ne crée aucune table.
void MarquerRapprochementsModifies(Base &base, const std::vector<std::int64_t> &indexTransactions);
// Les rapprochements des transactions de ce compte (tel que les transactions le portent) ne
// sont plus équilibrés : elles vont être déplacées vers un autre compte.
void MarquerRapprochementsDuCompte(Base &base, const Valeur &idCompte);
// Pointe ces transactions (celles d'un relevé importé), sans toucher à celles déjà rapprochées.
void PointerTransactions(Base &base, const std::vector<std::int64_t> &indexTransactions);

// ---------------------------------------------------------------- la fenêtre, sans fenêtre

// Les quatre chiffres de la fenêtre, tenus à jour à chaque coche sans relire la base.
class Pointage {
public:
    explicit Pointage(EtatPointage etat = {});

    const EtatPointage &etat() const { return etat_; }
    const std::vector<LignePointage> &lignes() const { return etat_.lignes; }
    // Les lignes listées : celles datées jusqu'à la date du relevé (un préfixe des lignes).
    std::size_t nbListees() const { return nbListees_; }
    const LignePointage &ligne(std::size_t i) const { return etat_.lignes[i]; }
    std::size_t nbPointeesListees() const { return nbPointees_; }
    // Le dernier rapprochement du compte, s'il y en a un.
    const Rapprochement *dernier() const;

    // Date du relevé (AAAA-MM-JJ) : seules les lignes jusqu'à cette date comptent.
    void fixerDate(const QString &dateReleve);
    // Solde du relevé ; sans valeur tant qu'il n'est pas lisible.
    void fixerSoldeReleve(std::optional<std::int64_t> solde) { soldeReleve_ = solde; }
    std::optional<std::int64_t> soldeReleve() const { return soldeReleve_; }
    // Coche ou décoche la ligne listée i (les autres ne se cochent pas ici).
    void pointer(std::size_t i, bool oui);
    // Remet les coches de ces clés (après une relecture).
    void reprendreCoches(const std::vector<std::pair<int, bool>> &coches);
    // Les coches changées depuis l'ouverture : (clé, cochée).
    std::vector<std::pair<int, bool>> cochesChangees() const;
    bool modifie() const { return nbChangees_ > 0; }

    std::int64_t soldeDepart() const { return etat_.soldeRapproche; }
    // Sans valeur si la somme sort de la plage du type.
    std::optional<std::int64_t> pointe() const;
    std::optional<std::int64_t> soldePointe() const;
    std::optional<std::int64_t> ecart() const;
    // Écart de 0,00 : « Terminer » peut écrire.
    bool equilibre() const;

private:
    static std::optional<std::int64_t> dansLaPlage(Somme128 v);
    void recalculer();  // somme et nombre des lignes listées cochées
    EtatPointage etat_;
    std::size_t nbListees_ = 0;
    std::size_t nbPointees_ = 0;
    std::size_t nbChangees_ = 0;
    Somme128 pointe_ = 0;  // somme des lignes listées cochées
    std::optional<std::int64_t> soldeReleve_;
};

}  // namespace kesmar
