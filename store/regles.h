// SPDX-License-Identifier: GPL-3.0-or-later
// Règles de saisie et conversions de nombres en texte.
// Toutes suivent la locale par défaut (QLocale()), que les tests fixent.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kesmar {

inline const QString kDepot = QStringLiteral("Dépôt");
inline const QString kRetrait = QStringLiteral("Retrait");
inline const QString kDateVide = QStringLiteral("0000-00-00");

// AAAA-MM-JJ, chiffres ASCII, et une vraie date du calendrier (année 0001 à 9999).
bool DateValide(const QString &texte);
// La même règle sur les octets d'un texte lu du fichier (sans conversion) : le jour s'il est valide.
std::optional<QDate> JourValide(std::string_view octets);

// Longueur de la suite UTF-8 bien formée (ni forme trop longue, ni moitié de paire UTF-16, rien
// au-delà de U+10FFFF) d'au moins deux octets qui commence en p ; 0 si elle est abîmée.
int LongueurSuiteUtf8(const unsigned char *p, const unsigned char *fin);
// Tout le texte est de l'UTF-8 bien formé, selon la même règle.
bool Utf8Valide(const unsigned char *s, std::size_t n);

// Test « numérique » de la locale : signe, chiffres, séparateur décimal de la locale,
// sans séparateur de milliers ; ni nan, ni inf, ni dépassement.
bool EstNumerique(const QString &texte, double *valeur = nullptr);

// Lit un montant ; « . » est accepté à la place de la virgule quand le texte tel quel
// n'est pas numérique. Renvoie false si le texte n'est pas un nombre.
bool LireMontant(const QString &texte, double &montant);

// Date du jour en AAAA-MM-JJ.
QString DateDuJour(const QDate &jour = QDate::currentDate());

// Double en texte : 15 chiffres significatifs, séparateur décimal de la locale,
// pas de séparateur de milliers (12,5 ; 0,3 pour 0.1 + 0.2).
QString TexteNombre(double valeur);

// Montant à mettre dans un champ de saisie : comme TexteNombre, mais jamais en notation
// exponentielle (1e+15 s'écrit 1000000000000000), pour que LireMontant le relise.
QString TexteMontantSaisie(double valeur);

// Type monétaire : nombre signé de dix-millièmes sur 64 bits.
struct Monnaie {
    std::int64_t dixMilliemes = 0;
    bool valide = true;  // faux si la valeur sort de la plage du type (ou n'est pas finie)
    double origine = 0;  // la valeur d'origine, pour l'afficher quand même
};

// Arrondi au dix-millième le plus proche, à égalité vers le pair (0,03125 → 0,0312).
Monnaie VersMonnaie(double valeur);

// Les chiffres d'un nombre de dix-millièmes, sans zéros inutiles après la marque décimale mais
// au moins decimalesMin décimales (0 à 4) ; sans décimale, pas de marque : -5590300 → « -559.03 »,
// 20000 → « 2 » (« 2.00 » avec deux). Écrit en t (32 octets suffisent) ; rend la fin.
char *EcrireDixMilliemes(std::int64_t dixMilliemes, char *t, int decimalesMin = 0, char marque = '.');
// Le même texte, avec la marque décimale et le signe moins de loc.
QString TexteDixMilliemes(std::int64_t dixMilliemes, const QLocale &loc, int decimalesMin = 0);

// Texte écrit à partir de l'entier, jamais par un double ; hors plage, le double
// est affiché tel quel (TexteNombre) plutôt qu'une valeur fausse.
QString TexteMonnaie(const Monnaie &m);

}  // namespace kesmar
