// SPDX-License-Identifier: GPL-3.0-or-later
#include "entrees.h"

namespace kesmar {

// Gives each kind of entry its table and French wording, then uses them to turn an id into a name
// or into a label for an account that is absent.
const TableEntree &TableDe(GenreEntree g) {
    static const TableEntree compte{QStringLiteral("Compte"), QStringLiteral("idCompte"), QStringLiteral("le compte"),
                                    QStringLiteral("compte"), false};
    static const TableEntree categorie{QStringLiteral("Categorie"), QStringLiteral("idCategorie"),
                                       QStringLiteral("la catégorie"), QStringLiteral("catégorie"), true};
    return g == GenreEntree::Compte ? compte : categorie;
}

QString NomEntree(ModBD &bd, GenreEntree g, std::int64_t id) {
    const TableEntree &t = TableDe(g);
    // SQL cannot bind a table name, so it goes into the text; the id stays a bound parameter.
    Instruction i(bd.base(), QStringLiteral("SELECT nom FROM %1 WHERE id = ?").arg(t.table));
    i.bind(1, id);
    // For Categorie and id 7, feminin adds the « e »: « Aucune catégorie n'a l'id 7. »
    if (!i.step())
        throw Refus(QStringLiteral("Aucun%1 %2 n'a l'id %3.")
                        .arg(t.feminin ? QStringLiteral("e") : QString(), t.nom)
                        .arg(id));
    return i.colonne(0).versTexte();
}

QString NomCompteAbsent(const Valeur &id) {
    if (id.estNull()) return QStringLiteral("(sans compte)");
    if (id.estEntier()) return QStringLiteral("(compte n° %1 absent)").arg(id.versEntier());
    return QStringLiteral("(compte « %1 » absent)").arg(id.versTexte());
}

}  // namespace kesmar
