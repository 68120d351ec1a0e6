// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que l'enfant de lecture renvoie à son parent : un format texte à nous, ligne à ligne,
// vérifié à l'arrivée. Une réponse tronquée ou mal formée est refusée en entier.
#pragma once

#include "releve.h"

#include <QByteArray>
#include <QString>

namespace kesmar::releves {

// Réponse de l'enfant : le relevé lu…
QByteArray EncoderReleve(const Releve &releve);
// … ou la raison pour laquelle le fichier n'a pas pu être lu.
QByteArray EncoderErreur(const ErreurReleve &erreur);

// Relit une réponse. Lève ErreurReleve avec la raison de l'enfant, ou ReponseIllisible si la
// réponse n'a pas la forme attendue (tronquée, champ de trop, date ou montant faux…).
Releve DecoderReponse(const QByteArray &reponse);

class ReponseIllisible : public std::runtime_error {
public:
    explicit ReponseIllisible(const QString &detail) : std::runtime_error(detail.toStdString()), detail_(detail) {}
    const QString &detail() const noexcept { return detail_; }

private:
    QString detail_;
};

// Réglages en un texte (argument de l'enfant, correspondance gardée d'un CSV) et retour.
QString EncoderOptions(const Options &options);
// Lève ReponseIllisible pour un texte mal formé.
Options DecoderOptions(const QString &texte);

// Nom court de l'ordre des dates (« amj », « jma », « mja », "" inconnu) et retour.
QString NomOrdre(OrdreDate o);
std::optional<OrdreDate> OrdreNomme(const QString &nom);

}  // namespace kesmar::releves
