// SPDX-License-Identifier: GPL-3.0-or-later
// Données dérivées : tout ce qui est calculé à partir de Transactions et gardé dans le fichier
// pour aller vite. Chaque famille a ses tables et ses déclencheurs, dont la version est dans le
// nom (kesmar_sommes_v2_apres_ajout) : l'état d'un fichier se lit aux seuls noms de ses tables et
// de ses déclencheurs. Une famille n'est faite que dans une écriture, qui la remplit d'après
// Transactions : présente, elle est juste. Ses déclencheurs n'appellent que des fonctions de
// SQLite, pour que tout programme qui écrit (l'outil sqlite3 compris) la garde juste.
// Absente, ancienne ou étrangère, la fonction concernée lit la requête directe.
//
// - recherche : l'index FTS5 « kesmar_recherche » et ses clés « kesmar_recherche_cles » ;
// - sommes : « kesmar_graphiques », dépôts, retraits et lignes par (jour, compte) ;
// - totaux : « kesmar_totaux », nombre, somme et lignes inexactes par (compte, type).
#pragma once

#include "sqlite.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kesmar {

class Base;

enum class Famille { Recherche, Sommes, Totaux };
inline constexpr Famille kFamilles[] = {Famille::Recherche, Famille::Sommes, Famille::Totaux};

enum class EtatIndex {
    Absent,     // ni table ni déclencheur
    Pret,       // tables et déclencheurs de la version d'aujourd'hui : à jour
    Incomplet,  // une partie seulement, ou une autre version : à refaire
    Etranger,   // une table de ce nom faite par un autre programme
};

// État d'une famille, lu aux noms des tables et des déclencheurs (aucune ligne lue).
EtatIndex EtatFamille(Base &base, Famille f);
// Vrai si la famille peut être faite sur ce fichier (la clé de Transactions est le rowid, pas
// d'autre contrainte d'unicité ; FTS5 pour la recherche).
bool FamillePossible(Base &base, Famille f);
// Ce que la famille garde, pour les phrases (« index de recherche »).
QString LibelleFamille(Famille f);
// Le nom de sa table principale.
QString TableFamille(Famille f);

// Avancement : (lignes faites, lignes en tout) ; rendre faux annule (rien n'est écrit).
using ProgressionIndex = std::function<bool(std::int64_t fait, std::int64_t total)>;

// Fait (ou refait) la famille et la remplit, dans l'écriture en cours s'il y en a une, sinon
// dans la sienne ; ses anciens déclencheurs partent. Faux si annulé. Lève Refus si elle est
// étrangère ou impossible.
bool CreerFamille(Base &base, Famille f, const ProgressionIndex &progression = {});
// Retire ses déclencheurs, et ses tables si elles sont à nous (même règle d'écriture).
void SupprimerFamille(Base &base, Famille f);
// Recompte exact : lignes (ou clés) où la famille ne suit plus Transactions.
std::int64_t EcartsFamille(Base &base, Famille f);

// Dans une écriture : fait chaque famille qui n'est pas prête et peut l'être ; retire la table
// vide d'une ancienne écriture groupée quand plus rien ne la lit.
void AssurerDerives(Base &base);

// Une écriture du programme : BEGIN IMMEDIATE (un point de sauvegarde dans une transaction
// déjà ouverte), puis les familles absentes faites d'abord. Annulée à la destruction si elle
// n'a pas été validée.
class EcritureBD {
public:
    explicit EcritureBD(Base &base);
    void valider();

private:
    PointDeSauvegarde ecriture_;
};

// Texte SQL qui arrondit expr en dix-millièmes comme DixMilliemes(), fait des seules fonctions
// de SQLite (Null pour ce qui n'est pas un nombre ou sort des entiers de 64 bits).
QString SqlDixMilliemesIntegre(const QString &expr);

// ---------------------------------------------------------------- les totaux des comptes

// Nombre et somme d'un type pour un compte, lus dans kesmar_totaux.
struct TotalType {
    std::int64_t nb = 0;
    std::int64_t somme = 0;  // dix-millièmes, chaque montant arrondi
    bool exact = true;       // faux : un montant à plus de quatre décimales, pas un nombre, ou hors plage
};
struct TotauxCompte {
    TotalType depots, retraits;
};
struct TotauxTenus {
    // Les totaux du compte ; rien si la famille n'est pas prête (lire alors les requêtes directes).
    std::optional<TotauxCompte> compte;
    // Dépôts moins retraits de toutes les lignes, en dix-millièmes ; rien si la famille n'est pas
    // prête ou si une ligne du fichier n'est pas exacte (ou la somme hors plage).
    std::optional<std::int64_t> desComptes;
};
// Les deux d'un coup, l'état de la famille lu une seule fois (le panneau, au démarrage) : à
// appeler dans une lecture (LectureBD), où le schéma ne change pas entre les deux.
TotauxTenus LireTotauxTenus(Base &base, std::int64_t idCompte);

// ---------------------------------------------------------------- noms gardés

EtatIndex EtatIndexRecherche(Base &base);
bool IndexRecherchePossible(Base &base);
bool CreerIndexRecherche(Base &base, const ProgressionIndex &progression = {});
void SupprimerIndexRecherche(Base &base);
std::int64_t EcartsIndexRecherche(Base &base);
EtatIndex EtatSommesGraphiques(Base &base);
void CreerSommesGraphiques(Base &base);
void SupprimerSommesGraphiques(Base &base);
std::int64_t EcartsSommesGraphiques(Base &base);

}  // namespace kesmar
