// SPDX-License-Identifier: GPL-3.0-or-later
// Lecture d'un libellé tel qu'une banque française l'écrit : « CB CARREFOUR MKT 12/03 »,
// « FACTURE CARTE DU 080320 RIMONE PARIS CARTE 4974XXXXXXXX2335 », « PRLV SEPA EDF … ».
// Les dates, numéros de carte, références et le préfixe de l'opération sont mis à part ; il
// reste les mots du marchand, qui seuls disent où va la dépense.
#pragma once

#include <QString>
#include <QStringList>

namespace kesmar {

enum class GenreOperation { Inconnu, Carte, Prelevement, Virement, Cheque, Retrait };

struct LibelleLu {
    GenreOperation genre = GenreOperation::Inconnu;
    QStringList mots;  // pliés (sans casse ni accents), dans l'ordre du libellé
    // Les mots joints par une espace : la clé du marchand ("" si aucun mot).
    QString marchand() const { return mots.join(u' '); }
};

LibelleLu LireLibelle(const QString &details);
// « carte », « prelevement »… pour les textes montrés et les clés apprises.
QString NomGenreOperation(GenreOperation g);

}  // namespace kesmar
