// SPDX-License-Identifier: GPL-3.0-or-later
// Export des transactions en CSV (RFC 4180, UTF-8), pour un tableur.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kesmar {
class Base;
}

namespace kesmar::outil {

// Un champ CSV : entre guillemets (doublés à l'intérieur) s'il contient une virgule,
// un guillemet ou un saut de ligne.
QString ChampCsv(const QString &texte);

// Toutes les transactions, de la plus ancienne à la plus récente, avec le nom de leur compte
// et de leur catégorie ; dates telles qu'enregistrées (AAAA-MM-JJ), montants avec un point.
// Lignes terminées par CRLF. Renvoie le nombre de transactions écrites.
int EcrireCsv(Base &base, QTextStream &sortie);

// « exporter FICHIER [SORTIE.csv] » : sur sortie sans SORTIE ; sinon dans un nouveau fichier
// (jamais un fichier existant écrasé, rien laissé en cas d'échec).
int Exporter(const QString &chemin, const QString &fichierCsv, QTextStream &sortie);

}  // namespace kesmar::outil
