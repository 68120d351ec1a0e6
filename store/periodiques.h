// SPDX-License-Identifier: GPL-3.0-or-later
// Opérations périodiques : le loyer, le salaire, l'assurance, décrits une fois et écrits
// quand ils tombent. Gardées dans la table annexe « kesmar_periodiques ».
//
// La date de l'occurrence k se calcule toujours depuis la première date (l'ancre) :
// ancre + k × rythme, le jour ramené à la fin du mois trop court. Le 31 mensuel tombe donc
// le 28 février puis revient le 31 mars ; aucun mois n'est sauté, aucun n'en a deux.
// Seul le nombre d'occurrences passées (écrites ou sautées) est gardé, jamais la prochaine date.
#pragma once

#include <QDate>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kesmar {

class Base;
struct TableAnnexe;

enum class Unite { Jour, Semaine, Mois, Annee };

struct Rythme {
    Unite unite = Unite::Mois;
    int n = 1;  // tous les n jours, semaines, mois ou ans ; au moins 1
    bool operator==(const Rythme &) const = default;
};

// Le plus grand n accepté (tous les 999 ans…) : au-delà, rien n'a de sens.
inline constexpr int kRythmeMax = 999;
// Au plus ce nombre d'occurrences proposées d'un coup pour une même opération (une règle
// quotidienne oubliée depuis des années) ; les suivantes le seront la fois d'après.
inline constexpr int kDuesMaxParOperation = 1000;

// Date de l'occurrence k (k ≥ 0) ; invalide au-delà de l'an 9999 ou pour une règle invalide.
QDate DateOccurrence(const QDate &ancre, Rythme rythme, std::int64_t k);

// « tous les mois, le 31 », « toutes les 2 semaines », « tous les ans, le 29 février ».
QString TexteRythme(Rythme rythme, const QDate &ancre);

// Textes des unités dans le fichier (« jour », « semaine », « mois », « annee »).
QString CodeUnite(Unite u);
bool LireUnite(const QString &code, Unite &u);

struct Periodique {
    std::int64_t id = 0;
    int idCompte = 0;
    int idCategorie = 0;  // 0 : aucune
    QString typeTransaction;
    double montant = 0;
    QString details;
    Rythme rythme;
    QDate ancre;
    std::int64_t passees = 0;  // occurrences passées (écrites ou sautées)
    QDate dateFin;             // invalide : pas de dernière date
    std::int64_t nbFin = 0;    // 0 : pas de nombre ; sinon occurrences comptées depuis l'ancre
    bool valide = true;        // faux pour une ligne illisible (faite par d'autres moyens) : jamais due

    // Date de l'occurrence k si elle existe encore (avant la fin), invalide sinon.
    QDate Occurrence(std::int64_t k) const;
    QDate Prochaine() const { return Occurrence(passees); }
    bool Terminee() const { return !Prochaine().isValid(); }
    // Occurrences qui restent (à partir de la prochaine) quand un nombre est fixé, sinon 0.
    std::int64_t Restantes() const { return nbFin > 0 ? std::max<std::int64_t>(nbFin - passees, 0) : 0; }
    // Montant signé : + pour un dépôt, − pour un retrait.
    double MontantSigne() const;
};

// « -850,50 $ », « +2 500,00 $ » : le montant signé des fenêtres (TexteMontant).
QString TexteMontantSigne(const Periodique &p);

// La date que l'éditeur montre comme prochaine : celle de la règle, fin mise à part.
inline QDate ProchaineSansFin(const Periodique &p) { return DateOccurrence(p.ancre, p.rythme, p.passees); }

// La règle modifiée dans l'éditeur. Une prochaine date ou un rythme changé devient une
// nouvelle ancre avec 0 occurrence passée ; sinon l'ancre et le compte sont gardés (le 31
// reste le 31). restantes : occurrences encore à venir (0 = sans nombre).
Periodique AppliquerModification(const Periodique &ancienne, Rythme rythme, const QDate &prochaine,
                                 std::int64_t restantes, const QDate &dateFin);

// Une occurrence à écrire.
struct Due {
    std::int64_t id = 0;
    std::int64_t k = 0;
    QDate date;
};

// Les occurrences dues jusqu'au jour donné (compris), opération par opération, dans l'ordre
// des dates de chacune.
std::vector<Due> CalculerDues(const std::vector<Periodique> &periodiques, const QDate &jusqua,
                              int maxParOperation = kDuesMaxParOperation);

const TableAnnexe &TablePeriodiques();

// ---------------------------------------------------------------- lectures (table absente = vide)

// Toutes les opérations, par prochaine date (les terminées à la fin).
std::vector<Periodique> LirePeriodiques(Base &base);
// Les occurrences dues : ne lit que la table des opérations.
std::vector<Due> LireDues(Base &base, const QDate &jusqua);

// ---------------------------------------------------------------- écritures (une transaction chacune)

// Ajoute l'opération (la table est créée au besoin) ; renvoie son id. Lève Refus ou ErreurBD.
std::int64_t AjouterPeriodique(Base &base, const Periodique &p);
// Réécrit l'opération p.id. « passeesLues » : le nombre lu quand l'éditeur s'est ouvert ; si
// une autre écriture l'a changé entre-temps, rien n'est écrit (ErreurBD), pour qu'aucune
// occurrence ne soit proposée deux fois.
void ModifierPeriodique(Base &base, const Periodique &p, std::int64_t passeesLues);
void SupprimerPeriodique(Base &base, std::int64_t id);

struct Choix {
    Due due;
    bool cochee = true;  // décochée : sautée pour de bon
};

struct BilanDues {
    int ecrites = 0;
    int sautees = 0;
    int dejaPassees = 0;  // passées entre-temps par une autre écriture : rien de fait
    int ecartees = 0;     // règle changée ou supprimée entre-temps : rien de fait
};

// En une seule écriture (BEGIN IMMEDIATE) : relit chaque opération, écrit les occurrences
// cochées qui ne sont pas encore passées, saute les décochées, et avance le compte des
// passées. Une occurrence dont la date n'est plus celle de la règle (modifiée entre-temps)
// est écartée avec toute son opération. Un compte disparu arrête tout (ErreurBD, rien
// d'écrit). Un échec laisse les transactions et les comptes tels qu'ils étaient.
BilanDues EnregistrerDues(Base &base, const std::vector<Choix> &choix);

}  // namespace kesmar
