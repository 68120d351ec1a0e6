// SPDX-License-Identifier: GPL-3.0-or-later
// Recherche dans tout le fichier, toutes années confondues : mots des détails, montant ou
// intervalle de montants, dates, compte, catégorie. Les mots tapés (séparés par des blancs) et
// les détails sont pliés (casse et accents ôtés) par le segmenteur « unicode61 » de FTS5, celui
// de l'index de recherche, la ponctuation gardée telle quelle : avec ou sans index, une même
// règle, donc les mêmes lignes.
#pragma once

#include "derives.h"
#include "regles.h"
#include "sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace kesmar {

// Ce que l'utilisateur a demandé, tel qu'il l'a tapé.
struct CriteresRecherche {
    QString mots;                     // chaque mot dans les détails : n'importe où (3 caractères ou plus), au début d'un mot (moins)
    QString montant;                  // « 250 », « 100 à 250 », « 100..250 », « 100 à » ; vide : tous
    QString du, au;                   // AAAA-MM-JJ, vide : sans borne
    std::optional<int> idCompte;      // vide : tous les comptes (ceux qui n'existent plus compris)
    std::optional<int> idCategorie;   // vide : toutes ; 0 : sans catégorie
};

// Une transaction trouvée, telle que la base la rend.
struct LigneRecherche {
    int indexTransaction = 0;
    Valeur date;
    Valeur type;
    Valeur montant;
    Valeur details;
    Valeur idCompte;
    Valeur idCategorie;
    std::int64_t signe = 0;      // MontantSigne en dix-millièmes
    bool signeNull = true;       // autre type ou montant Null : n'ajoute rien
    bool dateValide = false;     // les lignes sans date valide viennent à la fin
};

// Ce qu'il faut pour lire la suite des lignes trouvées par l'index (défini dans recherche.cpp).
struct SuiteRecherche;

struct ResultatRecherche {
    QString erreurSaisie;   // un critère mal écrit : la phrase à montrer, aucune ligne
    bool sansCritere = false;  // rien de demandé : aucune ligne
    bool parIndex = false;     // l'index de recherche a servi
    bool balayage = false;     // des mots ont été cherchés sans index, ligne par ligne
    std::vector<LigneRecherche> lignes;  // la plus récente d'abord, les dates non valides à la fin
    std::size_t nombre = 0;    // lignes trouvées en tout ; « lignes » n'en tient que le début si la suite reste à lire
    std::shared_ptr<SuiteRecherche> suite;  // non nul tant qu'il reste des lignes à lire (LireSuite)
    std::int64_t total = 0;    // somme exacte des montants signés, en dix-millièmes
    bool totalValide = true;   // faux si la somme dépasse 64 bits
    // Non nul tant que le nombre et la somme restent à compter (CompterRecherche) : « nombre »,
    // « total » et « totalValide » ne valent alors rien.
    std::shared_ptr<SuiteRecherche> aCompter;
    bool totauxPrets() const { return !aCompter; }
    std::unordered_map<std::int64_t, QString> comptes;     // noms des comptes qui existent
    std::unordered_map<std::int64_t, QString> categories;  // noms des catégories qui existent
};

// « (compte n° 9 absent) » pour un compte disparu, « (sans compte) » pour un id Null.
QString TexteCompteRecherche(const ResultatRecherche &r, const LigneRecherche &l);
// Vide pour une ligne sans catégorie, « (catégorie n° 5 absente) » pour une catégorie disparue.
QString TexteCategorieRecherche(const ResultatRecherche &r, const LigneRecherche &l);
// « 3 transactions trouvées » (« 1 transaction trouvée », « 0 transaction trouvée »).
QString TexteNombreTrouvees(std::size_t n);

// Lit un montant ou un intervalle (« 100 à 250 », « 100..250 », bornes ouvertes « 100 à »,
// « à 250 ») par la règle de LireMontant ; bornes en dix-millièmes, dans l'ordre. Faux si mal écrit.
bool LireIntervalleMontant(const QString &texte, std::optional<std::int64_t> &min, std::optional<std::int64_t> &max);

// Les mots de la recherche, pliés comme l'index plie les siens, ponctuation gardée ; sans les
// mots qui n'ont ni lettre ni chiffre, chacun une fois. Lève Refus si SQLite n'a pas FTS5.
QList<QByteArray> MotsRecherche(Base &base, const QString &texte);

// Lignes lues d'abord par une recherche par l'index : le premier écran, et un peu plus.
constexpr std::size_t kPremierEcran = 100;

// Le nombre et la somme de toutes les lignes trouvées : dans la lecture du premier écran, ou
// après lui (CompterRecherche), pour qu'une fenêtre montre ses lignes sans les attendre.
enum class NombreEtTotal { Avec, Apres };

// La recherche (lecture seule). Lève ErreurBD en cas d'échec de la base. Par l'index, seules
// les « premieres » lignes sont lues (0 : toutes), puis, avec NombreEtTotal::Avec, le nombre et la
// somme de toutes, dans la même lecture ; la suite se lit par LireSuite. Quand toutes les
// lignes sont lues d'abord, ou sans index, le nombre et la somme sont toujours prêts.
ResultatRecherche Rechercher(Base &base, const CriteresRecherche &criteres, std::size_t premieres = kPremierEcran,
                             NombreEtTotal totaux = NombreEtTotal::Avec);

// Le nombre et la somme d'une recherche faite avec NombreEtTotal::Apres, sur la même connexion, dans
// une lecture à elle (l'état du fichier à cet instant), que la suite ait été lue ou non. Rien
// s'ils sont prêts. Lève ErreurBD ; Refus si SQLite n'a pas FTS5.
void CompterRecherche(Base &base, ResultatRecherche &resultat);

// Une ligne trouvée, donnée dès qu'elle est lue ; le résultat (noms des comptes et des catégories
// déjà lus) sert à l'écrire.
using LigneLue = std::function<void(const ResultatRecherche &, const LigneRecherche &)>;

// La recherche au fil de l'eau, pour qui écrit les lignes sans les garder : chacune est donnée à
// « ligne » dans l'ordre de Rechercher (la plus récente d'abord, les dates non valides à la fin),
// en une seule lecture ; la mémoire ne dépend pas du nombre de lignes trouvées. Le résultat rendu
// n'a pas de lignes : son nombre et sa somme sont ceux des lignes données. Lève ErreurBD.
ResultatRecherche ParcourirRecherche(Base &base, const CriteresRecherche &criteres, const LigneLue &ligne);

// Les n lignes suivantes (moins à la fin), dans l'ordre ; la suite est oubliée quand tout est lu.
// Rien si tout est lu. Lève ErreurBD.
std::vector<LigneRecherche> LireSuite(Base &base, ResultatRecherche &resultat, std::size_t n);

// Nombre de transactions du fichier.
std::int64_t NombreTransactions(Base &base);

// Au-delà de ce nombre de transactions, une recherche sans index propose de le faire.
constexpr std::int64_t kSeuilIndexRecherche = 100000;

// Enregistrées sur chaque connexion : CorrespondMots(details, mots pliés séparés par des espaces),
// la règle des mots sur une ligne ; CleRecherche(IndexTransaction, DateTransaction), la clé de
// l'ordre des lignes trouvées (celle des rowid de l'index), Null pour une clé qui n'est pas un
// entier de 32 bits.
void EnregistrerFonctionsRecherche(sqlite3 *db);

}  // namespace kesmar
