// SPDX-License-Identifier: GPL-3.0-or-later
// Règles de catégories : « si les détails contiennent ce texte (ou correspondent à ce motif), et
// le cas échéant ce type et ce montant, alors cette catégorie ». Elles sont essayées dans leur
// ordre ; la première qui convient décide. Gardées dans kesmar_regles_categories.
// Une règle ne change jamais une transaction qui a déjà une catégorie.
#pragma once

#include "sqlite.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kesmar {

enum class GenreRegle { Contient, Motif };

struct RegleCategorie {
    std::int64_t id = 0;  // 0 : pas encore écrite
    GenreRegle genre = GenreRegle::Contient;
    QString texte;        // le texte cherché, ou le motif (expression régulière)
    QString type;         // "" : tout type ; sinon « Dépôt » ou « Retrait »
    // Bornes comprises, en dix-millièmes, sur le montant tel qu'il est écrit (positif).
    std::optional<std::int64_t> montantMin, montantMax;
    // Vide : sa catégorie a été supprimée sans remplaçante ; la règle est gardée mais ne sert plus.
    std::optional<std::int64_t> idCategorie;
};

// Forme pliée d'un texte pour « contient » : sans égard à la casse ni aux accents.
QString PlierTexte(const QString &texte);

// Toutes les règles, dans leur ordre. Table absente : aucune.
std::vector<RegleCategorie> LireReglesCategories(Base &base);
// Refus (phrase française) si la règle ne peut pas être écrite : texte vide, motif invalide,
// type inconnu, bornes inversées ou négatives, catégorie absente.
void ValiderRegleCategorie(Base &base, const RegleCategorie &regle);
// Chacune en une écriture. L'ajout met la règle en dernier et rend son id.
std::int64_t AjouterRegleCategorie(Base &base, const RegleCategorie &regle);
void ModifierRegleCategorie(Base &base, const RegleCategorie &regle);
void SupprimerRegleCategorie(Base &base, std::int64_t id);
// Échange la règle avec sa voisine (sens -1 : vers le haut, +1 : vers le bas) ; faux si elle est
// déjà au bout.
bool DeplacerRegleCategorie(Base &base, std::int64_t id, int sens);

// Les règles prêtes à être essayées (textes pliés, motifs compilés une fois).
class ReglesCompilees {
public:
    ReglesCompilees() = default;
    explicit ReglesCompilees(std::vector<RegleCategorie> regles);
    // Le rang (0…) de la première règle qui convient, ou -1. montant : dix-millièmes, vide si
    // le montant est absent (une règle qui a des bornes ne convient pas alors).
    int premiere(const QString &details, const QString &type, std::optional<std::int64_t> montant) const;
    // Sa catégorie, vide si aucune règle ne convient.
    std::optional<std::int64_t> categorie(const QString &details, const QString &type,
                                          std::optional<std::int64_t> montant) const;
    const std::vector<RegleCategorie> &regles() const { return regles_; }
    bool vide() const { return regles_.empty(); }

private:
    std::vector<RegleCategorie> regles_;
    std::vector<QString> plies_;
    std::vector<QRegularExpression> motifs_;
};

// Ce que l'application des règles aux transactions sans catégorie ferait (ou a fait).
struct ApplicationRegles {
    std::vector<std::int64_t> parRegle;  // dans l'ordre des règles
    std::int64_t total = 0;
};
// Sans rien écrire.
ApplicationRegles CompterApplicationRegles(Base &base);
// Les transactions sans catégorie et la catégorie de la première règle qui convient à chacune
// (celles qu'aucune règle ne prend sont laissées de côté) ; compte les dit par règle. Lecture seule.
struct AffectationRegle {
    std::int64_t index;
    std::int64_t categorie;
};
std::vector<AffectationRegle> AffectationsDesRegles(Base &base, const ReglesCompilees &regles, ApplicationRegles &compte);
// L'écriture des règles, qui tient aussi ce qui est appris : AppliquerReglesCategories (apprentissage.h).

}  // namespace kesmar
