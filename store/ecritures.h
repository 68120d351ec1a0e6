// SPDX-License-Identifier: GPL-3.0-or-later
// L'ajout d'une transaction et d'une entrée (compte, catégorie) : une seule instruction de chaque,
// pour le programme et l'outil. Chacune s'exécute dans l'écriture ouverte par l'appelant.
#pragma once

#include "sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kesmar {

// Les colonnes d'une transaction à écrire, telles qu'elles iront dans le fichier (Null : rien).
struct NouvelleTransaction {
    Valeur date;
    Valeur details;
    Valeur type;
    Valeur montant;
    Valeur idCompte;
    Valeur idCategorie;
};

// Préparée une fois pour une suite d'ajouts. avecCle : chaque ajout donne sa clé (celle d'un
// ancien fichier) ; sinon SQLite la choisit.
class AjoutTransaction {
public:
    explicit AjoutTransaction(Base &base, bool avecCle = false);
    // Rend la clé de la ligne écrite.
    std::int64_t ajouter(const NouvelleTransaction &t, const Valeur &cle = Valeur());

private:
    Base &base_;
    bool avecCle_;
    Instruction ins_;
};

// Une entrée de « Compte » ou de « Categorie » (table : l'un de ces deux noms), id donné.
class AjoutEntree {
public:
    AjoutEntree(Base &base, const QString &table);
    void ajouter(const Valeur &id, const Valeur &nom);

private:
    Instruction ins_;
};

}  // namespace kesmar
